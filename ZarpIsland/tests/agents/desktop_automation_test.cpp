// The desktop apps' automation over a fake accessibility tree and a fake
// clock: the conversation titles from the apps' files, the suggested
// action pressed in the session's conversation (switching to it and back),
// late suggestions, a label that matches nothing, and the answers of this
// desktop, where no app runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

#include "agents/desktop/desktop_automation.h"
#include "agents_test_support.h"

namespace zarp::native_island {
namespace {

// Drives the desktop apps' automation against an accessibility tree built in memory, with a clock
// that moves only when the code sleeps. A session id is first turned into a conversation title
// through record files, and the title is then looked for in the fake window. Pressing a fake
// button changes the fake app's state and rebuilds its web area, and the code under test has to
// notice the result there. The fakes log each press and switch, so a test can check the order of
// actions as well as the returned status. Elements must be owned by a shared_ptr before children
// are added, because add() uses shared_from_this().
class FakeElement : public AgentAXElement, public std::enable_shared_from_this<FakeElement> {
 public:
  std::map<QString, QString> attributes;
  std::vector<std::shared_ptr<FakeElement>> kids;
  // A weak link, since a parent already owns its children and a strong one back would keep both
  // alive for good. parent() gives null once the parent is gone.
  std::weak_ptr<FakeElement> up;
  std::vector<std::shared_ptr<FakeElement>> wins;
  std::function<bool()> press = [] { return true; };

  std::optional<QString> attribute(const QString& name) const override {
    auto found = attributes.find(name);
    if (found == attributes.end()) return std::nullopt;
    return found->second;
  }
  std::vector<AgentAXRef> children() const override { return {kids.begin(), kids.end()}; }
  AgentAXRef parent() const override { return up.lock(); }
  std::vector<AgentAXRef> windows() const override { return {wins.begin(), wins.end()}; }
  // An action other than AXPress is refused without calling press.
  bool perform(const QString& action) override { return action == "AXPress" && press(); }
  // Sets both directions of the link, the child in kids and the parent in up. Code that inserts
  // into kids by hand has to set up itself.
  std::shared_ptr<FakeElement> add(std::map<QString, QString> attrs) {
    auto child = std::make_shared<FakeElement>();
    child->attributes = std::move(attrs);
    child->up = shared_from_this();
    kids.push_back(child);
    return child;
  }
};

// A Claude window: a sidebar with one row a conversation, and the web area
// of the conversation on screen with its suggested actions.
struct FakeClaude {
  std::shared_ptr<FakeElement> app = std::make_shared<FakeElement>();
  std::shared_ptr<FakeElement> window, sidebar, area, group;
  QString showing;
  QStringList selections;
  QStringList labels{"Run the tests", "Commit"};
  // This and labels take effect at the next rebuild(), so a test that changes either must call it.
  bool suggestionsShown = true;
  QStringList pressed;
  // These are read at the moment of a press and need no rebuild. With pressWorks false the press
  // is refused and not logged; with choiceTaken false it is accepted and logged, but the buttons
  // stay on screen.
  bool pressWorks = true, choiceTaken = true;

