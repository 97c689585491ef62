// Hook dialects normalised, events reduced into sessions, and the island's
// entries merged into the agents' JSON settings files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "agents/hooks/agent_hooks.h"
#include "agents/sessions/hook_events.h"
#include "agents/sessions/reducer.h"
#include "agents_test_support.h"
#include "zarp/base/json.h"

namespace zarp::native_island {
namespace {

// Takes the parsed value without a check, so it is meant for literals and files that are known to
// parse.
Json json(const std::string& text) { return parse_json(text).value(); }

// Each row gives an envelope and the event name it must become, with an optional payload entry to
// compare. The rows cover renamed events, statuses that select the name (Cursor's "stop" with
// "error" becomes StopFailure), names that already are Claude Code's, and events that are dropped.
TEST(Normalize, DialectsBecomeClaudeCodes) {
  struct Case {
    const char* envelope;
    const char* name;           // empty: ignored
    const char* key = nullptr;  // a payload key to check
    const char* value = nullptr;
  } cases[] = {
      {R"({"source":"gemini","payload":{"hook_event_name":"AfterAgent","prompt_response":"done"}})", "Stop",
       "last_assistant_message", "done"},
      {R"({"source":"gemini","payload":{"hook_event_name":"Notification","notification_type":"ToolPermission"}})",
       "Notification", "notification_type", "permission_prompt"},
      {R"({"source":"gemini","payload":{"hook_event_name":"SessionStart"}})", "SessionStart"},
      {R"({"source":"cursor","payload":{"hook_event_name":"stop","status":"error"}})", "StopFailure"},
      {R"({"source":"cursor","payload":{"hook_event_name":"stop","status":"ok"}})", "Stop"},
      {R"({"source":"cursor","payload":{"hook_event_name":"unknownThing"}})", ""},
      {R"({"source":"cursor","payload":{"hook_event_name":"PreToolUse"}})", "PreToolUse"},
      {R"({"source":"cursor","payload":{"hook_event_name":"sessionStart","session_id":"mine","conversation_id":"c"}})",
       "SessionStart", "session_id", "mine"},
      {R"({"source":"cursor","payload":{"hook_event_name":"sessionStart","conversation_id":"c","workspace_roots":["/w","/x"]}})",
       "SessionStart", "cwd", "/w"},
      {R"({"source":"claude","payload":{"hook_event_name":"afterShellExecution","cursor_version":"1","command":"ls"}})",
       "ToolActivity", "tool_name", "Shell"},
      {R"({"source":"kimi","payload":{"hook_event_name":"Interrupt"}})", "Stop"},
      {R"({"source":"kimi","payload":{"hook_event_name":"Notification","message":"m","body":"b"}})", "Notification",
       "message", "m"},
      {R"({"payload":{"session_id":"x"}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.envelope);
    const Json envelope = json(c.envelope);
    // The source key comes from the whole envelope, the event from the payload. The row with
    // source "claude" and a cursor_version still has its shell event translated as Cursor's.
    auto event = normalizeHookEvent(agentSourceKey(envelope), envelope["payload"]);
    if (std::string(c.name).empty()) {
      EXPECT_FALSE(event);
      continue;
    }
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, c.name);
    // The translated name must also be in the payload, so a reader of either one sees the same
    // event.
    EXPECT_EQ(event->payload["hook_event_name"], c.name);
    if (c.key) {
      // Payload entries are translated along with the name: the first of two workspace roots
      // becomes cwd, a session_id that is present wins over conversation_id, and "message" wins
      // over "body".
      EXPECT_EQ(event->payload[c.key], c.value);
    }
  }
  // The bundle refines the source: the same "codebuddy" becomes "workbuddy" for this one. An
  // envelope with no source counts as "claude".
  EXPECT_EQ(agentSourceKey(json(R"({"source":"codebuddy","bundle":"com.Tencent.WorkBuddy"})")), "workbuddy");
  EXPECT_EQ(agentSourceKey(json(R"({})")), "claude");
}

TEST(Normalize, ValueReaders) {
  const Json both = json(R"({"id":"claude-x","display_name":"Claude X"})");
  // The id wins over the display name when both are given.
  EXPECT_EQ(modelName(&both), QString("claude-x"));
  const Json spaces = json(R"("   ")");
  // A name of blanks only counts as no name, not as an empty one.
  EXPECT_EQ(modelName(&spaces), std::nullopt);
  const Json longName = Json(std::string(100, 'm'));
  EXPECT_EQ(modelName(&longName)->size(), 80);
  // The text after the last marker counts, up to the line that begins the policy part, and it is
  // trimmed: "first" is dropped and "second" remains.
  EXPECT_EQ(promptForDisplay("当前用户说：\nfirst\n当前用户说：\n second \n本轮权限策略: x", true), "second");
  const Json commandFirst = json(R"({"file_path":"/a/b.txt","command":"make"})");
  // The command is preferred although file_path comes first in the object; a path alone is
  // shortened to its last component.
  EXPECT_EQ(toolInputSummary(&commandFirst), "make");
  const Json path = json(R"({"path":"/a/b/c.md"})");
  EXPECT_EQ(toolInputSummary(&path), "c.md");
  const Json offer = json(R"({"initiation":"offer"})");
  const Json other = json(R"({"initiation":"user"})");
  // This name waits for the user whatever its input is, so none is passed. start_session does
  // depend on its input: "offer" makes it a question, "user" gives no status.
  EXPECT_EQ(toolAttentionStatus("mcp__cu__request_access", nullptr), AgentStatus::waiting);
  EXPECT_EQ(toolAttentionStatus("mcp__x__start_session", &offer), AgentStatus::question);
  EXPECT_EQ(toolAttentionStatus("mcp__x__start_session", &other), std::nullopt);
  EXPECT_EQ(toolAttentionStatus("Bash", nullptr), std::nullopt);
}

// Applies events in order to one session map entry.
struct Reducer {
  // Empty until an event creates the session; after that each event is reduced against the state
  // left by the one before.
  std::optional<AgentSession> session;
  // Moves on by one for each applied envelope, accepted or not, so the nth envelope is always
  // reduced at at(n) and expected times can be read off the step numbers.
  double clock = 0;
  void apply(const std::string& envelope) {
    auto next = reduceHookEvent(json(envelope), session, at(clock += 1));
    // No result means the event changes nothing, and the earlier session is kept.
    if (next) session = next;
  }
};

// `extra` goes into the envelope in front of the payload and must end with its own comma;
// `payload` follows session_id and needs none.
std::string event(const std::string& payload, const std::string& extra = "") {
  return R"({"source":"claude",)" + extra + R"("payload":{"session_id":"s",)" + payload + "}}";
}

TEST(Reducer, StatusesAndFieldsFollowTheEvents) {
  // A row that names no tool or detail expects both to be empty, not to be left unchecked.
  struct Step {
    std::string envelope;
    AgentStatus status;
    QString tool = {};
    QString detail = {};
  };
  Reducer r;
  // All steps run on one session, so their order matters. The permission and idle notifications
  // leave the session waiting with its tool, and PostToolUse keeps tool and detail. A new
  // PreToolUse with empty input clears the detail, Stop clears the tool, and an unfamiliar
  // notification type ends in ready.
  const Step steps[] = {
      {event(R"("hook_event_name":"SessionStart","cwd":"/w/p","model":"claude-x")", R"("term":"tmux","tty":"pts/4",)"),
       AgentStatus::ready},
      {event(R"("hook_event_name":"UserPromptSubmit","prompt":"<system-reminder>x</system-reminder> Fix it")"),
       AgentStatus::working},
      {event(R"("hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"make test"})"),
       AgentStatus::runningTool, "Bash", "make test"},
      {event(R"("hook_event_name":"PermissionRequest","tool_name":"Bash","tool_input":{"command":"make test"})"),
       AgentStatus::waiting, "Bash", "make test"},
      {event(R"("hook_event_name":"Notification","notification_type":"permission_prompt","message":"Allow?")"),
       AgentStatus::waiting, "Bash", "make test"},
      {event(R"("hook_event_name":"Notification","notification_type":"idle_prompt")"), AgentStatus::waiting, "Bash",
       "make test"},
      {event(R"("hook_event_name":"PostToolUse","tool_name":"Bash")"), AgentStatus::working, "Bash", "make test"},
      {event(R"("hook_event_name":"PreToolUse","tool_name":"AskUserQuestion","tool_input":{})"), AgentStatus::question,
       "AskUserQuestion"},
      {event(R"("hook_event_name":"PreCompact")"), AgentStatus::compacting, "AskUserQuestion"},
      {event(R"("hook_event_name":"Notification","notification_type":"something_new")"), AgentStatus::ready,
       "AskUserQuestion"},
      {event(R"("hook_event_name":"Stop","last_assistant_message":"All green.\nDone")"), AgentStatus::ready},
      {event(R"("hook_event_name":"StopFailure","error":"rate limited")"), AgentStatus::failed, "", "rate limited"},
      {event(R"("hook_event_name":"SessionEnd")"), AgentStatus::ended, "", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.envelope);
    r.apply(step.envelope);
    // The checks below dereference the optional, so a missing session has to end the test here.
    ASSERT_TRUE(r.session);
    EXPECT_EQ(r.session->status, step.status);
    EXPECT_EQ(r.session->tool, step.tool);
    EXPECT_EQ(r.session->detail, step.detail);
  }
  const AgentSession& s = *r.session;
  // The reminder element was stripped before the prompt was stored, and no later event of the run
  // replaces it.
  EXPECT_EQ(s.prompt, "Fix it");
  EXPECT_EQ(s.firstPrompt, QString("Fix it"));
  EXPECT_EQ(s.model, QString("claude-x"));
  EXPECT_EQ(s.terminal, "tmux");
  // The short name "pts/4" from the envelope is completed to a device path.
  EXPECT_EQ(s.tty, "/dev/pts/4");
  // The message arrived as two lines and is stored as one.
  EXPECT_EQ(s.lastMessage, QString("All green. Done"));
  EXPECT_EQ(s.started, at(1));
  EXPECT_EQ(s.updated, at(13));
  EXPECT_EQ(s.active, at(12)) << "SessionEnd does not count as activity";
  ASSERT_TRUE(s.turnDurations);
  // One turn was measured: the prompt came at tick 2 and Stop at tick 11, which makes 9. The
  // StopFailure at tick 12 finds no open turn and adds no second entry.
  EXPECT_EQ(*s.turnDurations, QList<double>{9});
}

// With no earlier session these must not create one: an end without a start, a probe folder of the
// program itself, the root folder as working directory, an empty session id, and a payload that is
// not an object.
TEST(Reducer, WhatCreatesNoSession) {
  for (const std::string& envelope : {
           event(R"("hook_event_name":"SessionEnd")"),
           event(R"("hook_event_name":"SessionStart","cwd":"/tmp/zarp-calendar-probe-1")"),
           event(R"("hook_event_name":"SessionStart","cwd":"/")"),
           std::string(R"({"payload":{"session_id":"","hook_event_name":"Stop"}})"),
           std::string(R"({"payload":"text"})"),
       }) {
    SCOPED_TRACE(envelope);
    // The empty earlier session is part of the case: SessionEnd does update a session that exists,
    // as the steps above show.
    EXPECT_FALSE(reduceHookEvent(json(envelope), std::nullopt, at(0)));
  }
}

TEST(Reducer, SubagentsModesAndTerminalFields) {
  Reducer r;
  r.apply(event(R"("hook_event_name":"SessionStart","permission_mode":"auto")", R"("iterm":"w0t1p0:ABC-1",)"));
  r.apply(event(R"("hook_event_name":"UserPromptSubmit","permission_mode":"auto")", R"("tty":"/dev/pts/9",)"));
  r.apply(event(R"("hook_event_name":"UserPromptSubmit","permission_mode":"bypassPermissions")"));
  r.apply(event(R"("hook_event_name":"UserPromptSubmit","permission_mode":"plan")"));
  // Modes are collected once each in order of arrival, so the second "auto" adds nothing. "plan"
  // becomes the current mode but does not enter the list.
  EXPECT_EQ(r.session->cycleModes, (QStringList{"auto", "bypassPermissions"}));
  EXPECT_EQ(r.session->permissionMode, QString("plan"));
  // Only the part after the colon is kept.
  EXPECT_EQ(r.session->itermSession, "ABC-1");
  EXPECT_EQ(r.session->tty, "") << "a full device path is not taken";
  // Sends 21 different ids, each twice. A repeated start takes no second place, so only the cap of
  // 20 drops an entry, and that is the oldest, a0. If repeats were counted, the list would begin
  // at a11.
  for (int i = 0; i < 21; ++i) {
    r.apply(event(R"("hook_event_name":"SubagentStart","agent_id":"a)" + std::to_string(i) + R"(")"));
    r.apply(event(R"("hook_event_name":"SubagentStart","agent_id":"a)" + std::to_string(i) + R"(")"));
  }
  ASSERT_EQ(r.session->subagents->size(), 20);
  EXPECT_EQ(r.session->subagents->first().id, "a1");
  r.apply(event(R"("hook_event_name":"SubagentStop","agent_id":"a5","last_assistant_message":"found it")"));
  // The list begins at a1, so a5 is at index 4. Stopping updates the entry in place and does not
  // remove it. The reference points into the session and would not outlive another apply.
  const AgentSubagent& stopped = (*r.session->subagents)[4];
  EXPECT_EQ(stopped.id, "a5");
  EXPECT_EQ(stopped.message, "found it");
  EXPECT_TRUE(stopped.ended);
}

class HookFiles : public ::testing::Test {
 protected:
  QTemporaryDir home;
  // Declared after `home` because it is built from its path, and members are initialised in the
  // order of declaration.
  AgentHooks hooks{home.path()};
  QString settings() const { return home.path() + "/.claude/settings.json"; }
  // Creates the parent folder as well. A failed assertion here leaves only this function; the
  // calling test goes on.
  void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  // A file that cannot be opened reads as empty bytes, so a missing file and an empty one look the
  // same to the caller.
  QByteArray read(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }
  Json file(const QString& path) { return parse_json(read(path).toStdString()).value(); }
};

TEST_F(HookFiles, TheIslandGroupTakesItsOldPlaceAmongTheUsersGroups) {
  const std::string island = hookCommand("claude").toStdString();
  // Three starting groups: one of the user's, one left by an earlier island hook, and one where an
  // island command shares the group with the user's "lint".
  Json before = json(R"({"model":"x","hooks":{"PreToolUse":[
      {"matcher":"Bash","hooks":[{"type":"command","command":"audit"}]},
      {"matcher":"*","hooks":[{"type":"command","command":"old zarp-island-hook claude","timeout":9}]},
      {"matcher":"Edit","hooks":[{"type":"command","command":"lint"},{"type":"command","command":"x/zarp-island-hook"}]}]}})");
  write(settings(), QByteArray::fromStdString(dump_json(before)));
  const AgentHookFile claude = hooks.hookFiles().front();
  ASSERT_TRUE(hooks.installHooks(claude).ok());
  Json after = file(settings());
  const Json& pre = after["hooks"]["PreToolUse"];
  // The old island group is replaced where it stood, at index 1, and the island command in the
  // mixed group is taken out. No fourth group is appended, and the order of the user's groups
  // holds.
  ASSERT_EQ(pre.size(), 3u);
  EXPECT_EQ(pre[0]["hooks"][0]["command"], "audit");
  EXPECT_EQ(pre[1]["hooks"][0]["command"], island);
  EXPECT_EQ(pre[1]["matcher"], "*");
  EXPECT_EQ(pre[2]["matcher"], "Edit");
  EXPECT_EQ(pre[2]["hooks"].size(), 1u);
  // The file had no entry for this event before, so the install has to create it. UserPromptSubmit
  // below is created too, but without a matcher.
  EXPECT_EQ(after["hooks"]["PermissionRequest"][0]["hooks"][0]["timeout"], 86400);
  EXPECT_FALSE(after["hooks"]["UserPromptSubmit"][0].contains("matcher"));
  EXPECT_EQ(after["model"], "x");
  EXPECT_TRUE(hooks.isFileCurrent(claude));
  // The backup is the file as it was, kept once.
  EXPECT_EQ(read(settings() + ".zarp-island.bak"), QByteArray::fromStdString(dump_json(before)));
  // Compares raw bytes, so a mere change of layout or key order would fail too. The backup must
  // still hold the state before the first install, not the installed one.
  const QByteArray once = read(settings());
  ASSERT_TRUE(hooks.installHooks(claude).ok());
  EXPECT_EQ(read(settings()), once) << "a second install changes nothing";
  EXPECT_EQ(read(settings() + ".zarp-island.bak"), QByteArray::fromStdString(dump_json(before)));

  // Removal takes out the island's entries and the events that held nothing else. What stays is
  // PreToolUse with the user's groups "audit" and "lint".
  ASSERT_TRUE(hooks.removeHooks(claude).ok());
  Json removed = file(settings());
  EXPECT_EQ(removed["hooks"].size(), 1u);
  EXPECT_EQ(removed["hooks"]["PreToolUse"].size(), 2u);
  EXPECT_EQ(removed["hooks"]["PreToolUse"][1]["hooks"][0]["command"], "lint");
  EXPECT_FALSE(hooks.fileHasIslandEntries(claude));
}

