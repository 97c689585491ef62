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
  // The session falls through to its own terminal once tmux has no pane.
  EXPECT_EQ(resolveInputRoute(session, tools).kind, AgentInputRoute::Kind::iterm);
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
  EXPECT_EQ(route([](AgentSession& s) {
              s.terminal = "Apple_Terminal";
              s.tty = "/dev/ttys001";
            }),
            routeOf(AgentInputRoute::Kind::terminal, "/dev/ttys001"));
  const AgentInputRoute terminal = route([](AgentSession& s) {
    s.terminal = "Apple_Terminal";
    s.tty = "/dev/ttys001";
  });
  EXPECT_FALSE(terminal.canStop());
  EXPECT_FALSE(stopRoute(terminal, tools));
  // The script routes answer "unavailable" here: nothing is delivered.
  EXPECT_FALSE(sendToRoute("hi", terminal, tools));
  const AgentInputRoute ghostty = route([](AgentSession& s) { s.terminal = "ghostty"; });
  EXPECT_EQ(ghostty.kind, AgentInputRoute::Kind::ghostty);
  EXPECT_FALSE(sendToRoute("hi", ghostty, tools));
  EXPECT_EQ(route([](AgentSession& s) { s.terminal = "xterm"; }).reason,
            "This terminal doesn't accept input from the island yet; click the session above to reply there");
  // A script runner that answers shows the scripts' arguments.
  QStringList seen;
  tools.runScript = [&](const QString& script, const QStringList& args, int) -> std::optional<QString> {
    seen.append(script.contains("delay 0.3\n") ? "ghostty-send" : args.join("|"));
    return script.contains("first terminal whose working directory") ? std::optional<QString>("T1") : QString("ok");
  };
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

TEST(InputRoutes, MessagesWithImages) {
  EXPECT_EQ(composeMessage("  fix it \n", {}), "fix it");
  EXPECT_EQ(composeMessage("look", {QUrl::fromLocalFile("/run/p/a.png"), QUrl::fromLocalFile("/run/p/b.png")}),
            "look\n\n/run/p/a.png\n/run/p/b.png");
  EXPECT_EQ(composeMessage(" ", {QUrl::fromLocalFile("/run/p/a.png")}), "/run/p/a.png");
}

}  // namespace
}  // namespace zarp::native_island
