// The float box's model and bridge: the core's updates applied by the
// handler's rules, the requests' key sets, the model's question, grammar,
// plan and after-mood rules, and the bridge's install and cross-thread
// updates. A manual clock, manual timers and counted identifiers stand in for
// the system's.
#include <QCoreApplication>
#include <QTest>

#include <map>
#include <thread>

#include "floatbox/floatbox_bridge.h"
#include "floatbox/floatbox_model.h"

using namespace zarp::native_island::floatbox;
using zarp::Json;
using zarp::native_island::AgentCatMood;

namespace {

// The model's callbacks capture this, so a Fixture has to stay where it was made. The model is
// declared last and so destroyed first, while what its callbacks use still exists.
struct Fixture {
  std::vector<Json> sent;
  // A fixed start, moved only by the tests, so that times can be compared exactly.
  Moment now = Moment(std::chrono::seconds(1800000000));
  // Each timer is held with the delay it has left; pass runs them.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  std::map<std::string, std::string> settings;
  // Identifiers count up from id-1, which lets tests name the first question's answer without
  // asking the model.
  int ids = 0;
  int captures = 0;
  // The running capture's callback. The test calls it when the capture is to end, after filling in
  // what it found.
  std::function<void()> captureDone;
  std::unique_ptr<FloatBoxModel> model;

  // Sets up the whole environment before it is moved into the model. Agents come in by an ordinary
  // update; without them a question cannot be sent.
  explicit Fixture(bool english = true, bool withAgents = true) {
    FloatBoxEnvironment environment;
    environment.now = [this] { return now; };
    environment.after = [this](std::chrono::milliseconds delay, std::function<void()> work) {
      timers.emplace_back(delay, std::move(work));
    };
    environment.newId = [this] { return QStringLiteral("id-%1").arg(++ids); };
    environment.readSetting = [this](const std::string& key) -> std::optional<std::string> {
      auto found = settings.find(key);
      if (found == settings.end()) return std::nullopt;
      return found->second;
    };
    // An absent value erases the key, so a later read gives nullopt and not an empty text.
    environment.writeSetting = [this](const std::string& key, const std::optional<std::string>& value) {
      if (value) settings[key] = *value;
      else settings.erase(key);
    };
    environment.english = english;
    // Each request is parsed as it is sent, so tests compare fields and not the text's layout.
    model = std::make_unique<FloatBoxModel>(
        [this](const std::string& text) { sent.push_back(zarp::parse_json(text).value()); }, std::move(environment));
    model->captureScreen = [this](std::function<void()> done) {
      ++captures;
      captureDone = std::move(done);
    };
    if (withAgents)
      model->handleUpdate(
          "{\"type\":\"agents\",\"agents\":[{\"id\":\"claude\",\"name\":\"Claude\"},{\"id\":\"codex\",\"name\":"
          "\"Codex\"}]}");
  }
  FloatBoxModel& m() { return *model; }
  void update(const std::string& text) { model->handleUpdate(text); }
  // Runs the timers due after `elapsed`, in the order they were set.
  void pass(std::chrono::milliseconds elapsed) {
    // The clock moves first, so work that reads the time sees the end of the step.
    now += elapsed;
    // The list is taken out before anything runs, because work may set new timers while the loop
    // goes on. Those wait for the next pass, even with a short delay.
    auto due = std::move(timers);
    timers.clear();
    for (auto& [delay, work] : due) {
      // A timer not yet due keeps the rest: 20 s less a pass of 5 s leaves 15 s.
      if (delay <= elapsed) work();
      else timers.emplace_back(delay - elapsed, std::move(work));
    }
  }
  // A question sent with some context present, so no capture starts.
  QString ask(const QString& prompt) {
    // Fills in a window with text, then sends. The returned id exists only if submit started an
    // answer, so there has to be an agent.
    m().context = FloatBoxContext{7, "Editor", "notes.txt", "some window text", ""};
    m().draft = prompt;
    m().submit();
    return *m().answering;
  }
};

// Sorted, so a whole set of keys can be compared: one key too many fails the test just as one too
// few does.
QStringList keysOf(const Json& object) {
  QStringList keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys << QString::fromStdString(it.key());
  keys.sort();
  return keys;
}

// Refers into the model's turns, so it holds only until turns are added. Copy the turn, as
// answerUpdates does, to keep it over further updates. With no such turn the run is aborted.
const FloatBoxTurn& answerTurn(FloatBoxModel& model, const QString& id) {
  for (const auto& turn : model.turns)
    if (turn.id == id && !turn.user) return turn;
  qFatal("no answer turn");
}

// The bytes need not form a real picture: the tests only follow them into the request and the
// turn.
FloatBoxShot stillShot() {
  FloatBoxShot shot;
  shot.jpeg = QByteArray("\xff\xd8jpeg", 6);
  shot.ocr = QStringLiteral("Agenda\nStandup 10:00");
  shot.kind = QStringLiteral("screen");
  return shot;
}

}  // namespace

class FloatBoxModelTest : public QObject {
  Q_OBJECT

