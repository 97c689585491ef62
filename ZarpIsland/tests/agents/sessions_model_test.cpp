// The agents' model over a recording island: hook events through
// `handleHookEvent` with their sounds, reveals and notices, the delayed
// check of blocking tools, archives and background runs, the transcript poll
// and the removal check over real files, request settling, the clicks and
// orders of the tab, the integration switch and the tab's height.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include "agents/hooks/codex_trust.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents/jump/jump_plan.h"
#include "agents/panel/row_texts.h"
#include "agents/sessions/tty_probe.h"
#include "agents_test_support.h"
#include "model/settings_store.h"
#include "pty_terminal.h"
#include "recording_island.h"
#include "zarp/checkout/paths.h"

namespace zarp::native_island {
namespace {

// Created once, on the first call. When an application object already exists, `app` stays null and
// each call hands back that existing one, because Qt allows a single instance per process. `argc`
// and `argv` are static since QCoreApplication keeps using them for as long as it lives, and the
// object is never deleted.
QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "sessions_model_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

// Runs the main loop (and the model's queues) until `done` holds.
bool spinUntil(const std::function<bool()>& done, int limitMs = 5000) {
  // Events cannot be processed without an application object, so it is made first. `done` runs at
  // least twice, once in the loop and once for the result, so it must have no side effects. A
  // predicate that always returns false turns the call into a plain wait of `limitMs` during which
  // queued events and timers still run.
  application();
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Builds the message that the model takes for one hook event. The fields of `extra` are copied
// last and therefore replace a default with the same key, while an empty one adds nothing. They
// land inside the payload; a field of the outer object, such as `tty`, has to be set on the
// returned value.
Json envelope(const char* event, const char* id, Json extra = Json::object(), const char* source = "claude") {
  Json payload{{"hook_event_name", event}, {"session_id", id}, {"cwd", "/work/proj"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) payload[it.key()] = it.value();
  return Json{{"v", 2}, {"source", source}, {"mode", "send"}, {"payload", payload}};
}

// Gives each test its own temporary home, settings file, clock and recording island. The model is
// declared last and so destroyed first, while the island, the store and the clock that it was
// given are still alive.
class SessionsModelTest : public ::testing::Test {
 protected:
  // The clock and the probe are replaced before the first event arrives. Time moves only when a
  // test changes `clock`, and every terminal counts as in use until a test sets its own probe, so
  // no session ends because its terminal does not exist here.
  void SetUp() override {
    application();
    home = dir.filePath("home");
    QDir().mkpath(home);
    store = std::make_unique<SettingsStore>(dir.filePath("settings.ini"));
    model = std::make_unique<AgentSessionsModel>(home, island, store.get());
    model->now = [this] { return clock; };
    model->terminalProbe = [](const QString&) { return true; };
  }
  // Reads through `at`, which throws for an id the model does not hold. A session that vanished
  // unexpectedly then fails the test instead of showing some default status.
  AgentStatus status(const char* id) const { return model->agents().at(id).status; }

  QTemporaryDir dir;
  QString home;
  QDateTime clock = at(1000);
  RecordingIsland island;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<AgentSessionsModel> model;
};

TEST_F(SessionsModelTest, AttentionRingsRevealsAndNotifiesOncePerWait) {
  model->handleHookEvent(envelope("UserPromptSubmit", "s1", {{"prompt", "Deploy it"}}));
  EXPECT_EQ(status("s1"), AgentStatus::working);
  EXPECT_TRUE(island.sounds.empty());
  model->handleHookEvent(
      envelope("PermissionRequest", "s1", {{"tool_name", "Bash"}, {"tool_input", {{"command", "rm -rf build"}}}}));
  EXPECT_EQ(status("s1"), AgentStatus::waiting);
  // The status changes within the event call, but the opening follows only after a look at the
  // front window that runs on another queue, so the test has to let events run until it arrives.
  ASSERT_TRUE(spinUntil([&] { return island.open; }));
  EXPECT_EQ(island.sounds, std::vector<QString>{"attention/approval"});
  // The agents tab is selected before the island opens, so it never opens on another tab first.
  EXPECT_EQ(island.events, (std::vector<QString>{"select", "open"}));
  EXPECT_TRUE(model->attentionOnly());
  EXPECT_TRUE(model->autoOpened());
  ASSERT_EQ(island.sent.size(), 1u);
  EXPECT_EQ(island.sent[0]["action"], "agent-notify");
  // The text is put together from the tool's name and its command: "Bash" and "rm -rf build" from
  // the event's `tool_input`.
  EXPECT_EQ(island.sent[0]["body"], "Needs approval: Bash rm -rf build");
  EXPECT_EQ(island.sent[0]["session"], "s1");

  // Still waiting: nothing rings again.
  model->handleHookEvent(envelope("Notification", "s1", {{"notification_type", "permission_prompt"}}));
  EXPECT_EQ(island.sounds.size(), 1u);
  // Answered: the island that the reveal opened closes again ...
  model->handleHookEvent(envelope("PostToolUse", "s1", {{"tool_name", "Bash"}}));
  EXPECT_FALSE(island.open);
  EXPECT_FALSE(model->autoOpened());
  // ... and the next wait rings again, a question with its own sound.
  model->handleHookEvent(envelope("PreToolUse", "s1", {{"tool_name", "AskUserQuestion"}}));
  // AskUserQuestion becomes a question within the same call. ExitPlanMode, in contrast, first
  // counts as a running tool and changes only after the delayed check.
  EXPECT_EQ(status("s1"), AgentStatus::question);
  EXPECT_EQ(island.sounds.back(), "question/question");
  EXPECT_EQ(island.sent.back()["body"], "Has a question for you");
}

TEST_F(SessionsModelTest, ASessionInFrontRingsButDoesNotPopUpUnlessAskedTo) {
  island.inFront = true;
  model->handleHookEvent(envelope("PermissionRequest", "s1", {{"tool_name", "Edit"}}));
  // The look at the front window runs on this queue and its answer comes back to the main thread
  // as an event. Both steps are needed: without them the island would still be closed merely
  // because no answer had arrived, and the check below would prove nothing.
  model->frontQueue().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(island.open);
  EXPECT_EQ(island.sounds.size(), 1u);
  EXPECT_EQ(island.sent.size(), 1u);

  // Undecided counts as in front too.
  island.inFront = std::nullopt;
  model->handleHookEvent(envelope("PermissionRequest", "s2", {{"tool_name", "Edit"}}));
  model->frontQueue().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(island.open);

  // The front window is still undecided here, so only this preference can be what lets the island
  // open. A third session is used because one that is already waiting does not ring or open again.
  island.flags["agentAlertInFront"] = true;
  model->handleHookEvent(envelope("PermissionRequest", "s3", {{"tool_name", "Edit"}}));
  EXPECT_TRUE(spinUntil([&] { return island.open; }));
  EXPECT_EQ(island.tab, kAgentsTab);
}

TEST_F(SessionsModelTest, ABlockingToolTurnsIntoAWaitUnlessSomethingCameFirst) {
  // ExitPlanMode gives no sign in its own event that the user has to act. It therefore starts as a
  // running tool, and the delayed check turns it into a wait, with one sound, if nothing else
  // happens first.
  model->handleHookEvent(envelope("PreToolUse", "plan", {{"tool_name", "ExitPlanMode"}, {"tool_use_id", "t1"}}));
  EXPECT_EQ(status("plan"), AgentStatus::runningTool);
  ASSERT_TRUE(spinUntil([&] { return status("plan") == AgentStatus::waiting; }, 3000));
  EXPECT_EQ(island.sounds.size(), 1u);

  // Here the arguments matter as well as the name: a `start_session` tool of an MCP server whose
  // `initiation` is "offer" ends up as a question, not as a wait for approval.
  model->handleHookEvent(envelope("PreToolUse", "mcp",
                                  {{"tool_name", "mcp__x__start_session"}, {"tool_input", {{"initiation", "offer"}}}}));
  ASSERT_TRUE(spinUntil([&] { return status("mcp") == AgentStatus::question; }, 3000));

  // A permission event first: no second cue from the check.
  model->handleHookEvent(envelope("PreToolUse", "p2", {{"tool_name", "ExitPlanMode"}}));
  model->handleHookEvent(envelope("PermissionRequest", "p2", {{"tool_name", "ExitPlanMode"}}));
  // Taken after the permission event has rung. The wait that follows never succeeds by design; it
  // gives the check left by the PreToolUse event 1.5 seconds to run, so that a second sound would
  // be counted.
  const size_t rung = island.sounds.size();
  spinUntil([] { return false; }, 1500);
  EXPECT_EQ(status("p2"), AgentStatus::waiting);
  EXPECT_EQ(island.sounds.size(), rung);
}

TEST_F(SessionsModelTest, ArchivesBackgroundRunsAndToolMemory) {
  model->handleHookEvent(envelope("UserPromptSubmit", "a", {{"prompt", "x"}}));
  model->archiveSession("a");
  // Ordinary progress leaves an archived session in the archive and makes no sound. Only the
  // permission request further down, which needs the user, brings it back and rings.
  model->handleHookEvent(envelope("PostToolUse", "a"));
  EXPECT_TRUE(model->archived().contains("a"));
  EXPECT_TRUE(island.sounds.empty());
  model->handleHookEvent(envelope("PermissionRequest", "a", {{"tool_name", "Bash"}}));
  EXPECT_FALSE(model->archived().contains("a"));
  EXPECT_EQ(island.sounds.size(), 1u);

  model->handleHookEvent(envelope("SessionStart", "bg", {}, "codex"));
  // The session is dropped once its first prompt shows that it is a background run of Codex. The
  // model also has to remember the id, since the repeated SessionStart below would otherwise put
  // it back into the list.
  model->handleHookEvent(envelope("UserPromptSubmit", "bg", {{"prompt", "## Memory Writing Agent: go"}}, "codex"));
  EXPECT_EQ(model->agents().count("bg"), 0u);
  model->handleHookEvent(envelope("SessionStart", "bg", {}, "codex"));
  EXPECT_EQ(model->agents().count("bg"), 0u);

  // Nine calls, u0 to u8, go into a memory of eight per session. The oldest, u0, falls out, so the
  // first one kept is u1.
  for (int i = 0; i < 9; ++i)
    model->handleHookEvent(
        envelope("PreToolUse", "t", {{"tool_name", "Read"}, {"tool_use_id", "u" + std::to_string(i)}}));
  const auto& calls = model->recentToolUses()["t"];
  ASSERT_EQ(calls.size(), 8);
  EXPECT_EQ(calls.first().id, "u1");
  // The end of a session also drops its remembered calls; otherwise the map would keep growing
  // with the ids of sessions that are over.
  model->handleHookEvent(envelope("SessionEnd", "t"));
  EXPECT_FALSE(model->recentToolUses().contains("t"));

  // The system's own probe runs never show.
  Json probe = envelope("SessionStart", "probe");
  // Only the folder sets this apart from an ordinary SessionStart, so it is the folder's name by
  // which the model leaves the session out.
  probe["payload"]["cwd"] = "/tmp/zarp-calendar-probe-1";
  model->handleHookEvent(probe);
  EXPECT_EQ(model->agents().count("probe"), 0u);
}

TEST_F(SessionsModelTest, TranscriptsGiveRepliesTitlesAndCodexQuestions) {
  ASSERT_TRUE(model->hooks().writeHookScript().ok());
  model->setAgentHooks(true);
  ASSERT_TRUE(model->hooksInstalled());

  const QString claudePath = dir.filePath("claude.jsonl");
  {
    QFile file(claudePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"type":"custom-title","customTitle":"Release notes"})"
        "\n"
        R"({"type":"user","message":{"content":"Write notes"},"timestamp":"2026-01-01T00:00:00Z"})"
        "\n"
        R"({"type":"assistant","message":{"id":"m","model":"claude-test","content":[{"type":"text","text":"Here they are."}]}})"
        "\n");
  }
  // A session whose transcript path names a FIFO that nobody writes comes
  // first: the shared transcript worker must not wait on it, or no later
  // session gets its title or reply.
  const QString fifo = dir.filePath("fifo.jsonl");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  model->handleHookEvent(
      envelope("UserPromptSubmit", "fifo", {{"prompt", "Stuck?"}, {"transcript_path", fifo.toStdString()}}));
  // Polled while the FIFO's session is the only one, so that its read is taken up before the
  // second session exists. Only in this order would a reader stuck on it hold up the title awaited
  // below.
  model->pollTranscripts();
  model->handleHookEvent(
      envelope("UserPromptSubmit", "c", {{"prompt", "Write notes"}, {"transcript_path", claudePath.toStdString()}}));
  // The title and the model's name arrive without the test asking for another poll after the
  // event. The custom title from the file is the one shown, although the session also has a
  // prompt.
  ASSERT_TRUE(spinUntil([&] { return model->agents().at("c").title.has_value(); }));
  EXPECT_EQ(model->agents().at("c").title, QString("Release notes"));
  EXPECT_EQ(model->agents().at("c").model, QString("claude-test"));
  model->pollTranscripts();
  ASSERT_TRUE(spinUntil([&] { return model->agents().at("c").reply.has_value(); }));
  EXPECT_EQ(model->agents().at("c").reply, QString("Here they are."));

  const QString rollout = dir.filePath("rollout.jsonl");
  // Opening with WriteOnly empties the file, so each call replaces the whole transcript. The file
  // is closed when the lambda returns, which puts the bytes on disk before the next poll. A failed
  // ASSERT leaves only the lambda, not the test.
  auto writeRollout = [&](const QByteArray& bytes) {
    QFile file(rollout);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  // `arguments` is itself JSON stored in a string, which is why its quotes are escaped. The reader
  // has to parse twice to get at the question.
  const QByteArray question =
      R"({"timestamp":"2030-01-01T00:00:00Z","type":"response_item","payload":{"type":"function_call","name":"request_user_input","call_id":"q1","arguments":"{\"questions\":[{\"question\":\"Which port?\"}]}"}})"
      "\n";
  // A started turn followed by a call with no output for `q1` is what an open question looks like
  // in the transcript. No hook event announces it, so the status can only come from the poll.
  writeRollout(R"({"type":"event_msg","payload":{"type":"task_started"}})"
               "\n" +
               question);
  model->handleHookEvent(envelope("SessionStart", "x", {{"transcript_path", rollout.toStdString()}}, "codex"));
  model->pollTranscripts();
  ASSERT_TRUE(spinUntil([&] { return model->agents().at("x").codexQuestion.has_value(); }));
  EXPECT_EQ(status("x"), AgentStatus::question);
  // Counted after the question has rung once, so that any later sound in this step would come from
  // reading the same `q1` again.
  const size_t rung = island.sounds.size();
  // The same question on the next read: no second notice.
  clock = clock.addSecs(5);
  model->handleHookEvent(envelope("Notification", "x", {{"notification_type", "idle_prompt"}}, "codex"));
  model->pollTranscripts();
  // Nothing is meant to change here, so there is no condition to wait for. Instead the queue that
  // reads transcripts is emptied and its result is delivered to the main thread; only then do the
  // checks see the outcome of the second read.
  model->titlesQueue().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(status("x"), AgentStatus::question);
  EXPECT_EQ(island.sounds.size(), rung);
  // The question went and the turn ended.
  writeRollout(
      R"({"timestamp":"2030-01-01T00:00:09Z","type":"event_msg","payload":{"type":"task_complete","last_agent_message":"Port 80."}})"
      "\n");
  clock = clock.addSecs(5);
  model->handleHookEvent(envelope("Notification", "x", {{"notification_type", "idle_prompt"}}, "codex"));
  model->pollTranscripts();
  // The rewritten file holds neither the call nor the start of the turn, only its completion. That
  // one record removes the question, makes the session ready and supplies the last message.
  ASSERT_TRUE(spinUntil([&] { return !model->agents().at("x").codexQuestion.has_value(); }));
  EXPECT_EQ(status("x"), AgentStatus::ready);
  EXPECT_EQ(model->agents().at("x").lastMessage, QString("Port 80."));
}

TEST_F(SessionsModelTest, TheRemovalCheckDropsSessionsWhoseTranscriptWentAfterAMinute) {
  std::vector<QString> log;
  model->removalLog = [&](const QString& line) { log.push_back(line); };
  // Neither file is ever created, so both transcripts count as gone from the start. The difference
  // is that "gone" has finished its turn while "busy" is still working, and a working session is
  // not removed for want of a transcript.
  const QString gone = dir.filePath("gone.jsonl");
  const QString busy = dir.filePath("busy.jsonl");
  model->handleHookEvent(
      envelope("UserPromptSubmit", "gone", {{"prompt", "p"}, {"transcript_path", gone.toStdString()}}));
  model->handleHookEvent(envelope("Stop", "gone"));
  model->handleHookEvent(
      envelope("UserPromptSubmit", "busy", {{"prompt", "p"}, {"transcript_path", busy.toStdString()}}));
  clock = clock.addSecs(60);
  // Exactly 60 seconds have passed since the last events. The limit is exclusive: this check
  // removes nothing, and the one a second later, at 61, takes "gone".
  model->checkExternalRemovals();
  model->titlesQueue().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(model->agents().size(), 2u) << "60 seconds of quiet is not yet enough";
  clock = clock.addSecs(1);
  model->checkExternalRemovals();
  ASSERT_TRUE(spinUntil([&] { return model->agents().count("gone") == 0; }));
  EXPECT_EQ(model->agents().count("busy"), 1u);
  EXPECT_EQ(log, std::vector<QString>{"Zarp Island session removed: id=gone reason=external-removal"});
}

TEST_F(SessionsModelTest, TheTerminalSweepProbesOffTheMainThreadAndEndsSessionsWhoseTerminalWent) {
  // Two real terminals with an agent-like program; one goes away.
  Terminal kept("/bin/sleep", "60"), gone("/bin/sleep", "60");
  // The probe judges a terminal by the processes on it. Both children must already run as `sleep`,
  // or a sweep could meet them before they have become the program that the test is about.
  waitForName(kept.child, "sleep");
  waitForName(gone.child, "sleep");
  const QThread* mainThread = QThread::currentThread();
  // Atomic because the probe raises them on worker threads while the main thread reads them.
  std::atomic<int> probedOnMain{0}, probed{0};
  // The product's own probe, watched for the thread it runs on.
  model->terminalProbe = [&](const QString& tty) {
    ++probed;
    if (QThread::currentThread() == mainThread) ++probedOnMain;
    return terminalHasNonShellProcess(tty);
  };
  // Hook events name the terminal without its `/dev/` prefix, and the model puts it back: a path
  // such as `/dev/pts/3` is sent as `pts/3` and stored in full again, which the check on `tty`
  // confirms.
  auto tty = [](const Terminal& t) { return t.path.mid(QString("/dev/").size()).toStdString(); };
  Json a = envelope("UserPromptSubmit", "kept", {{"prompt", "p"}});
  a["tty"] = tty(kept);
  Json b = envelope("UserPromptSubmit", "gone", {{"prompt", "p"}});
  b["tty"] = tty(gone);
  model->handleHookEvent(a);
  model->handleHookEvent(b);
  ASSERT_EQ(model->agents().at("gone").tty, gone.path);
  ::kill(gone.child, SIGKILL);
  ::waitpid(gone.child, nullptr, 0);
  // After the kill and the wait, the system may give this process number to another program, and
  // the same holds for the descriptor once it is closed. Both are cleared so that the Terminal
  // does not keep numbers that may belong to something else.
  gone.child = -1;
  ::close(gone.masterFd);
  gone.masterFd = -1;
  model->checkExternalRemovals();
  // A lost terminal ends a session but leaves it in the list. A lost transcript, in contrast,
  // removes the session altogether.
  ASSERT_TRUE(spinUntil([&] { return status("gone") == AgentStatus::ended; }));
  EXPECT_NE(status("kept"), AgentStatus::ended);
  EXPECT_GE(probed.load(), 2);
  EXPECT_EQ(probedOnMain.load(), 0) << "the terminal probe ran on the main thread";
  // At start too: the stored list is swept off the main thread.
  model->flushPendingSave();
  // Reads the list that the flush has just written, from the same home. Its probe has to be set
  // before the load, because loading starts the sweep. The counter is cleared in between so that
  // it covers this model alone.
  AgentSessionsModel again(home, island, store.get());
  again.terminalProbe = model->terminalProbe;
  probedOnMain = 0;
  again.loadStoredSessions();
  again.titlesQueue().waitForDone();
  EXPECT_EQ(probedOnMain.load(), 0);
}

// A request is settled when its call has finished. The tool-use id decides if the transcript knows
// it; otherwise every call with the same name and input has to be finished.
TEST(SettledRequests, ByToolUseIdElseByNameAndInput) {
  auto request = [](const char* id, const char* tool, Json input, std::optional<QString> toolUseId) {
    AgentPendingRequest r;
    r.id = id;
    r.tool = tool;
    r.input = std::move(input);
    r.toolUseId = std::move(toolUseId);
    return r;
  };
  // The last field says whether the call has finished. t1 and t2 are the same command, one still
  // open and one done, so name and input alone cannot tell them apart.
  const QList<AgentTranscriptToolCall> calls{{"t1", "Bash", {{"command", "ls"}}, false},
                                             {"t2", "Bash", {{"command", "ls"}}, true},
                                             {"t3", "Edit", {{"file_path", "a"}}, true}};
  const std::vector<AgentPendingRequest> requests{
      request("by-id-open", "Bash", {{"command", "ls"}}, QString("t1")),
      request("by-id-done", "Bash", {{"command", "ls"}}, QString("t2")),
      request("by-name-mixed", "Bash", {{"command", "ls"}}, std::nullopt),
      request("by-name-done", "Edit", {{"file_path", "a"}}, std::nullopt),
      request("unknown-id-name-done", "Edit", {{"file_path", "a"}}, QString("t9")),
      request("no-candidate", "Read", Json::object(), std::nullopt),
  };
  // "by-id-open" stays because t1 is open, even though its twin t2 is done. "by-name-mixed"
  // matches both and stays because of t1. t9 is not among the calls, so that request falls back to
  // its name and input and finds t3 finished. "no-candidate" matches nothing, and the absence of a
  // call does not settle a request. The result keeps the order of the requests.
  EXPECT_EQ(AgentSessionsModel::settledRequestIds(requests, calls),
            (QStringList{"by-id-done", "by-name-done", "unknown-id-name-done"}));
}

// A reply is taken only if the prompt in the tail does not contradict the session's own. "Earlier"
// against "Now" means the text answers a previous turn. An empty prompt contradicts nothing, so
// the reply is accepted.
TEST(RepliesFromTails, OnlyTheCurrentTurnsReply) {
  AgentSession session = sessionOf("s", AgentStatus::working, at(0));
  session.prompt = "Now";
  AgentTranscriptTail tail;
  EXPECT_FALSE(AgentSessionsModel::replyFromTail(tail, session));
  tail.reply = "Answer";
  tail.prompt = "Earlier";
  EXPECT_FALSE(AgentSessionsModel::replyFromTail(tail, session));
  tail.prompt = "Now";
  EXPECT_EQ(AgentSessionsModel::replyFromTail(tail, session), QString("Answer"));
  tail.prompt.clear();
  EXPECT_EQ(AgentSessionsModel::replyFromTail(tail, session), QString("Answer"));
}

TEST_F(SessionsModelTest, ClicksOrdersAndTheirMemory) {
  // The sessions start one second apart, which makes their order definite: the newest, "c", comes
  // first.
  for (const char* id : {"a", "b", "c"}) {
    model->handleHookEvent(envelope("SessionStart", id));
    clock = clock.addSecs(1);
  }
  EXPECT_EQ(sessionIds(model->displayed()), (QStringList{"c", "b", "a"}));
  // One click opens the session and freezes the order of the list as it is now, so the rows do not
  // move around the open one. Only "c" stands before "b" in c, b, a, hence the single entry from
  // `sessionsBeforeDetail`.
  model->handleAgentRowClick("b", 1);
  EXPECT_EQ(model->detail(), QString("b"));
  EXPECT_EQ(model->listFrozen(), (QStringList{"c", "b", "a"}));
  EXPECT_EQ(model->sessionsBeforeDetail("b").size(), 1);
  // The second click of a double click arrives after the first has already opened the session. It
  // therefore has to close it again before jumping to the terminal and collapsing the island.
  model->handleAgentRowClick("b", 2);
  EXPECT_FALSE(model->detail().has_value());
  EXPECT_EQ(island.jumped, std::vector<QString>{"b"});
  EXPECT_EQ(island.events.back(), "collapse");

  QStringList many;
  // 250 ids exceed what is remembered. The stored order is cut to 200, while the frozen list on
  // screen keeps all 250, so nothing disappears under the user's hand.
  for (int i = 0; i < 250; ++i) many.append("id" + QString::number(i));
  model->setAgentManualOrder(many);
  EXPECT_EQ(model->manualOrder().size(), 200);
  EXPECT_EQ(model->listFrozen()->size(), 250);
  // A click right after the drop belongs to the drag.
  clock = clock.addMSecs(200);
  // 200 ms after the drop the click is ignored. The next one, at 400 ms, counts again, so the
  // limit lies between the two.
  model->handleAgentRowClick("a", 1);
  EXPECT_FALSE(model->detail().has_value());
  clock = clock.addMSecs(200);
  model->handleAgentRowClick("a", 1);
  EXPECT_EQ(model->detail(), QString("a"));

  // A restart reads both back.
  AgentSessionsModel again(home, island, store.get());
  // Both values are there right after construction, without a call to `loadStoredSessions`; they
  // do not depend on the saved list of sessions.
  EXPECT_EQ(again.manualOrder().size(), 200);
  EXPECT_EQ(again.lastVisited(), QString("a"));
}

TEST_F(SessionsModelTest, HideRulesAndTheirCounts) {
  model->handleHookEvent(envelope("UserPromptSubmit", "a", {{"prompt", "nightly cleanup"}}));
  Json other = envelope("SessionStart", "b");
  other["payload"]["cwd"] = "/srv/scratch/x";
  model->handleHookEvent(other);
  EXPECT_FALSE(model->hasHiddenSessionsOrRules());
  // Adding the same rule twice leaves one entry, which keeps a single removal enough to be rid of
  // it.
  model->addHiddenRule("nightly", true);
  model->addHiddenRule("nightly", true);
  EXPECT_EQ(island.hiddenPrompts, "nightly");
  EXPECT_EQ(model->hiddenSessionCount(), 1);
  // A folder rule also covers what lies below it: `/srv/scratch` hides the session in
  // `/srv/scratch/x`. With "a" already hidden by its prompt, nothing is visible any more, and
  // removing the prompt rule later leaves one hidden session, "b".
  model->addHiddenRule("/srv/scratch", false);
  EXPECT_EQ(model->visible().size(), 0);
  model->removeHideRule("nightly", true);
  EXPECT_EQ(model->hiddenSessionCount(), 1);
  model->hideSession("a");
  // Flags on single sessions are counted apart from the rules. Restoring everything clears both
  // kinds, so afterwards both sessions show and the list of folders is empty.
  EXPECT_EQ(model->hiddenFlagCount(), 1);
  model->restoreAllHidden();
  EXPECT_EQ(model->hiddenFlagCount(), 0);
  EXPECT_TRUE(island.hiddenDirs.isEmpty());
  EXPECT_EQ(model->visible().size(), 2);
}

// A new rule or a hidden flag closes what it hides; the lists are written
// as their trimmed lines, and never longer than 2000 characters.
TEST_F(SessionsModelTest, HidingClosesTheSessionAndKeepsTheRulesTidy) {
  island.flags["agentRevealOnDone"] = true;
  Json scratch = envelope("UserPromptSubmit", "open", {{"prompt", "Tidy the scratch folder"}});
  scratch["payload"]["cwd"] = "/srv/scratch/x";
  model->handleHookEvent(scratch);
  model->handleHookEvent(envelope("UserPromptSubmit", "other", {{"prompt", "Something else"}}));
  model->handleAgentRowClick("open", 1);
  ASSERT_EQ(model->detail(), QString("open"));
  // Starts from a list with stray spaces and blank lines, as hand-edited text may have. Adding a
  // rule rewrites the whole list as trimmed lines, not just its end.
  island.hiddenDirs = "  /old/place  \n\n";
  const int resizes = island.resizes;
  model->addHiddenRule("/srv/scratch", false);
  EXPECT_EQ(island.hiddenDirs, "/old/place\n/srv/scratch");
  EXPECT_FALSE(model->detail().has_value()) << "the open session is hidden now";
  EXPECT_FALSE(model->listFrozen().has_value());
  EXPECT_GT(island.resizes, resizes);
  model->addHiddenRule("", false);
  EXPECT_EQ(island.hiddenDirs, "/old/place\n/srv/scratch");
  // The list now has 23 characters: 10, a line break and 12. With another line break and 1990 more
  // it would reach 2014, over the limit of 2000. The rule is refused as a whole rather than cut,
  // since a shortened path would hide something else.
  model->addHiddenRule(QString(1990, 'x'), false);
  EXPECT_EQ(island.hiddenDirs, "/old/place\n/srv/scratch") << "beyond 2000 characters with the rest, nothing is added";

  // The individually hidden session leaves the archive and its done card.
  model->handleTurnEnded(model->agents().at("other"), QString("done"));
  model->frontQueue().waitForDone();
  ASSERT_TRUE(spinUntil([&] { return model->doneReveal().has_value(); }));
  model->archiveSession("other");
  // By now the session is in the archive, has a done card and may be open. Hiding has to undo all
  // three, or a hidden session would still show in one of those places.
  model->hideSession("other");
  EXPECT_FALSE(model->archived().contains("other"));
  EXPECT_FALSE(model->doneReveal().has_value());
  EXPECT_FALSE(model->detail().has_value());
}

TEST_F(SessionsModelTest, TheCleanUpForgetsWhenARemovedSessionWasMarkedUnread) {
  model->handleHookEvent(envelope("UserPromptSubmit", "old", {{"prompt", "Long ago"}}));
  model->handleHookEvent(envelope("Stop", "old"));
  // Called directly to set the unread mark. Without a sound the session is still marked, since
  // `markUnread` is left at its default.
  model->handleTurnEnded(model->agents().at("old"), std::nullopt);
  ASSERT_TRUE(model->unreadSince().contains("old"));
  const QDateTime later = clock.addSecs(7201);
  // Two hours and one second after the last event. The same `later` goes to the choice of
  // candidates and to the removal, so both judge by one moment while the model's own clock stands
  // still. The unread mark and its time are kept separately and must go together.
  EXPECT_EQ(model->removeStaleSessions(model->cleanUpCandidates(later), later), 1);
  EXPECT_FALSE(model->unread().contains("old"));
  EXPECT_FALSE(model->unreadSince().contains("old"));
}

TEST_F(SessionsModelTest, TheSwitchInstallsRemovesAndReportsItsState) {
  int reported = 0;
  model->preferencesChanged = [&] { ++reported; };
  QDir().mkpath(home + "/.claude");
  {
    QFile bad(home + "/.claude/settings.json");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{ not json");
  }
  // The settings file exists but does not parse, so the installation fails, the switch stays off
  // and the error is kept. The listener is told all the same, because the state it shows now
  // includes the error.
  model->setAgentHooks(true);
  EXPECT_FALSE(model->hooksInstalled());
  EXPECT_EQ(model->hookError(),
            "Couldn't update agent integrations. Check JSON/TOML configuration, file permissions, and conflicting "
            "custom pi extensions.");
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(
      dump_json(model->agentIntegrationState()),
      R"({"agentHooks":false,"agentHookError":"Couldn't update agent integrations. Check JSON/TOML configuration, file permissions, and conflicting custom pi extensions."})");

  QFile::remove(home + "/.claude/settings.json");
  model->setAgentHooks(true);
  EXPECT_TRUE(model->hooksInstalled());
  EXPECT_TRUE(model->hookError().isEmpty());
  // Only `.claude` exists in this home, so Claude is the only source listed. The sources and the
  // status line appear only while the hooks are on, and the error has left the state after the
  // successful attempt.
  EXPECT_EQ(dump_json(model->agentIntegrationState()),
            R"({"agentHooks":true,"agentSources":["claude"],"agentStatusLine":"free"})");

  model->handleHookEvent(envelope("SessionStart", "s"));
  // Switching off also forgets the sessions and deletes their saved file. Otherwise the next start
  // would read back a list that no hook keeps up to date.
  model->setAgentHooks(false);
  EXPECT_FALSE(model->hooksInstalled());
  EXPECT_TRUE(model->agents().empty());
  EXPECT_FALSE(QFile::exists(model->sessionsFile()));
  EXPECT_EQ(dump_json(model->agentIntegrationState()), R"({"agentHooks":false})");
}

TEST_F(SessionsModelTest, CodexTrustIsAuthorisedOnSwitchingOnAndVerifiedAtMostEvery120Seconds) {
  const QString scripted =
      QString::fromStdString(checkout::source_path("ZarpIsland/tests/agents/scripted_codex_app_server.py").string());
  int lookups = 0;
  // Captured by reference in the lookup below, so assigning to it later decides whether a codex
  // program is found. The scripted server stands for the real program while it is set.
  std::optional<QString> program = scripted;
  model->findCodexProgram = [&](const QString&) {
    ++lookups;
    return program;
  };
  int reported = 0;
  model->preferencesChanged = [&] { ++reported; };
  QDir().mkpath(home + "/.codex");
  auto trust = [&] {
    const Json state = model->agentIntegrationState();
    return state.contains("agentCodexTrust") ? state["agentCodexTrust"].get<std::string>() : std::string("none");
  };
  // The trust work runs on its own queue and reports to the main thread through an event. Waiting
  // for the queue alone would leave the model's state as it was before the result.
  auto settle = [&] {
    model->codexQueue().waitForDone();
    QCoreApplication::processEvents();
  };

  model->setAgentHooks(true);
  ASSERT_TRUE(model->hooksInstalled());
  // Checked before any event has run: the switch itself starts the authorisation, so both flags
  // are set as soon as it returns.
  EXPECT_TRUE(model->codexTrustPending());
  EXPECT_TRUE(model->codexAuthorizing());
  EXPECT_EQ(trust(), "authorizing");
  model->authorizeCodexHooks();  // a second run while the first runs: nothing
  model->verifyCodexTrustIfDue();
  settle();
  EXPECT_FALSE(model->codexAuthorizing());
  EXPECT_FALSE(model->codexTrustFailed());
  EXPECT_FALSE(model->codexTrustPending());
  EXPECT_EQ(trust(), "none");
  EXPECT_TRUE(model->codexTrustMarkerExists());
  EXPECT_LE(lookups, 2) << "one authorisation (and the verification that refresh started first)";
  EXPECT_GE(reported, 2);

  // Codex's configuration loses its hook state (another tool rewrote it):
  // trust lapsed. Codex events every second start one verification in 120
  // seconds.
  ASSERT_TRUE(QFile::remove(home + "/.codex/config.toml"));
  program = std::nullopt;  // verification finds no codex: stays pending
  // Moves well past the 120 seconds, so that a verification made earlier in this test cannot hold
  // back the first one counted here.
  clock = clock.addSecs(1000);
  lookups = 0;
  model->refreshAgentHooks();
  EXPECT_TRUE(model->codexTrustPending());
  EXPECT_EQ(trust(), "lapsed");
  // Two hundred events, one second apart. With at least 120 seconds between verifications, a third
  // could come after 240 at the earliest, so two lookups are expected. Settling in each round
  // finishes a started run at once, so the elapsed time, not a run in progress, is what holds back
  // the next.
  for (int second = 0; second < 200; ++second) {
    clock = clock.addSecs(1);
    model->handleHookEvent(envelope("UserPromptSubmit", "c1", Json::object(), "codex"));
    settle();
  }
  EXPECT_EQ(lookups, 2) << "at 0 and after 121 seconds";

  // The user's authorisation fails without a codex program.
  model->authorizeCodexHooks();
  settle();
  EXPECT_TRUE(model->codexTrustFailed());
  EXPECT_EQ(trust(), "failed");
  program = scripted;
  model->authorizeCodexHooks();
  settle();
  EXPECT_EQ(trust(), "none");

  // Switching off removes the marker along with the pending state, so a later switch-on does not
  // take the trust of removed hooks as still given.
  model->setAgentHooks(false);
  EXPECT_FALSE(model->codexTrustMarkerExists());
  EXPECT_FALSE(model->codexTrustPending());
}

TEST_F(SessionsModelTest, TheTabsHeightFollowsWhatItShows) {
  // The height has fixed values for its simple states: 110 with the integration off, 64 with it on
  // but no session, and 37 for a single row.
  EXPECT_EQ(model->agentPanelHeight(), 110);
  model->setAgentHooks(true);
  ASSERT_TRUE(model->hooksInstalled());
  EXPECT_EQ(model->agentPanelHeight(), 64);
  model->handleHookEvent(envelope("SessionStart", "one"));
  EXPECT_EQ(model->agentPanelHeight(), 37);
  // Twenty more rows bring the list to its upper limit of 512. The temporary string behind
  // `c_str()` lives until the end of the statement, and `envelope` copies the id before that.
  for (int i = 0; i < 20; ++i) model->handleHookEvent(envelope("SessionStart", ("s" + std::to_string(i)).c_str()));
  EXPECT_EQ(model->agentPanelHeight(), 512);
  model->archiveSession("one");
  EXPECT_EQ(model->agentPanelHeight(), 512);  // 486 of list and the 26 of the footer

  // 21 sessions were started and one was archived, which no longer counts as active.
  EXPECT_EQ(model->activeSessionCount(), 20);
  EXPECT_FALSE(model->attentionColor().has_value());
  // A failure alone colours the tab. As soon as another session waits for the user, the colour of
  // waiting takes its place, although the failed session is still there.
  model->handleHookEvent(envelope("StopFailure", "s1", {{"error", "boom"}}));
  EXPECT_EQ(model->attentionColor(), model->statusColor(AgentStatus::failed));
  model->handleHookEvent(envelope("PermissionRequest", "s2"));
  EXPECT_EQ(model->attentionColor(), model->statusColor(AgentStatus::waiting));
}

TEST_F(SessionsModelTest, TheListSurvivesARestartMinusTheSweep) {
  model->handleHookEvent(envelope("UserPromptSubmit", "kept", {{"prompt", "p"}}));
  // Saving is put off after an event. The flush writes the list now, so the second model finds the
  // file.
  model->flushPendingSave();
  ASSERT_TRUE(QFile::exists(model->sessionsFile()));
  AgentSessionsModel again(home, island, store.get());
  // The probe and the clock have to be in place before the load, because the sweep at that point
  // already uses them. With 601 seconds of quiet, the stored "working" turns into idle, but the
  // session is kept.
  again.terminalProbe = [](const QString&) { return true; };
  again.now = [this] { return clock.addSecs(601); };
  again.loadStoredSessions();
  ASSERT_EQ(again.agents().count("kept"), 1u);
  EXPECT_EQ(again.agents().at("kept").status, AgentStatus::idle) << "a busy session quiet for 601 s is idle";
}

}  // namespace
}  // namespace zarp::native_island

namespace zarp::native_island {
namespace {

// A finished turn: the unread mark, the sound after the look at the front
// window, and the done card, each only when nothing is in the way.
TEST_F(SessionsModelTest, TurnEndMarksPlaysAndRevealsTheDoneCard) {
  // The columns after `name` are what the turn's end asks for, then the state of the island, then
  // the three results. Unlike a wait for the user, a finished turn makes no sound when its session
  // is in front. An undecided look plays the sound but shows no card, and a hidden folder
  // suppresses all three.
  struct Case {
    const char* name;
    bool markUnread;
    bool sound;
    bool open;
    std::optional<bool> inFront;
    bool alertInFront;
    bool hiddenFolder;
    bool unread;
    bool played;
    bool revealed;
  } cases[] = {
      {"nothing asked", false, false, false, false, false, false, false, false, false},
      {"sound only", false, true, false, false, false, false, false, true, false},
      {"closed island", true, true, false, false, false, false, true, true, true},
      {"open island", true, true, true, false, false, false, true, true, false},
      {"in front", true, true, false, true, false, false, true, false, false},
      {"in front, alert anyway", true, true, false, true, true, false, true, true, true},
      {"undecided", true, true, false, std::nullopt, false, false, true, true, false},
      {"hidden folder", true, true, false, false, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case, so no unread mark, card or frozen list carries over. The island
    // is shared between the cases, so its recordings are cleared and every setting that a case
    // depends on is written again.
    model = std::make_unique<AgentSessionsModel>(home, island, store.get());
    model->now = [this] { return clock; };
    island.sounds.clear();
    island.events.clear();
    island.open = c.open;
    island.inFront = c.inFront;
    island.flags["agentRevealOnDone"] = true;
    island.flags["agentAlertInFront"] = c.alertInFront;
    island.hiddenDirs = c.hiddenFolder ? "/work/done" : "";
    AgentSession session = sessionOf("d", AgentStatus::ready, at(0));
    session.cwd = "/work/done";
    session.lastMessage = "All tests pass.";
    AgentSession other = sessionOf("o", AgentStatus::working, at(0));
    model->setAgents({{"d", session}, {"o", other}});
    model->handleTurnEnded(session, c.sound ? std::optional<QString>("done") : std::nullopt, c.markUnread);
    model->frontQueue().waitForDone();
    // Several cases expect nothing to happen, so there is no condition to wait for. Sixty
    // milliseconds of running events let the answer about the front window, and what follows from
    // it, arrive in every case.
    spinUntil([] { return false; }, 60);
    EXPECT_EQ(model->unread().contains("d"), c.unread);
    EXPECT_EQ(model->unreadSince().contains("d"), c.unread);
    EXPECT_EQ(!island.sounds.empty(), c.played);
    if (c.played) {
      EXPECT_EQ(island.sounds, std::vector<QString>{"done/done"});
    }
    EXPECT_EQ(model->doneReveal().has_value(), c.revealed);
    if (c.revealed) {
      EXPECT_EQ(model->detail(), QString("d"));
      // The working session "o" is in the list too, so this shows that the finished one is put
      // first and is not merely the only row.
      EXPECT_EQ(model->listFrozen()->front(), "d");
      EXPECT_TRUE(model->showsAttentionList());
      EXPECT_NE(std::find(island.events.begin(), island.events.end(), "open"), island.events.end());
    }
  }
  island.hiddenDirs.clear();
}

TEST_F(SessionsModelTest, TheDoneCardGoesWhenTheNextTurnStarts) {
  island.flags["agentRevealOnDone"] = true;
  model->handleHookEvent(envelope("UserPromptSubmit", "d", {{"prompt", "Split the parser"}}));
  model->handleHookEvent(envelope("Stop", "d", {{"last_assistant_message", "Split it."}}));
  // (The agent services route a Stop to this.)
  model->handleTurnEnded(model->agents().at("d"), QString("done"));
  model->frontQueue().waitForDone();
  ASSERT_TRUE(spinUntil([&] { return model->doneReveal().has_value(); }));
  // Another session's news leaves the card; the session's own next prompt
  // takes it away.
  model->handleHookEvent(envelope("UserPromptSubmit", "other", {{"prompt", "Hello"}}));
  EXPECT_EQ(model->doneReveal(), std::optional<QString>("d"));
  model->handleHookEvent(envelope("UserPromptSubmit", "d", {{"prompt", "Now the tests"}}));
  EXPECT_FALSE(model->doneReveal().has_value());
  // The id and the session behind it are asked separately; both have to be empty, or the view
  // could still draw a card for a turn that is over.
  EXPECT_FALSE(model->doneRevealSession().has_value());
}

TEST_F(SessionsModelTest, ReturnOnTheDoneCardJumpsAndTheCollapseTakesTheCardAway) {
  island.flags["agentRevealOnDone"] = true;
  AgentSession session = sessionOf("d", AgentStatus::ready, at(0));
  model->setAgents({{"d", session}});
  // With no card showing, the call reports that it did nothing. The single entry in `jumped`
  // further down confirms that no jump happened here either.
  EXPECT_FALSE(model->jumpFromDoneCard());
  model->handleTurnEnded(session, QString("done"));
  model->frontQueue().waitForDone();
  ASSERT_TRUE(spinUntil([&] { return model->doneReveal().has_value(); }));
  EXPECT_EQ(model->doneRevealSession()->id, "d");
  EXPECT_TRUE(model->jumpFromDoneCard());
  EXPECT_EQ(island.jumped, std::vector<QString>{"d"});
  EXPECT_FALSE(model->unread().contains("d"));
  EXPECT_EQ(model->lastVisited(), QString("d"));
  EXPECT_FALSE(model->doneReveal().has_value());

  // A collapse of the island takes the card (and, unless kept, the open session).
  island.open = false;
  // The island was set to closed by hand before this, because a finished turn shows its card only
  // when it can open the island itself.
  model->handleTurnEnded(session, std::nullopt);
  model->frontQueue().waitForDone();
  ASSERT_TRUE(spinUntil([&] { return model->doneReveal().has_value(); }));
  // True keeps the open session and takes away only the card; the second call, with false, closes
  // the session as well.
  model->islandCollapsed(true);
  EXPECT_FALSE(model->doneReveal().has_value());
  EXPECT_EQ(model->detail(), QString("d"));
  model->islandCollapsed(false);
  EXPECT_FALSE(model->detail().has_value());
  // A session that left meanwhile shows no card.
  island.open = false;
  model->handleTurnEnded(session, std::nullopt);
  // The session leaves while the look at the front window may still be under way. The answer then
  // refers to an id that the model no longer holds, and it must not lead to a card.
  model->setAgents({});
  model->frontQueue().waitForDone();
  spinUntil([] { return false; }, 60);
  EXPECT_FALSE(model->doneRevealSession().has_value());
}

}  // namespace
}  // namespace zarp::native_island

namespace zarp::native_island {
namespace {

// Replaces the whole file each time. A failed ASSERT ends only this helper and not the test that
// called it, which carries on with the failure recorded.
void writeClaudeSettings(const QString& home, const QByteArray& text) {
  QDir().mkpath(home + "/.claude");
  QFile file(home + "/.claude/settings.json");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

// The status-line offer: due only with the hooks, the usage preference, no
// decline and someone else's command; the decline outlives the model.
TEST_F(SessionsModelTest, StatusLineOfferAndItsTwoAnswers) {
  island.flags["agentUsage"] = true;
  writeClaudeSettings(home, R"({"statusLine":{"type":"command","command":"~/bin/prompt-line --short"}})");
  EXPECT_EQ(model->statusLineOfferCommand(), std::nullopt);  // no hooks yet
  model->setAgentHooks(true);
  EXPECT_EQ(model->statusLineOfferCommand(), QString("~/bin/prompt-line --short"));
  // The offer is worked out anew at each question: turning the preference off withdraws it and
  // turning it on brings it back, with no event in between. The rewritten settings files below
  // take effect at once for the same reason.
  island.flags["agentUsage"] = false;
  EXPECT_EQ(model->statusLineOfferCommand(), std::nullopt);
  island.flags["agentUsage"] = true;

  // A broken settings file: the take-over fails with the sentence, the offer stays.
  writeClaudeSettings(home, "{broken");
  model->takeOverStatusLine(true);
  EXPECT_EQ(model->hookError(), "Couldn't update statusLine in ~/.claude/settings.json. Check that it is valid JSON.");
  writeClaudeSettings(home, R"({"statusLine":{"type":"command","command":"~/bin/prompt-line --short"}})");
  // The same call works once the file parses again, and it clears the earlier error. The
  // configured command is then the model's own, so there is nobody else's left to offer to
  // replace.
  model->takeOverStatusLine(true);
  EXPECT_EQ(model->hookError(), "");
  EXPECT_EQ(model->statusLineOfferCommand(), std::nullopt);  // ours now

  // No status line at all: no offer. Declined: none, also for a new model.
  writeClaudeSettings(home, "{}");
  EXPECT_EQ(model->statusLineOfferCommand(), std::nullopt);
  writeClaudeSettings(home, R"({"statusLine":{"type":"command","command":"other-line"}})");
  EXPECT_EQ(model->statusLineOfferCommand(), QString("other-line"));
  model->declineStatusLine();
  EXPECT_EQ(model->statusLineOfferCommand(), std::nullopt);
  model = std::make_unique<AgentSessionsModel>(home, island, store.get());
  // The hooks are switched on again so that their absence cannot be the reason for the empty
  // answer. The foreign command is still configured, so only the remembered refusal is left to
  // explain it.
  model->setAgentHooks(true);
  EXPECT_EQ(model->statusLineOfferCommand(), std::nullopt);
}

}  // namespace
}  // namespace zarp::native_island

namespace zarp::native_island {
namespace {

// A pane of a tmux server of the test's own that shows a mode line like
// Claude Code's and moves to the next mode on each Shift+Tab.
constexpr const char* kModeScreen = R"py(python3 -c '
import os, sys, tty
tty.setraw(0)
modes = ["? for shortcuts  manual mode on", "accept edits on (shift+tab to cycle)", "plan mode on (shift+tab to cycle)"]
i = 0
sys.stdout.write("\r\n" + modes[0] + "\r\n"); sys.stdout.flush()
buf = b""
while True:
    buf += os.read(0, 16)
    while b"\x1b[Z" in buf:
        buf = buf.replace(b"\x1b[Z", b"", 1)
        i = (i + 1) % len(modes)
        sys.stdout.write(modes[i] + "\r\n"); sys.stdout.flush()
')py";

TEST_F(SessionsModelTest, PermissionModeSwitchesThroughShiftTabInARealTmuxPane) {
  InputRouteTools tools;
  tools.home = home;
  tools.tmux = tmuxPath();
  ZARP_REQUIRE_PEER(tools.tmux) << "tmux (scripts/bootstrap installs it)";
  tools.keyDelayMs = 150;
  // tmux keeps its socket below this folder, so the test gets a server of its own, and the model's
  // tmux calls inherit the variable. `TMUX` has to go as well: inside a tmux session it would
  // point the commands at that session's server.
  qputenv("TMUX_TMPDIR", dir.path().toUtf8());
  qunsetenv("TMUX");
  ASSERT_TRUE(runBounded(*tools.tmux, {"new-session", "-d", "-s", "modes", "-x", "100", "-y", "20", kModeScreen},
                         kTmuxTimeoutMs));
  // tmux prints the terminal's path with a line break after it, which is why it is trimmed before
  // the session gets it.
  const std::optional<QString> tty =
      runBounded(*tools.tmux, {"display-message", "-p", "-t", "modes", "#{pane_tty}"}, kTmuxTimeoutMs);
  ASSERT_TRUE(tty);
  model->routeTools = tools;
  AgentSession session = sessionOf("m", AgentStatus::ready, at(0));
  session.terminal = "tmux";
  session.tty = tty->trimmed();
  session.permissionMode = "default";
  // Shares the pane with "m" but has no known mode. The number of key presses follows from the
  // current mode, so without one there is nothing to work out.
  AgentSession unknown = sessionOf("u", AgentStatus::ready, at(0));
  unknown.terminal = "tmux";
  unknown.tty = session.tty;
  model->setAgents({{"m", session}, {"u", unknown}});
  // Gives the program in the pane time to start, switch its terminal to raw input and draw the
  // first mode. Keys sent earlier could be lost or handled differently.
  QThread::msleep(500);

  // The current mode, or a session whose mode is not known: nothing runs.
  model->setPermissionMode("m", "default");
  model->setPermissionMode("u", "plan");
  // Waits for the queue on which a switch would run. Only then does a screen without the next mode
  // show that no key was sent, rather than that none had arrived yet.
  model->codexQueue().waitForDone();
  const auto screen = [&] {
    return runBounded(*tools.tmux, {"capture-pane", "-p", "-t", "modes"}, kTmuxTimeoutMs).value_or(QString());
  };
  EXPECT_FALSE(screen().contains("accept edits on")) << screen().toStdString();

  // Two presses of Shift+Tab are needed: from the manual mode to accepting edits, and from there
  // to the plan mode. The model's record changes only later, so the test waits for it and then
  // checks that the screen agrees.
  model->setPermissionMode("m", "plan");
  EXPECT_TRUE(spinUntil([&] { return model->agents().at("m").permissionMode == QString("plan"); }, 8000))
      << screen().toStdString();
  EXPECT_TRUE(screen().contains("plan mode on")) << screen().toStdString();
  EXPECT_EQ(model->agents().at("u").permissionMode, std::nullopt);
  // The server is ended while the variable still names the test's folder. After it is unset, the
  // same command would go to the user's default server and end their sessions.
  runBounded(*tools.tmux, {"kill-server"}, kTmuxTimeoutMs);
  qunsetenv("TMUX_TMPDIR");
}

}  // namespace
}  // namespace zarp::native_island