TEST_F(HookFiles, AnUnreadableFileIsLeftUntouchedAndReported) {
  // The first is valid JSON but no object, the second does not parse. Both must end in the same
  // error, with the bytes unchanged and no backup made.
  for (const QByteArray& bytes : {QByteArray("[1,2]"), QByteArray("{not json")}) {
    write(settings(), bytes);
    const Status installed = hooks.installHooks(hooks.hookFiles().front());
    ASSERT_FALSE(installed.ok());
    EXPECT_TRUE(installed.is(hook_errors::kUnreadable));
    EXPECT_EQ(read(settings()), bytes);
    EXPECT_FALSE(QFile::exists(settings() + ".zarp-island.bak"));
  }
}

TEST_F(HookFiles, EveryLayoutWritesItsOwnEntry) {
  // An agent's file is listed once its folder exists. Claude's folder is not made here and its
  // file is listed all the same, which makes five.
  for (const char* folder : {".codex", ".gemini", ".cursor", ".codebuddy"}) QDir(home.path()).mkpath(folder);
  // The user's version number must survive the install, so it is checked again below.
  write(home.path() + "/.cursor/hooks.json", R"({"version":3})");
  const auto files = hooks.hookFiles();
  ASSERT_EQ(files.size(), 5u);
  for (const auto& f : files) ASSERT_TRUE(hooks.installHooks(f).ok()) << f.url.toStdString();
  Json codex = file(home.path() + "/.codex/hooks.json");
  // Codex gets an empty matcher where Claude's file has "*".
  EXPECT_EQ(codex["hooks"]["PreToolUse"][0]["matcher"], "");
  EXPECT_FALSE(codex["hooks"]["UserPromptSubmit"][0].contains("matcher"));
  EXPECT_EQ(codex["hooks"]["PermissionRequest"][0]["hooks"][0]["timeout"], 7200);
  EXPECT_EQ(codex["hooks"]["SessionEnd"][0]["hooks"][0]["timeout"], 3) << "Codex's own limit";
  EXPECT_EQ(file(settings())["hooks"]["SessionEnd"][0]["hooks"][0]["timeout"], 5);
  Json gemini = file(home.path() + "/.gemini/settings.json");
  // Gemini's time-outs are in milliseconds, so 5000 is the same five seconds that Claude's file
  // writes as 5.
  EXPECT_EQ(gemini["hooks"]["BeforeTool"][0]["hooks"][0]["timeout"], 5000);
  EXPECT_EQ(gemini["hooks"]["SessionEnd"][0]["hooks"][0]["timeout"], 5000);
  Json cursor = file(home.path() + "/.cursor/hooks.json");
  EXPECT_EQ(cursor["version"], 3);
  // Compares the whole object, so a type or time-out added to Cursor's entry would fail. This home
  // has no space in its path, so the command carries no quotes.
  EXPECT_EQ(cursor["hooks"]["stop"][0],
            json(R"({"command":")" + home.path().toStdString() + R"(/.zarp-island/bin/zarp-island-hook cursor"})"));
  // A user who edits the island's time-out: there, but not current.
  Json edited = file(settings());
  // Only the time-out changes, not the command. The entry is still recognised as the island's, but
  // it no longer matches what an install would write.
  edited["hooks"]["Stop"][0]["hooks"][0]["timeout"] = 30;
  write(settings(), QByteArray::fromStdString(dump_json(edited)));
  EXPECT_TRUE(hooks.fileHasIslandEntries(files.front()));
  EXPECT_FALSE(hooks.isFileCurrent(files.front()));
}

TEST(CursorCommand, AHomeWithASpaceIsOneShellWord) {
  AgentHooks hooks("/home/a b");
  AgentHookFile cursor{"/home/a b/.cursor/hooks.json", {}, "cursor", AgentHookFile::Format::cursor};
  // The quotes enclose the path alone; inside them the agent's name would become part of the
  // program's path.
  EXPECT_EQ(hooks.hookEntry(cursor, "stop")["command"], "'/home/a b/.zarp-island/bin/zarp-island-hook' cursor");
}

}  // namespace
}  // namespace zarp::native_island