 private slots:
  void answerUpdates() {
    Fixture f;
    const auto id = f.ask("Explain this").toStdString();
    f.update("{\"type\":\"delta\",\"id\":\"" + id + "\",\"text\":\"abc\"}");
    // A pause between the two pieces, so the time of the newest text differs from the start.
    f.now += std::chrono::seconds(2);
    f.update("{\"type\":\"delta\",\"id\":\"" + id + "\",\"text\":\"de\"}");
    auto turn = answerTurn(f.m(), QString::fromStdString(id));
    QCOMPARE(turn.text, QStringLiteral("abcde"));
    // The three letters of "abc" are settled once "de" arrives; from there on the text is fresh,
    // as of the time of the second piece.
    QCOMPARE(turn.settled, qsizetype(3));
    QCOMPARE(turn.freshAt, f.now);
    QVERIFY(!turn.seconds);
    // An empty final text keeps what was streamed instead of wiping it.
    f.update("{\"type\":\"done\",\"id\":\"" + id + "\",\"text\":\"\"}");
    turn = answerTurn(f.m(), QString::fromStdString(id));
    QCOMPARE(turn.text, QStringLiteral("abcde"));
    // Counted from the question to its end; the clock was moved by 2 s in between.
    QCOMPARE(turn.seconds, std::optional<double>(2.0));
    QVERIFY(!f.m().answering);
    QCOMPARE(f.m().aftermath, std::optional(AgentCatMood::Done));
    // The follow-up question is asked with the whole (bounded) conversation.
    QCOMPARE(f.sent.back()["mode"], Json("followup"));
    // The question and its answer.
    QCOMPARE(f.sent.back()["history"].size(), std::size_t(2));
    // The answer has ended, yet a later "done" with a text still replaces it: the turn is found by
    // its id, not by whether it is being answered.
    f.update("{\"type\":\"done\",\"id\":\"" + id + "\",\"text\":\"replaced\"}");
    QCOMPARE(answerTurn(f.m(), QString::fromStdString(id)).text, QStringLiteral("replaced"));
  }

  void endsOfAnAnswer_data() {
    QTest::addColumn<QString>("streamed");
    QTest::addColumn<QString>("update");  // without the id
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("failed");
    // The message of a "stopped" update is not shown. Without any text the turn says so itself and
    // counts as failed.
    QTest::newRow("stopped without text") << ""
                                          << "\"type\":\"stopped\",\"message\":\"x\""
                                          << "Stopped." << true;
    // Text that had arrived is worth keeping, so this turn is not a failure.
    QTest::newRow("stopped with text") << "partial"
                                       << "\"type\":\"stopped\""
                                       << "partial" << false;
    // The error goes under the partial text after a blank line, so neither is lost.
    QTest::newRow("error with message after text") << "partial"
                                                   << "\"type\":\"error\",\"message\":\"quota\""
                                                   << "partial\n\nquota" << true;
    // A message that is not a string counts as none, and the general text is used.
    QTest::newRow("error without message") << ""
                                           << "\"type\":\"error\",\"message\":5"
                                           << "Something went wrong." << true;
    // An unknown type still sets the seconds but changes neither the text nor the failed mark.
    QTest::newRow("other type only times") << "partial"
                                           << "\"type\":\"mystery\""
                                           << "partial" << false;
  }
  void endsOfAnAnswer() {
    QFETCH(QString, streamed);
    QFETCH(QString, update);
    QFETCH(QString, text);
    QFETCH(bool, failed);
    Fixture f;
    const auto id = f.ask("Explain this").toStdString();
    // An empty column means that no piece was sent at all, not an empty one.
    if (!streamed.isEmpty())
      f.update("{\"type\":\"delta\",\"id\":\"" + id + "\",\"text\":\"" + streamed.toStdString() + "\"}");
    f.now += std::chrono::seconds(1);
    // The row's fields follow the id, which is known only once the question is asked.
    f.update("{\"id\":\"" + id + "\"," + update.toStdString() + "}");
    const auto& turn = answerTurn(f.m(), QString::fromStdString(id));
    QCOMPARE(turn.text, text);
    QCOMPARE(turn.failed, failed);
    QCOMPARE(turn.seconds, std::optional<double>(1.0));
  }

