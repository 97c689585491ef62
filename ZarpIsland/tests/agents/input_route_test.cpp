// Input routes: which route a session gets (a real tmux server of the
// test's own for the pane lookup), the mode cycle over a scripted screen,
// the message with images, and the real tmux: a pane that shows its raw
// input receives a line that starts with "- ", Escape and Shift+Tab, and
// capture-pane shows them.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include "agents/session/input_route.h"
#include "agents_test_support.h"
#include "zarp/base/child_process.h"

namespace zarp::native_island {
namespace {

AgentInputRoute routeOf(AgentInputRoute::Kind kind, const QString& target) {
  AgentInputRoute route;
  route.kind = kind;
  route.target = target;
  return route;
}

// A tmux server of the test's own (TMUX_TMPDIR), one pane that prints its
// input raw: `stty raw -echo; cat -v`.
class TmuxPaneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tools.tmux = tmuxPath();
    ZARP_REQUIRE_PEER(tools.tmux) << "tmux (scripts/bootstrap installs it)";
    qputenv("TMUX_TMPDIR", dir.path().toUtf8());
    qunsetenv("TMUX");
    ASSERT_TRUE(runBounded(
        *tools.tmux, {"new-session", "-d", "-s", "agent", "-x", "100", "-y", "20", "sh -c 'stty raw -echo; cat -v'"},
        kTmuxTimeoutMs));
    const std::optional<QString> tty =
        runBounded(*tools.tmux, {"display-message", "-p", "-t", "agent", "#{pane_tty}"}, kTmuxTimeoutMs);
    ASSERT_TRUE(tty);
    session = sessionOf("s1", AgentStatus::ready, at(0));
    session.tty = tty->trimmed();
    session.terminal = "iTerm.app";  // tmux inside iTerm: tmux wins
    session.itermSession = "w0t0p0";
    QThread::msleep(300);
  }
  void TearDown() override {
    if (tools.tmux) runBounded(*tools.tmux, {"kill-server"}, kTmuxTimeoutMs);
  }
  QString screen() { return readRouteScreen(route, tools).value_or(QString()); }
  bool waitFor(const QString& piece) {
    QElapsedTimer timer;
    timer.start();
    while (!screen().contains(piece) && timer.elapsed() < 3000) QThread::msleep(50);
    return screen().contains(piece);
  }

  QTemporaryDir dir;
  InputRouteTools tools;
  AgentSession session;
  AgentInputRoute route;
};

TEST_F(TmuxPaneFixture, TextEscapeAndShiftTabReachThePane) {
  tools.keyDelayMs = 50;
  route = resolveInputRoute(session, tools);
  ASSERT_EQ(route.kind, AgentInputRoute::Kind::tmux) << route.reason.toStdString();
  EXPECT_TRUE(route.canStop());
  ASSERT_TRUE(sendToRoute("- fix x\r\n- then y", route, tools));
  // The carriage return is gone, the line feed goes as typed, then one Enter.
  EXPECT_TRUE(waitFor("- then y^M")) << screen().toStdString();
  EXPECT_TRUE(screen().startsWith("- fix x\n")) << screen().toStdString();
  EXPECT_FALSE(screen().contains("x^M"));
  // Controls pasted into a message act as no key: Ctrl-U, Escape sequences,
  // C1 controls and DEL arrive as nothing.
  ASSERT_TRUE(sendToRoute(QString::fromUtf8("ctl\x15u\x1b[31mred\xc2\x9b"
                                            "2J\x7f end"),
                          route, tools));
  EXPECT_TRUE(waitFor("ctlu[31mred2J end^M")) << screen().toStdString();
  EXPECT_FALSE(screen().contains("^U")) << screen().toStdString();
  ASSERT_TRUE(stopRoute(route, tools));
  EXPECT_TRUE(waitFor("^[")) << screen().toStdString();
  ASSERT_TRUE(pressShiftTab(route, tools));
  EXPECT_TRUE(waitFor("^[[Z")) << screen().toStdString();
}

TEST_F(TmuxPaneFixture, AGonePaneFailsQuietly) {
  route = resolveInputRoute(session, tools);
  ASSERT_EQ(route.kind, AgentInputRoute::Kind::tmux);
  runBounded(*tools.tmux, {"kill-server"}, kTmuxTimeoutMs);
  EXPECT_FALSE(sendToRoute("hello", route, tools));
  EXPECT_FALSE(stopRoute(route, tools));
  EXPECT_EQ(readRouteScreen(route, tools), std::nullopt);
  // Once tmux has no pane the session's own terminal takes no input here.
  EXPECT_EQ(resolveInputRoute(session, tools).kind, AgentInputRoute::Kind::unavailable);
}