  // The press functions capture this, so the object has to stay where it was built for as long as
  // its elements can be pressed.
  explicit FakeClaude(const QStringList& conversations, const QString& shown) : showing(shown) {
    window = std::make_shared<FakeElement>();
    window->attributes = {{"AXRole", "AXWindow"}};
    app->wins = {window};
    sidebar = window->add({{"AXRole", "AXGroup"}, {"AXDescription", "Sidebar"}});
    for (const QString& title : conversations) {
      auto row = sidebar->add({{"AXRole", "AXButton"}});
      row->add({{"AXRole", "AXStaticText"}, {"AXValue", title}});
      // A press on a row acts as the switch itself: it logs the title, makes it the one showing
      // and replaces the web area.
      row->press = [this, title] {
        selections.append(title);
        showing = title;
        rebuild();
        return true;
      };
    }
    rebuild();
  }
  // Builds a new web area each time instead of editing the old one. Elements found before a switch
  // or press are then no longer in the window and have to be looked up again. area is null on the
  // first call from the constructor.
  void rebuild() {
    if (area) std::erase(window->kids, area);
    area = window->add({{"AXRole", "AXWebArea"}, {"AXTitle", showing + " - Claude Code"}});
    group.reset();
    if (!suggestionsShown) return;
    group = area->add({{"AXRole", "AXGroup"}, {"AXDescription", "Suggested next actions"}});
    for (const QString& label : labels) {
      auto button = group->add({{"AXRole", "AXButton"}, {"AXTitle", label}});
      // label is captured by copy because labels may be cleared inside. The log is written before
      // rebuild(), which drops the old web area and with it this very button.
      button->press = [this, label] {
        if (!pressWorks) return false;
        pressed.append(label);
        if (choiceTaken) labels.clear();
        rebuild();
        return true;
      };
    }
  }
};

struct FakeClock {
  double t = 0;
  std::function<void(double)> onSleep;
  // The functions hold a pointer to this clock, so it must outlive the returned desktop, while the
  // app element is shared with them. A bundle other than Claude's gives a null reference, meaning
  // not running.
  AgentDesktop desktop(const QString& records, const std::shared_ptr<FakeElement>& app) {
    AgentDesktop d;
    d.claudeRecords = records;
    d.runningApp = [app](const QString& bundle) {
      return bundle == "com.anthropic.claudefordesktop" ? AgentAXRef(app) : AgentAXRef();
    };
    d.trusted = [] { return true; };
    d.now = [this] { return t; };
    // Time moves first and the hook runs after, so onSleep sees the new time. No real waiting
    // happens, which keeps tests of time-outs instant.
    d.sleep = [this](double s) {
      t += s;
      if (onSleep) onSleep(t);
    };
    return d;
  }
};

void writeRecord(const QString& folder, const QString& name, const QByteArray& json) {
  QDir().mkpath(folder);
  QFile file(folder + "/" + name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(json);
}

class DesktopAutomation : public ::testing::Test {
 protected:
  void SetUp() override {
    records = dir.filePath("records");
    // Three records share s1. The archived one is the newest with 9 but must not count, and of the
    // other two, 5 beats 3, so the title is "Parser split" and not "Parser, old".
    writeRecord(records, "local_1.json", R"({"cliSessionId":"s1","title":"Parser split","lastActivityAt":5})");
    writeRecord(records + "/old", "local_2.json", R"({"cliSessionId":"s1","title":"Parser, old","lastActivityAt":3})");
    writeRecord(records, "local_3.json",
                R"({"cliSessionId":"s1","title":"Archived","isArchived":true,"lastActivityAt":9})");
    writeRecord(records, "local_4.json", R"({"cliSessionId":"s2","title":"Docs","lastActivityAt":1})");
  }
  QTemporaryDir dir;
  QString records;
};

TEST_F(DesktopAutomation, TitlesFromTheAppsFiles) {
  EXPECT_EQ(claudeDesktopSessionTitle("s1", records), QString("Parser split"));
  EXPECT_EQ(claudeDesktopSessionTitle("s9", records), std::nullopt);
  EXPECT_EQ(claudeDesktopSessionTitle("", records), std::nullopt);
  QFile index(dir.filePath("index.jsonl"));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  // The last line for an id wins, so t1 ends as "Renamed". The broken line must be skipped without
  // ending the search, t1x must not match t1, and the empty name of t2 counts as none.
  index.write(R"({"id":"t1","thread_name":"First name"})"
              "\n{broken t1\n"
              R"({"id":"t1x","thread_name":"Other"})"
              "\n"
              R"({"id":"t1","thread_name":"Renamed"})"
              "\n"
              R"({"id":"t2","thread_name":""})"
              "\n");
  index.close();
  EXPECT_EQ(codexThreadName("t1", index.fileName()), QString("Renamed"));
  EXPECT_EQ(codexThreadName("t2", index.fileName()), std::nullopt);
  EXPECT_EQ(codexThreadName("t1", dir.filePath("missing")), std::nullopt);
}

TEST_F(DesktopAutomation, TheActionIsPressedInTheSessionsConversation) {
  FakeClaude claude({"Parser split", "Docs"}, "Parser split");
  FakeClock clock;
  const AgentDesktop desktop = clock.desktop(records, claude.app);
  EXPECT_EQ(chooseSuggestedAction(AgentDesktopApp::claude, "Commit", "s1", desktop), AgentDesktopSend::sent);
  EXPECT_EQ(claude.pressed, QStringList{"Commit"});
  EXPECT_TRUE(claude.selections.isEmpty());  // it showed already
}

TEST_F(DesktopAutomation, AnotherConversationIsSwitchedToAndBack) {
  FakeClaude claude({"Parser split", "Docs"}, "Docs");
  FakeClock clock;
  const AgentDesktop desktop = clock.desktop(records, claude.app);
  EXPECT_EQ(chooseSuggestedAction(AgentDesktopApp::claude, "Run the tests", "s1", desktop), AgentDesktopSend::sent);
  EXPECT_EQ(claude.pressed, QStringList{"Run the tests"});
  // The first entry is the switch to the session's conversation, the second the return to the one
  // the user was looking at.
  EXPECT_EQ(claude.selections, (QStringList{"Parser split", "Docs"}));
  // A label that matches nothing: failed after two seconds, and back again.
  claude.selections.clear();
  // The successful press above emptied the labels, so one is put back. It differs from the one
  // asked for next, so the search has something to reject.
  claude.labels = {"Run the tests"};
  claude.rebuild();
  const double start = clock.t;
  EXPECT_EQ(chooseSuggestedAction(AgentDesktopApp::claude, "Deploy", "s1", desktop), AgentDesktopSend::failed);
  // These are fake seconds, and the difference is taken because the clock already ran during the
  // first call.
  EXPECT_GE(clock.t - start, 2.0);
  EXPECT_EQ(claude.selections, (QStringList{"Parser split", "Docs"}));
  // A press the app refuses, or a choice it never takes: failed, and back.
  claude.selections.clear();
  claude.pressWorks = false;
  EXPECT_EQ(chooseSuggestedAction(AgentDesktopApp::claude, "Run the tests", "s1", desktop), AgentDesktopSend::failed);
  // Only the last switch is checked: whatever happened in between, Docs must be showing again
  // after a failure.
  EXPECT_EQ(claude.selections.back(), "Docs");
  claude.pressWorks = true;
  // The press itself now succeeds but the suggestions stay, so success has to be judged by the
  // app's reaction and not by what the press returned.
  claude.choiceTaken = false;
  EXPECT_EQ(chooseSuggestedAction(AgentDesktopApp::claude, "Run the tests", "s1", desktop), AgentDesktopSend::failed);
}

TEST_F(DesktopAutomation, LateSuggestionsAreWaitedFor) {
  FakeClaude claude({"Parser split"}, "Parser split");
  claude.suggestionsShown = false;
  claude.rebuild();
  FakeClock clock;
  // Shows the suggestions at the first sleep that ends after 0.5 seconds. The flag keeps the
  // rebuild to that one time, so later sleeps don't swap the tree again.
  clock.onSleep = [&](double t) {
    if (t > 0.5 && !claude.suggestionsShown) {
      claude.suggestionsShown = true;
      claude.rebuild();
    }
  };
  EXPECT_EQ(chooseSuggestedAction(AgentDesktopApp::claude, "Commit", "s1", clock.desktop(records, claude.app)),
            AgentDesktopSend::sent);
  EXPECT_EQ(claude.pressed, QStringList{"Commit"});
}

TEST_F(DesktopAutomation, NotListedNotRunningNoPermission) {
  FakeClaude claude({"Parser split"}, "Parser split");
  FakeClock clock;
  // s2 has a record titled "Docs", but this sidebar lists only "Parser split", which separates a
  // title that can't be found from one that isn't on offer.
  AgentDesktop desktop = clock.desktop(records, claude.app);
  EXPECT_EQ(chooseSuggestedAction(AgentDesktopApp::claude, "Commit", "unknown", desktop), AgentDesktopSend::notListed);
  // Listed in the records but not in the sidebar: not listed, nothing pressed.
  EXPECT_EQ(chooseSuggestedAction(AgentDesktopApp::claude, "Commit", "s2", desktop), AgentDesktopSend::notListed);
  EXPECT_TRUE(claude.pressed.isEmpty());
  // Conversation and label would match, so the missing permission alone decides the answer.
  desktop.trusted = [] { return false; };
  EXPECT_EQ(chooseSuggestedAction(AgentDesktopApp::claude, "Commit", "s1", desktop), AgentDesktopSend::noPermission);
  // This desktop: no app runs.
  AgentDesktop here = systemAgentDesktop(dir.path());
  // The records are set so that the title of s1 can be found, and the answer is then about the app
  // and not about the session.
  here.claudeRecords = records;
  EXPECT_EQ(chooseSuggestedAction(AgentDesktopApp::claude, "Commit", "s1", here), AgentDesktopSend::notRunning);
  EXPECT_EQ(desktopSendNote(AgentDesktopApp::claude, AgentDesktopSend::notRunning),
            QString("Claude Desktop isn't running; open it and try again"));
}

// The Claude window of FakeClaude with its prompt field (which takes text
// unless told not to) and, while it works, a Stop button.
TEST_F(DesktopAutomation, SendTypesIntoTheFieldAndStopPressesStop) {
  FakeClaude claude({"Parser split", "Docs"}, "Docs");
  bool accepts = true, clears = true;
  QString typed;
  // Only this element can take text, so it overrides setAttribute and hands the call to a function
  // the test can steer.
  struct Setter : FakeElement {
    std::function<bool(const QString&, const QString&)> set;
    bool setAttribute(const QString& name, const QString& value) override { return set(name, value); }
  };
  auto prompt = std::make_shared<Setter>();
  prompt->attributes = {{"AXRole", "AXTextArea"}, {"AXDescription", "Prompt"}, {"AXValue", ""}};
  // The field isn't made with add(), so its parent is set by hand. It hangs on the window and not
  // on the web area, so a rebuild during a switch doesn't remove it.
  prompt->up = claude.window;
  // Reports success even when accepts is false and the value stays as it was, so a refusal shows
  // only when the field is read back. The raw pointer keeps the element from owning itself through
  // its own function.
  prompt->set = [&, raw = prompt.get()](const QString& name, const QString& value) {
    if (name == "AXValue" && accepts) raw->attributes["AXValue"] = value;
    return true;
  };
  claude.window->kids.insert(claude.window->kids.begin(), prompt);
  FakeClock clock;
  AgentDesktop desktop = clock.desktop(records, claude.app);
  int returns = 0;
  // Stands for the app's reaction to Return: it notes what the field held at that moment and, if
  // clears is set, empties it as a sent message would.
  desktop.pressReturn = [&](const AgentAXRef&) {
    ++returns;
    typed = prompt->attributes["AXValue"];
    if (clears) prompt->attributes["AXValue"] = "";
  };
  EXPECT_EQ(desktopSend(AgentDesktopApp::claude, "- fix the lexer", "s1", desktop), AgentDesktopSend::sent);
  EXPECT_EQ(typed, "- fix the lexer");
  EXPECT_EQ(claude.selections, (QStringList{"Parser split", "Docs"}));  // back to what showed
  // An unsent draft in the field is left alone.
  prompt->attributes["AXValue"] = "half typed";
  EXPECT_EQ(desktopSend(AgentDesktopApp::claude, "new", "s1", desktop), AgentDesktopSend::draft);
  EXPECT_EQ(prompt->attributes["AXValue"], "half typed");
  // The placeholder counts as empty; a field that keeps the text: failed, cleared.
  prompt->attributes["AXValue"] = "Prompt";
  clears = false;
  EXPECT_EQ(desktopSend(AgentDesktopApp::claude, "again", "s1", desktop), AgentDesktopSend::failed);
  EXPECT_EQ(prompt->attributes["AXValue"], "");
  // One Return for the first message and one for "again"; the attempt that met the draft pressed
  // none.
  EXPECT_EQ(returns, 2);
  // A field that refuses the text: failed before Return.
  accepts = false;
  EXPECT_EQ(desktopSend(AgentDesktopApp::claude, "again", "s1", desktop), AgentDesktopSend::failed);
  EXPECT_EQ(returns, 2);

  // Stop: the conversation's Stop button, or failed without one.
  EXPECT_EQ(desktopStop(AgentDesktopApp::claude, "s1", desktop), AgentDesktopSend::failed);
  claude.selections.clear();
  claude.showing = "Parser split";
  claude.rebuild();
  bool stopped = false;
  // Added after rebuild(), as a later one would drop it together with the old web area. The
  // conversation already shows, so no switch is expected either.
  claude.area->add({{"AXRole", "AXButton"}, {"AXDescription", "Stop"}})->press = [&] { return stopped = true; };
  EXPECT_EQ(desktopStop(AgentDesktopApp::claude, "s1", desktop), AgentDesktopSend::sent);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(claude.selections.isEmpty());
}

TEST(DesktopElements, RecognisingTheAppsParts) {
  auto root = std::make_shared<FakeElement>();
  root->attributes = {{"AXRole", "AXWebArea"}, {"AXTitle", "Fix it - Claude Code"}};
  EXPECT_EQ(windowSessionTitle(*root, AgentDesktopApp::claude), QString("Fix it"));
  EXPECT_TRUE(isSessionWebAreaTitled(*root, AgentDesktopApp::claude, "Fix it"));
  // The " - Claude Code" ending is cut off only when the app is Claude; for Codex the whole title
  // is the conversation's.
  EXPECT_EQ(windowSessionTitle(*root, AgentDesktopApp::codex), QString("Fix it - Claude Code"));
  // A title that is just the app's name has no conversation in it, so the area doesn't count as a
  // session.
  root->attributes["AXTitle"] = "Claude";
  EXPECT_FALSE(isSessionWebArea(*root, AgentDesktopApp::claude));
  // The button is recognised by a translated label too, here the Chinese one.
  auto stop = root->add({{"AXRole", "AXButton"}, {"AXDescription", QString::fromUtf8("停止")}});
  EXPECT_TRUE(isStopButton(*stop));
  EXPECT_EQ(findElement(root, [](const AgentAXElement& e) { return isStopButton(e); }), stop);
  // The search goes at most 70 levels down.
  std::shared_ptr<FakeElement> deep = root;
  // With 75 nested groups below the root, the button lies 76 levels down, past the limit, so the
  // search must return null although the button exists.
  for (int i = 0; i < 75; ++i) deep = deep->add({{"AXRole", "AXGroup"}});
  deep->add({{"AXRole", "AXButton"}, {"AXTitle", "Deep"}});
  EXPECT_EQ(findButtonTitled(root, "Deep"), nullptr);
}

}  // namespace
}  // namespace zarp::native_island