  void updatesThatChangeNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("not json") << "{nope";
    QTest::newRow("not an object") << "[\"delta\"]";
    QTest::newRow("no type") << "{\"id\":\"id-1\",\"text\":\"x\"}";
    QTest::newRow("type not a string") << "{\"type\":1,\"id\":\"id-1\",\"text\":\"x\"}";
    QTest::newRow("no id") << "{\"type\":\"delta\",\"text\":\"x\"}";
    QTest::newRow("unknown id") << "{\"type\":\"delta\",\"id\":\"other\",\"text\":\"x\"}";
    // The question's turn shares the start of the answer's id; the whole id has to match, and text
    // must never be added to what the user wrote.
    QTest::newRow("the user's turn id") << "{\"type\":\"delta\",\"id\":\"id-1-question\",\"text\":\"x\"}";
  }
  void updatesThatChangeNothing() {
    QFETCH(QString, text);
    Fixture f;
    f.ask("Explain this");
    // A copy taken before the update, to compare every field of every turn afterwards.
    const auto turns = f.m().turns;
    f.update(text.toStdString());
    QCOMPARE(f.m().turns, turns);
    // The answer is still awaited, so a bad update neither ends it nor blocks the good ones to
    // come.
    QCOMPARE(f.m().answering, std::optional<QString>("id-1"));
  }

  void enabledAndAgents() {
    Fixture f;
    std::vector<bool> heard;
    f.m().enabledChanged = [&](bool on) { heard.push_back(on); };
    f.update("{\"type\":\"enabled\",\"value\":true}");
    f.update("{\"type\":\"enabled\"}");
    f.update("{\"type\":\"enabled\",\"value\":\"yes\"}");
    // Only a true boolean switches on; an absent value or the text "yes" means off. The callback
    // is called for each update, even when the state stays the same.
    QCOMPARE(heard, (std::vector<bool>{true, false, false}));
    // An entry without a name and one that is no object are left out, and the good one stays.
    f.update("{\"type\":\"agents\",\"agents\":[{\"id\":\"a\",\"name\":\"A\"},{\"id\":\"b\"},\"x\"]}");
    QCOMPARE(f.m().agents, (std::vector<FloatBoxAgent>{{"a", "A"}}));
    // An update without a list empties the agents instead of keeping the old ones.
    f.update("{\"type\":\"agents\"}");
    QVERIFY(f.m().agents.empty());
  }

  void agentChoice() {
    Fixture f;
    f.m().chooseAgent("codex");
    QCOMPARE(f.settings["floatBoxAgent"], std::string("codex"));
    f.ask("Explain this");
    QCOMPARE(f.sent.back()["agent"], Json("codex"));
    // The first answer is still running here; starting over gives the next question a fresh
    // conversation.
    f.m().newConversation();
    // A choice that is not among the agents falls back to the first one listed, so a question
    // still goes to an agent that exists.
    f.m().chooseAgent("gone");
    f.ask("Explain this");
    QCOMPARE(f.sent.back()["agent"], Json("claude"));

    Fixture none(true, false);
    none.m().draft = "Explain this";
    none.m().submit();
    QCOMPARE(none.m().notice,
             std::optional<QString>("No CLI agent found: install and sign in to Claude Code or Codex first."));
    // Besides the notice, the core is asked to look for agents again, so one installed meanwhile
    // can turn up.
    QCOMPARE(zarp::dump_json(none.sent.back()), std::string("{\"action\":\"agents\",\"force\":true}"));
    // The draft stays, so the user need not type the question again.
    QCOMPARE(none.m().draft, QStringLiteral("Explain this"));
  }

  void questionKeys() {
    Fixture f;
    f.m().context = FloatBoxContext{7, "Editor", "", "", ""};  // title and text empty: no "window"
    f.m().turns.push_back({"old-question", true, "earlier", std::nullopt, false, f.now, std::nullopt, 0, f.now});
    f.m().turns.push_back({"old", false, "answer", std::nullopt, false, f.now, std::nullopt, 0, f.now});
    f.m().draft = "  What next?  ";
    f.m().submit();
    QCOMPARE(f.captures, 0);
    // Exactly these keys: nothing is sent as an empty "window", "selection" or "image".
    QCOMPARE(keysOf(f.sent.back()), (QStringList{"action", "agent", "history", "id", "locale", "prompt"}));
    // The blanks around the draft are not part of the question.
    QCOMPARE(f.sent.back()["prompt"], Json("What next?"));
    QCOMPARE(f.sent.back()["locale"], Json("en"));
    // Only the earlier turns are in the history. The new question travels as the prompt and would
    // otherwise be there twice.
    QCOMPARE(zarp::dump_json(f.sent.back()["history"]),
             std::string("[{\"role\":\"user\",\"text\":\"earlier\"},{\"role\":\"assistant\",\"text\":\"answer\"}]"));
    // The two new turns follow the old pair. The question's id is made from the answer's, so one
    // identifier serves for both.
    QCOMPARE(f.m().turns[2].id, QStringLiteral("id-1-question"));
    QCOMPARE(f.m().turns[3].id, QStringLiteral("id-1"));
    QVERIFY(f.m().draft.isEmpty());
  }

  void historyIsBounded() {
    Fixture f;
    for (int i = 0; i < 10; ++i) {
      const auto user = i % 2 == 0;
      // Only the last turn is longer than the 4000 characters that are kept.
      const QString text = i == 9 ? QString(4100, u'x') : QStringLiteral("turn %1").arg(i);
      f.m().turns.push_back(
          {QStringLiteral("t%1").arg(i), user, text, std::nullopt, false, f.now, std::nullopt, 0, f.now});
    }
    // A failed turn is no part of the conversation; if it were counted, the last entry below would
    // read "Stopped.".
    f.m().turns.push_back({"failed", false, "Stopped.", std::nullopt, true, f.now, std::nullopt, 0, f.now});
    const auto history = f.m().history();
    QCOMPARE(history.size(), kHistoryTurnLimit);
    // Of turns 0 to 9 the newest six remain, so the first is turn 4 and the last, index 5, is the
    // long one.
    QCOMPARE(history[0]["text"], Json("turn 4"));
    const auto last = QString::fromStdString(history[5]["text"].get<std::string>());
    // Cut to 4000 characters, with the ellipsis as one more to show the cut.
    QCOMPARE(last, QString(4000, u'x') + QStringLiteral("…"));
  }

  void selectionGoesOnce() {
    Fixture f;
    f.m().context = FloatBoxContext{7, "Editor", "notes.txt", "window text", "chosen words"};
    f.m().draft = "Explain";
    f.m().submit();
    QCOMPARE(f.sent.back()["selection"], Json("chosen words"));
    QCOMPARE(f.sent.back()["window"]["title"], Json("notes.txt"));
    // Sending turns the selection off, so that later questions do not repeat it.
    QVERIFY(!f.m().useSelection);
    // The first answer has to end before the next question is sent.
    f.update("{\"type\":\"done\",\"id\":\"id-1\",\"text\":\"ok\"}");
    f.m().draft = "And more?";
    f.m().submit();
    QVERIFY(!f.sent.back().contains("selection"));
  }

  void firstQuestionCapturesAndShowsThePicture() {
    Fixture f;
    f.m().draft = "What should I do next";
    f.m().submit();
    // With no context the first question waits for a capture: nothing is sent, and the draft stays
    // visible until the picture is there.
    QCOMPARE(f.captures, 1);
    QVERIFY(f.sent.empty());
    QCOMPARE(f.m().draft, QStringLiteral("What should I do next"));
    // The capture leaves its picture in pending before it reports back; the waiting question then
    // takes it from there.
    f.m().pending = stillShot();
    f.captureDone();
    const auto& request = f.sent.back();
    QCOMPARE(request["imageKind"], Json("screen"));
    QCOMPARE(request["image"]["data"], Json(QByteArray("\xff\xd8jpeg", 6).toBase64().toStdString()));
    QCOMPARE(request["ocr"], Json("Agenda\nStandup 10:00"));
    // A still picture has no movie frames to report.
    QCOMPARE(request["frames"], Json(0));
    // The turn shows the picture the question carries.
    QCOMPARE(f.m().turns[0].shot, std::optional(stillShot()));
    // The picture is used up by this question, so the next one does not carry it again.
    QVERIFY(!f.m().pending);
  }

  void laterQuestionsCaptureOnlyWhenTheyAskForTheScreen_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("captures");
    QTest::newRow("english word any case") << "Take a SCREENSHOT please" << true;
    QTest::newRow("chinese") << QStringLiteral("屏幕上写了什么") << true;
    QTest::newRow("what am i looking at") << "what am I looking at?" << true;
    QTest::newRow("plain") << "And then?" << false;
    // The word has to match as a whole; "screen" inside "screens" is not enough.
    QTest::newRow("screens is another word") << "How many screens exist" << false;
  }
  void laterQuestionsCaptureOnlyWhenTheyAskForTheScreen() {
    QFETCH(QString, prompt);
    QFETCH(bool, captures);
    Fixture f;
    f.ask("First");
    f.update("{\"type\":\"done\",\"id\":\"id-1\",\"text\":\"ok\"}");
    // With the first question answered and the context gone, only the wording of the next one
    // decides about a capture.
    f.m().context.reset();
    f.m().draft = prompt;
    f.m().submit();
    QCOMPARE(f.captures, captures ? 1 : 0);
  }

  void blankDraftIgnored() {
    Fixture f;
    f.m().draft = " \n\t ";
    f.m().submit();
    // A draft of nothing but white space leaves no turn, sends nothing and starts no capture.
    QVERIFY(f.sent.size() == 0 && f.captures == 0 && f.m().turns.empty());
  }

  void grammar() {
    Fixture f;
    // With neither a draft nor a selection there is nothing to correct, and the notice says how to
    // get something.
    f.m().correctGrammar();
    QCOMPARE(f.m().notice, std::optional<QString>("Type or select some text in another app first."));
    f.m().context = FloatBoxContext{7, "Mail", "", "", "I has a apple"};
    f.m().correctGrammar();
    // A correction carries the text alone, without the history or the window, as it does not
    // depend on them.
    QCOMPARE(keysOf(f.sent.back()), (QStringList{"action", "agent", "id", "locale", "mode", "prompt"}));
    QCOMPARE(f.sent.back()["prompt"], Json("I has a apple"));
    const auto id = f.m().grammar->id.toStdString();
    f.update("{\"type\":\"delta\",\"id\":\"" + id + "\",\"text\":\"I have \"}");
    f.update("{\"type\":\"delta\",\"id\":\"" + id + "\",\"text\":\"an apple\\n\"}");
    // A running correction makes the model busy although no answer is awaited.
    QVERIFY(f.m().isBusy());
    f.update("{\"type\":\"done\",\"id\":\"" + id + "\",\"text\":\"\"}");
    // The corrected text is kept as streamed, with its line end; only the copy made on applying is
    // trimmed.
    QCOMPARE(f.m().grammar->corrected, QStringLiteral("I have an apple\n"));
    QString copied;
    f.m().copy = [&](const QString& text) { copied = text; };
    f.m().applyGrammar();
    QCOMPARE(copied, QStringLiteral("I have an apple"));
    // The fixture offers no way to put text into the other app, so applying falls back to the
    // clipboard and tells the user.
    QCOMPARE(f.m().notice,
             std::optional<QString>("That app won't take the text directly; the correction is copied, paste it in."));

    f.m().draft = "teh cat";
    // The draft is the source this time, so applying below changes the draft itself and not the
    // clipboard.
    f.m().correctGrammar();
    const auto second = f.m().grammar->id.toStdString();
    f.update("{\"type\":\"error\",\"id\":\"" + second + "\"}");
    QVERIFY(f.m().grammar->failed);
    QCOMPARE(f.m().notice, std::optional<QString>("The correction didn't work."));
    // A failed correction does not stand in the way of a new one, which gets its own id.
    f.m().correctGrammar();
    f.update("{\"type\":\"done\",\"id\":\"" + f.m().grammar->id.toStdString() + "\",\"text\":\"the cat\"}");
    f.m().applyGrammar();
    QCOMPARE(f.m().draft, QStringLiteral("the cat"));
  }

  void stopOrder() {
    Fixture f;
    f.ask("Explain this");
    // Put in by hand as a correction that is still running, so that it and the answer can both be
    // stopped.
    f.m().grammar = FloatBoxGrammar{"g-1", FloatBoxGrammar::Source::draft, "x", "", false, false};
    f.sent.clear();
    f.m().stop();
    QCOMPARE(f.sent.size(), std::size_t(2));
    // The correction is stopped first, then the answer.
    QCOMPARE(f.sent[0]["id"], Json("g-1"));
    QCOMPARE(f.sent[1]["id"], Json("id-1"));
    // Stopping only asks. The answer stays open, so text already on its way still finds its turn.
    QVERIFY(f.m().answering);  // until "stopped" arrives

    Fixture done;
    done.ask("Explain this");
    done.m().grammar = FloatBoxGrammar{"g-1", FloatBoxGrammar::Source::draft, "x", "y", true, false};
    done.sent.clear();
    done.m().stop();
    // The finished correction needs no stop request and stays, so the user can still apply it.
    QCOMPARE(done.sent.size(), std::size_t(1));
    QVERIFY(done.m().grammar);
  }

  void followUps() {
    Fixture f;
    f.ask("Explain this");
    f.update("{\"type\":\"done\",\"id\":\"id-1\",\"text\":\"An answer\"}");
    // Copied now, because the model forgets the id when the suggestion arrives.
    const auto followId = f.m().followUpAsk->toStdString();
    // A piece of the suggestion ends nothing; only "done" makes it a follow-up.
    f.update("{\"type\":\"delta\",\"id\":\"" + followId + "\",\"text\":\"part\"}");
    QVERIFY(f.m().followUpAsk);
    // The quotation marks around the answer are taken off, since it is offered as text for the
    // user to send.
    f.update("{\"type\":\"done\",\"id\":\"" + followId + "\",\"text\":\"「What else?」\"}");
    QCOMPARE(f.m().followUp, std::optional<QString>("What else?"));
    QVERIFY(!f.m().followUpAsk);
    QCOMPARE(f.m().idleSuggestion(), std::optional<QString>("What else?"));
    // A later "done" with that id falls through and matches nothing.
    f.update("{\"type\":\"done\",\"id\":\"" + followId + "\",\"text\":\"Another?\"}");
    QCOMPARE(f.m().followUp, std::optional<QString>("What else?"));

    // No follow-up when the only answer failed.
    Fixture failed;
    failed.ask("Explain this");
    // The only answer has failed, which leaves no conversation to follow up on.
    failed.update("{\"type\":\"error\",\"id\":\"id-1\",\"message\":\"no\"}");
    failed.sent.clear();
    failed.m().requestFollowUp();
    QVERIFY(failed.sent.empty());
  }

  void aftermath() {
    Fixture f;
    f.m().setAftermath(AgentCatMood::Failed);
    f.pass(std::chrono::seconds(5));
    // A new mood replaces the failed one, whose timer is still waiting and cannot be taken back.
    f.m().setAftermath(AgentCatMood::Done);
    f.pass(std::chrono::seconds(3));
    QVERIFY(!f.m().aftermath);
    // 28 seconds after the failure its timer has come due as well, and has to notice that its mood
    // is no longer the current one.
    f.pass(std::chrono::seconds(20));
    QVERIFY(!f.m().aftermath);  // the failed fading never ran
    f.m().setAftermath(AgentCatMood::Failed);
    f.pass(std::chrono::seconds(20));
    // A failure does not fade to nothing as a success does; it becomes quiet.
    QCOMPARE(f.m().aftermath, std::optional(AgentCatMood::FailedQuiet));
    QCOMPARE(f.m().catMood(), AgentCatMood::FailedQuiet);
    f.m().capturing = true;
    // Work in progress outranks what is left of the last result.
    QCOMPARE(f.m().catMood(), AgentCatMood::Working);
  }

  void suggestionsInTheInput() {
    Fixture f;
    QCOMPARE(f.m().suggestion(), std::optional<QString>("Explain what's on my screen"));
    // The four typed letters match without regard to case, and only the rest is offered, to be
    // shown right after the draft.
    f.m().draft = "EXPL";
    QCOMPARE(f.m().suggestion(), std::optional<QString>("ain what's on my screen"));
    // Sends the question, so the model is busy, which silences the suggestion. It also stores the
    // question for the check below.
    f.ask("Explain this");
    QVERIFY(!f.m().suggestion());  // busy
    Fixture chinese(false);
    QCOMPARE(chinese.m().suggestion(), std::optional<QString>(QStringLiteral("解释屏幕上的内容")));
    // Asked questions are stored under their key.
    QVERIFY(f.settings["floatBoxAsked"].find("Explain this") != std::string::npos);
  }

  // The header's status line: the first busy state that applies wins; a plan
  // at rest says nothing and lets an answer speak.
  void statusText_data() {
    // The row with everything set gives the highest state. Each later row drops the states above
    // the one it is about, so the order is checked step by step.
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("capturing");
    QTest::addColumn<bool>("voice");
    QTest::addColumn<int>("grammar");  // -1 none, 0 running, 1 done
    QTest::addColumn<int>("plan");     // -1 none, else a stage
    QTest::addColumn<bool>("answering");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    using Stage = FloatBoxPlan::Stage;
    QTest::newRow("idle") << false << false << false << -1 << -1 << false << ""
                          << "";
    // Recording wins over all the others.
    QTest::newRow("everything at once") << true << true << true << 0 << int(Stage::adding) << true << "Recording…"
                                        << "录屏中…";
    QTest::newRow("capture over dictation") << false << true << true << 0 << -1 << true << "Looking at the screen…"
                                            << "正在看屏幕…";
    QTest::newRow("dictation over grammar") << false << false << true << 0 << -1 << true << "Listening…"
                                            << "正在听…";
    QTest::newRow("grammar running") << false << false << false << 0 << int(Stage::finding) << true << "Correcting…"
                                     << "正在改语法…";
    // A finished correction no longer speaks, so the plan below it shows.
    QTest::newRow("grammar done falls through")
        << false << false << false << 1 << int(Stage::finding) << false << "Finding dates…"
        << "正在找日程…";
    // Undoing outranks the answer that is awaited at the same time.
    QTest::newRow("plan undoing") << false << false << false << -1 << int(Stage::undoing) << true << "Undoing…"
                                  << "正在撤销…";
    QTest::newRow("plan adding") << false << false << false << -1 << int(Stage::adding) << false << "Adding…"
                                 << "正在加入日历…";
    // A ready plan waits for the user and is no work, so the answer is what shows.
    QTest::newRow("ready plan while answering")
        << false << false << false << -1 << int(Stage::ready) << true << "Thinking…"
        << "思考中…";
    QTest::newRow("added plan") << false << false << false << -1 << int(Stage::added) << false << ""
                                << "";
    QTest::newRow("undone plan") << false << false << false << -1 << int(Stage::undone) << false << ""
                                 << "";
    QTest::newRow("done grammar alone") << false << false << false << 1 << -1 << false << ""
                                        << "";
  }
  void statusText() {
    QFETCH(bool, recording);
    QFETCH(bool, capturing);
    QFETCH(bool, voice);
    QFETCH(int, grammar);
    QFETCH(int, plan);
    QFETCH(bool, answering);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    // The same states are set up for both languages, as only the wording may differ.
    for (const bool inEnglish : {true, false}) {
      Fixture f(inEnglish);
      auto& m = f.m();
      // The states are set directly, without requests, so that combinations can be tried that are
      // hard to reach by use.
      if (recording) m.recordingSince = f.now;
      m.capturing = capturing;
      if (voice) m.voice = FloatBoxModel::Voice{};
      if (grammar >= 0) m.grammar = FloatBoxGrammar{"g", FloatBoxGrammar::Source::draft, "a", "", grammar == 1, false};
      if (plan >= 0) {
        // The plan is made first, as there is no stage to set without one.
        m.plan = FloatBoxPlan{};
        m.plan->stage = static_cast<FloatBoxPlan::Stage>(plan);
      }
      if (answering) m.answering = QStringLiteral("t1");
      QCOMPARE(m.statusText(), inEnglish ? english : chinese);
    }
  }

  void quickPrompts() {
    Fixture f(false);
    FloatBoxContext shown{1, "", "", "", "选中"};
    const auto quick = f.m().quickPrompts(shown);
    // A selection gives four prompts, and no context at all gives two.
    QCOMPARE(quick.size(), std::size_t(4));
    QCOMPARE(quick[1].title, QStringLiteral("翻译成英文"));
    QCOMPARE(f.m().quickPrompts(std::nullopt).size(), std::size_t(2));
    // A screen question with nothing to read captures first.
    f.m().runQuick(quick[2]);
    // The context was only passed as an argument and the model has none of its own, so the prompt
    // has to look at the screen first.
    QCOMPARE(f.captures, 1);
  }

  void planLife() {
    Fixture f;
    f.m().pending = stillShot();
    // nullopt means that no text is given, so the plan is sought in what is on the screen.
    f.m().findPlan(std::nullopt);
    auto request = f.sent.back();
    QCOMPARE(request["mode"], Json("schedule"));
    QCOMPARE(request["prompt"], Json("Find the events and to-dos in what I'm looking at."));
    // The time goes along so that words such as "Friday" can be turned into dates.
    QVERIFY(request.contains("image") && request.contains("now"));
    // As with a question, the picture is used up by the request.
    QVERIFY(!f.m().pending);
    const auto id = f.m().plan->id.toStdString();
    // The list is cut between its two items, so neither piece is a whole list; the pieces have to
    // be gathered and read at the end.
    f.update("{\"type\":\"delta\",\"id\":\"" + id +
             "\",\"text\":\"[{\\\"kind\\\":\\\"event\\\",\\\"title\\\":\\\"Dentist\\\",\\\"date\\\":\\\"2026-03-02\\\"}"
             ",\"}");
    f.update(
        "{\"type\":\"delta\",\"id\":\"" + id +
        "\",\"text\":\"{\\\"kind\\\":\\\"task\\\",\\\"title\\\":\\\"Pay rent\\\",\\\"date\\\":\\\"2026-03-05\\\"}]\"}");
    // No final text here, so the plan is read from what was streamed.
    f.update("{\"type\":\"done\",\"id\":\"" + id + "\"}");
    QCOMPARE(f.m().plan->stage, FloatBoxPlan::Stage::ready);
    QCOMPARE(f.m().plan->items.size(), std::size_t(2));
    // Takes the second item out of the choice; it stays in the plan, but only the first one is
    // written.
    f.m().togglePlanItem(1);
    f.m().addPlan();
    request = f.sent.back();
    QCOMPARE(request["action"], Json("create"));
    QCOMPARE(request["items"].size(), std::size_t(1));
    QCOMPARE(f.m().plan->stage, FloatBoxPlan::Stage::adding);
    // The result is matched by the id of the create request, so it has to be read from there.
    const auto writeId = request["id"].get<std::string>();
    f.update("{\"type\":\"written\",\"id\":\"" + writeId + "\",\"ids\":[\"block-9\"]}");
    QCOMPARE(f.m().plan->stage, FloatBoxPlan::Stage::added);
    QCOMPARE(f.m().plan->added, (std::vector<QString>{"block-9"}));
    // A duplicate result of that write changes nothing.
    f.update("{\"type\":\"written\",\"id\":\"" + writeId + "\",\"ids\":[\"other\"]}");
    QCOMPARE(f.m().plan->added, (std::vector<QString>{"block-9"}));
    // Undo names exactly what the write returned.
    f.m().undoPlan();
    QCOMPARE(zarp::dump_json(f.sent.back()["ids"]), std::string("[\"block-9\"]"));
    // The answer to an undo is "written" as well, without ids; the stage it arrives in tells what
    // it means. The kept ids are then emptied, so they cannot be undone twice.
    f.update("{\"type\":\"written\",\"id\":\"" + f.sent.back()["id"].get<std::string>() + "\"}");
    QCOMPARE(f.m().plan->stage, FloatBoxPlan::Stage::undone);
    QVERIFY(f.m().plan->added.empty());
  }

  void planWriteTimesOutAndLateResultIgnored() {
    Fixture f;
    // A window text is present, so the plan is sought at once and no capture is needed.
    f.m().context = FloatBoxContext{7, "Mail", "t", "Friday 10:00 dentist", ""};
    f.m().findPlan(std::nullopt);
    const auto id = f.m().plan->id.toStdString();
    f.update("{\"type\":\"done\",\"id\":\"" + id +
             "\",\"text\":\"[{\\\"kind\\\":\\\"task\\\",\\\"title\\\":\\\"A\\\"}]\"}");
    f.m().addPlan();
    const auto writeId = f.sent.back()["id"].get<std::string>();
    // After 8 seconds without a result the plan goes back to ready, so the user can try again.
    f.pass(std::chrono::seconds(8));
    QCOMPARE(f.m().plan->stage, FloatBoxPlan::Stage::ready);
    QCOMPARE(f.m().notice, std::optional<QString>("Zarp Calendar's main window didn't answer; nothing was written."));
    // The write was given up, so its late result must not turn the plan to added after the notice
    // said nothing was written.
    f.update("{\"type\":\"written\",\"id\":\"" + writeId + "\",\"ids\":[\"late\"]}");
    QCOMPARE(f.m().plan->stage, FloatBoxPlan::Stage::ready);
    QVERIFY(f.m().plan->added.empty());
    // A refused write goes back with its text.
    f.m().addPlan();
    // The error code is turned into a sentence for the user, and the plan returns to ready with
    // its items.
    f.update("{\"type\":\"written\",\"id\":\"" + f.sent.back()["id"].get<std::string>() +
             "\",\"error\":\"screen_cat_write_rejected\"}");
    QCOMPARE(f.m().plan->stage, FloatBoxPlan::Stage::ready);
    QCOMPARE(f.m().notice, std::optional<QString>("The cat is off, so nothing was written."));
  }

  void planAnswersThatGiveNoPlan_data() {
    QTest::addColumn<QString>("update");
    QTest::addColumn<QString>("notice");
    // A usable list follows the prose bracket, but it is not picked out; the answer as a whole
    // counts as unreadable.
    QTest::newRow("prose bracket")
        << "\"type\":\"done\",\"text\":\"see [1]: [{\\\"kind\\\":\\\"task\\\",\\\"title\\\":\\\"A\\\"}]\""
        << "Couldn't read the dates found. Please try again.";
    // An empty list was read well, so it gets its own notice and no request to try again.
    QTest::newRow("empty list") << "\"type\":\"done\",\"text\":\"[]\""
                                << "No events or to-dos found.";
    // The user stopped it, so no notice is shown; the dash stands for none.
    QTest::newRow("stopped") << "\"type\":\"stopped\""
                             << "-";
    QTest::newRow("error") << "\"type\":\"error\""
                           << "Finding dates didn't work.";
  }
  void planAnswersThatGiveNoPlan() {
    QFETCH(QString, update);
    QFETCH(QString, notice);
    Fixture f;
    f.m().findPlan(QStringLiteral("Meet on Friday at 10:00"));
    // The text was given, so the window is not sent with it.
    QVERIFY(!f.sent.back().contains("window"));
    f.update("{\"id\":\"" + f.m().plan->id.toStdString() + "\"," + update.toStdString() + "}");
    QVERIFY(!f.m().plan);
    QCOMPARE(f.m().notice.value_or("-"), notice);
  }

  void openPlanDate() {
    Fixture f;
    bool left = false;
    f.m().leave = [&] { left = true; };
    // The later date comes first in the list, so the date opened below is right only if the
    // earliest is looked for.
    auto propose = [&] {
      f.m().findPlan(QStringLiteral("x"));
      f.update("{\"type\":\"done\",\"id\":\"" + f.m().plan->id.toStdString() +
               "\",\"text\":\"[{\\\"kind\\\":\\\"event\\\",\\\"title\\\":\\\"B\\\",\\\"date\\\":\\\"2026-04-01\\\"},{"
               "\\\"kind\\\":\\\"event\\\",\\\"title\\\":\\\"A\\\",\\\"date\\\":\\\"2026-03-20\\\"}]\"}");
    };
    // Answers the request sent last, so it has to be called right after addPlan or undoPlan. The
    // ids come with their own leading comma, or are empty for an undo.
    auto written = [&](const std::string& ids) {
      f.update("{\"type\":\"written\",\"id\":\"" + f.sent.back()["id"].get<std::string>() + "\"" + ids + "}");
    };
    // Not before the items were added, nor while the write or its undo is in
    // flight, nor once undone: the plan would be gone with the write's result
    // and its Undo.
    propose();
    // Of the three calls that follow only addPlan may send something, hence one request more.
    const auto asked = f.sent.size();
    f.m().openPlanDate();
    f.m().addPlan();
    f.m().openPlanDate();
    QCOMPARE(f.sent.size(), asked + 1);
    QVERIFY(!left && f.m().plan && f.m().plan->stage == FloatBoxPlan::Stage::adding);
    written(",\"ids\":[\"block-1\",\"block-2\"]");
    f.m().undoPlan();
    f.m().openPlanDate();
    QVERIFY(!left && f.m().plan && f.m().plan->stage == FloatBoxPlan::Stage::undoing);
    written("");
    QCOMPARE(f.m().plan->stage, FloatBoxPlan::Stage::undone);
    f.m().openPlanDate();
    QVERIFY(!left && f.m().plan);
    // Once added: the earliest picked date, and the box leaves.
    propose();
    f.m().addPlan();
    written(",\"ids\":[\"block-3\",\"block-4\"]");
    QCOMPARE(f.m().plan->stage, FloatBoxPlan::Stage::added);
    f.m().openPlanDate();
    // 20 March comes before 1 April, though it stands second in the list.
    QCOMPARE(zarp::dump_json(f.sent.back()), std::string("{\"action\":\"open-date\",\"date\":\"2026-03-20\"}"));
    // Opening the date closes the plan as well, which is why the earlier stages have to refuse it.
    QVERIFY(left && !f.m().plan);
  }
};