TEST(InputRoutes, TheFirstMatchingRuleWins) {
  InputRouteTools tools;  // no tmux: no pane is found
  QTemporaryDir home;
  tools.home = home.path();
  auto route = [&](std::function<void(AgentSession&)> change) {
    AgentSession session = sessionOf("s", AgentStatus::ready, at(0));
    session.cwd = "/work/p";
    change(session);
    return resolveInputRoute(session, tools);
  };
  const AgentInputRoute remote = route([](AgentSession& s) {
    s.host = "build-box";
    s.terminal = "iTerm.app";
    s.itermSession = "x";
  });
  EXPECT_EQ(remote.kind, AgentInputRoute::Kind::unavailable);
  EXPECT_EQ(remote.reason, "Remote sessions (build-box) can only be answered on that machine for now");
  EXPECT_EQ(route([](AgentSession& s) {
              s.source = "codex";
              s.bundle = kCodexDesktopBundle;
              s.tty = "/dev/pts/9";
            }).kind,
            AgentInputRoute::Kind::desktop);
  // Without a script runner (this desktop) no terminal gets a route that
  // could only fail: each says where input does reach and offers the jump.
  const QString withoutRoute =
      "Input from the island reaches only sessions in tmux, kitty or WezTerm; click the session above to reply in "
      "its terminal";
  for (const char* terminal : {"Apple_Terminal", "iTerm.app", "ghostty", "xterm", ""}) {
    const AgentInputRoute none = route([&](AgentSession& s) {
      s.terminal = terminal;
      s.tty = "/dev/pts/999999";
      s.itermSession = "w0t0p0:X";
    });
    EXPECT_EQ(none.kind, AgentInputRoute::Kind::unavailable) << terminal;
    EXPECT_EQ(none.reason, withoutRoute) << terminal;
    EXPECT_FALSE(none.reason.contains("System Settings"));
  }
  EXPECT_EQ(terminalSendFailedText(), "Couldn't reach the terminal; click the session above to reply there");

  // With a runner (the scripts' own platform) the script routes come back,
  // and the scripts get their arguments.
  QStringList seen;
  tools.runScript = [&](const QString& script, const QStringList& args, int) -> std::optional<QString> {
    seen.append(script.contains("delay 0.3\n") ? "ghostty-send" : args.join("|"));
    return script.contains("first terminal whose working directory") ? std::optional<QString>("T1") : QString("ok");
  };
  const AgentInputRoute terminal = route([](AgentSession& s) {
    s.terminal = "Apple_Terminal";
    s.tty = "/dev/ttys001";
  });
  EXPECT_EQ(terminal, routeOf(AgentInputRoute::Kind::terminal, "/dev/ttys001"));
  EXPECT_FALSE(terminal.canStop());
  EXPECT_FALSE(stopRoute(terminal, tools));
  const AgentInputRoute ghostty = route([](AgentSession& s) { s.terminal = "ghostty"; });
  EXPECT_EQ(ghostty.kind, AgentInputRoute::Kind::ghostty);
  EXPECT_TRUE(sendToRoute("a\r\nb", terminal, tools));
  EXPECT_TRUE(sendToRoute("hi", ghostty, tools));
  EXPECT_EQ(seen, (QStringList{"/dev/ttys001|a\nb", "/work/p|", "ghostty-send"}));
}

TEST(InputRoutes, ModeCycleStopsAtTheTargetOrAfterAFullCycle) {
  const AgentInputRoute route = routeOf(AgentInputRoute::Kind::tmux, "%1");
  const QStringList cycle{"  ⏵⏵ accept edits on (shift+tab to cycle)", "  ⏸ plan mode on",
                          "? for shortcuts\nmanual mode on"};
  for (const auto& [target, expected] : std::vector<std::pair<QString, QStringList>>{
           {"plan", {"acceptEdits", "plan"}},
           {"acceptEdits", {"acceptEdits"}},
           {"bypassPermissions", {"acceptEdits", "plan", "default", "acceptEdits"}}}) {
    int shown = 0, presses = 0;
    const QStringList seen = cyclePermissionMode(
        target, route, 8, [&](const AgentInputRoute&) { return std::optional<QString>(cycle[shown % 3]); },
        [&](const AgentInputRoute&) {
          ++presses;
          ++shown;
          return true;
        },
        0);
    EXPECT_EQ(seen, expected) << target.toStdString();
    EXPECT_EQ(presses, expected.size() - 1);
  }
  int presses = 0;
  const QStringList capped = cyclePermissionMode(
      "auto", route, 2, [&](const AgentInputRoute&) { return std::optional<QString>("plan mode on"); },
      [&](const AgentInputRoute&) { return ++presses < 100; }, 0);
  EXPECT_EQ(capped, (QStringList{"plan", "plan"}));  // the same mode again: a full cycle
  EXPECT_EQ(cyclePermissionMode(
                "plan", route, 8, [](const AgentInputRoute&) { return std::optional<QString>("nothing"); },
                [](const AgentInputRoute&) { return true; }, 0),
            QStringList());
}

TEST(InputRoutes, OnlyTabsAndLineFeedsOfTheControlsCanBeTyped) {
  EXPECT_EQ(typableText(QString::fromUtf8("a\tb\nc\r\x01\x08\x0b\x0c\x15\x1b\x1f\x7f\xc2\x80\xc2\x9f d\xc2\xa0")),
            QString::fromUtf8("a\tb\nc d\xc2\xa0"));
  EXPECT_EQ(typableText("中文 ok"), "中文 ok");
}

TEST(InputRoutes, MessagesWithImages) {
  EXPECT_EQ(composeMessage("  fix it \n", {}), "fix it");
  EXPECT_EQ(composeMessage("look", {QUrl::fromLocalFile("/run/p/a.png"), QUrl::fromLocalFile("/run/p/b.png")}),
            "look\n\n/run/p/a.png\n/run/p/b.png");
  EXPECT_EQ(composeMessage(" ", {QUrl::fromLocalFile("/run/p/a.png")}), "/run/p/a.png");
}

}  // namespace
}  // namespace zarp::native_island