// The bridge: a host made once, updates from other threads applied in order
// on the application's thread.
namespace {
// Owns its fixture, so the model lives as long as the host that the bridge keeps.
struct Host : FloatBoxHost {
  Fixture fixture;
  FloatBoxModel& model() override { return fixture.m(); }
};
// Global, because the bridge takes plain functions, which cannot carry a list of their own.
std::vector<std::string> heard;
// The leading word tells which of the two installed functions was called.
void first(const char* text) { heard.push_back(std::string("first ") + text); }
void second(const char* text) { heard.push_back(std::string("second ") + text); }
}  // namespace

class FloatBoxBridgeTest : public QObject {
  Q_OBJECT

 private slots:
  void installAndUpdates() {
    FloatBoxBridge bridge;
    bridge.update("{\"type\":\"agents\",\"agents\":[{\"id\":\"x\",\"name\":\"X\"}]}");
    // Gives a queued update the chance to run, so that the check after it means something.
    QCoreApplication::processEvents();
    QVERIFY(bridge.host() == nullptr);  // dropped before the install

    Host* made = nullptr;
    auto factory = [&made](FloatBoxBridge::Send send) {
      auto host = std::make_unique<Host>();
      // Replaces the fixture's own model by one whose requests go through the bridge, so they
      // reach the installed function and not the fixture's list.
      host->fixture.model = std::make_unique<FloatBoxModel>(std::move(send), FloatBoxEnvironment{});
      // Only borrowed: the host is handed on, and the pointer is used while the bridge still
      // exists.
      made = host.get();
      return host;
    };
    bridge.install(&first, factory);
    // The second install changes neither the function nor the host, as the one message from
    // "first" shows.
    bridge.install(&second, factory);  // ignored
    QVERIFY(made != nullptr);
    made->model().showNoAgent();
    QCOMPARE(heard, (std::vector<std::string>{"first {\"action\":\"agents\",\"force\":true}"}));

    made->model().handleUpdate("{\"type\":\"agents\",\"agents\":[{\"id\":\"a\",\"name\":\"A\"}]}");
    // An answer's turn made by hand, so that updates with the id "q" have somewhere to go without
    // a question being sent.
    made->model().turns.push_back({"q", false, "", std::nullopt, false, {}, std::nullopt, 0, {}});
    std::thread worker([&bridge] {
      for (int i = 0; i < 200; ++i) {
        std::string text = "{\"type\":\"delta\",\"id\":\"q\",\"text\":\"" + std::to_string(i % 10) + "\"}";
        bridge.update(text.c_str());
        // Overwrites the text as soon as update returns. An update that kept the pointer would
        // read x's later, so the bridge has to copy it.
        text.assign(text.size(), 'x');  // the caller's buffer may change at once
      }
    });
    // All 200 updates are handed over before this thread handles events, so they are applied here
    // in one go and the model is never touched from two threads.
    worker.join();
    QCoreApplication::processEvents();
    QString expected;
    // The digits 0 to 9 repeated 20 times; an update lost, doubled or out of order would change
    // the text.
    for (int i = 0; i < 200; ++i) expected += QString::number(i % 10);
    QCOMPARE(made->model().turns.back().text, expected);
  }
};

// There are two test classes, so the program runs them itself. The application object comes first,
// because the bridge's updates are delivered by its events.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int failed = 0;
  {
    FloatBoxModelTest test;
    // The results are joined by or, so a failure in the first class is not hidden by a success in
    // the second.
    failed |= QTest::qExec(&test, argc, argv);
  }
  {
    FloatBoxBridgeTest test;
    failed |= QTest::qExec(&test, argc, argv);
  }
  return failed;
}

#include "floatbox_model_test.moc"
