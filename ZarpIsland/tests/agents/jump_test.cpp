// Jumps and the front probe: the plan for each kind of session, the steps
// that cannot run on Linux failing over to the next, and tmux for real (a
// server of its own under a private TMUX_TMPDIR, a client attached on a real
// pseudo-terminal): the session's pane is selected, the client's terminal is
// the window asked to come forward, and the probe tells the pane in front.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "agents/jump/front_probe.h"
#include "agents/jump/jump_plan.h"
#include "agents_test_support.h"
#include "pty_terminal.h"
#include "zarp/base/child_process.h"

namespace zarp::native_island {
namespace {

using Step = AgentJumpStep;
using K = AgentJumpStep::Kind;
using T = AgentTerminalTarget::Kind;

AgentSession session(QString source, QString terminal, QString bundle, QString tty, QString cwd = "/work/p") {
  AgentSession s = sessionOf("s-1", AgentStatus::working, at(0));
  s.source = std::move(source);
  s.terminal = std::move(terminal);
  s.bundle = std::move(bundle);
  s.tty = std::move(tty);
  s.cwd = std::move(cwd);
  return s;
}

TEST(JumpPlan, EachKindOfSession) {
  const Step activateNone{K::activate, {}, {}, {}};
  struct Case {
    const char* name;
    AgentSession session;
    QList<Step> plan;
  };
  AgentSession iterm = session("claude", "iTerm.app", "", "");
  iterm.itermSession = "w0t0p0:ABC";
  AgentSession remoteInTmux = session("claude", "tmux", "", "/dev/pts/7");
  remoteInTmux.host = "box";
  const QList<Case> cases{
      {"own assistant",
       session("claude", "tmux", "", "/dev/pts/3", "/tmp/zarp-calendar-agent-42"),
       {{K::zarpWindow, {}, {}, {}}}},
      {"Claude desktop",
       session("claude", "", "com.anthropic.claudefordesktop", ""),
       {{K::claudeDesktop, "s-1", {}, {}}, {K::activate, {}, {}, {"com.anthropic.claudefordesktop"}}}},
      {"Codex in iTerm",
       session("codex", "iTerm.app", "", "/dev/ttys004"),
       {{K::codexThread, "s-1", {}, {}},
        {K::terminal, {}, {T::iterm, "/dev/ttys004", "", ""}, {}},
        {K::activate, {}, {}, {"com.googlecode.iterm2"}}}},
      {"VS Code's terminal",
       session("claude", "vscode", "com.todesktop.230313mzl4w4u92", "/dev/pts/1"),
       {{K::terminal, {}, {T::window, "/dev/pts/1", "", ""}, {}},
        {K::activate, {}, {}, {"com.todesktop.230313mzl4w4u92", "com.microsoft.VSCode", "com.exafunction.windsurf"}}}},
      {"Terminal without a tty",
       session("claude", "Apple_Terminal", "", ""),
       {{K::activate, {}, {}, {"com.apple.Terminal"}}}},
      {"iTerm with only its session",
       iterm,
       {{K::terminal, {}, {T::iterm, "", "w0t0p0:ABC", ""}, {}}, {K::activate, {}, {}, {"com.googlecode.iterm2"}}}},
      {"Ghostty by its window",
       session("claude", "ghostty", "", "/dev/pts/5"),
       {{K::terminal, {}, {T::window, "/dev/pts/5", "", ""}, {}}, {K::activate, {}, {}, {"com.mitchellh.ghostty"}}}},
      {"Ghostty by folder without a tty",
       session("claude", "ghostty", "", ""),
       {{K::terminal, {}, {T::ghostty, "", "", "/work/p"}, {}}, {K::activate, {}, {}, {"com.mitchellh.ghostty"}}}},
      {"tmux",
       session("claude", "tmux", "", "/dev/pts/7"),
       {{K::terminal, {}, {T::tmux, "/dev/pts/7", "", ""}, {}}, activateNone}},
      {"tmux without a tty", session("claude", "tmux", "", ""), {activateNone}},
      {"any other terminal",
       session("claude", "", "", "/dev/pts/2"),
       {{K::terminal, {}, {T::window, "/dev/pts/2", "", ""}, {}}, activateNone}},
      {"a remote session's tty is not this machine's", remoteInTmux, {activateNone}},
      {"Open Design",
       session("claude", "", "", "", "/h/Library/Application Support/Open Design/namespaces/n1/runtime/x"),
       {{K::activate, {}, {}, {"io.open-design.desktop"}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(jumpPlan(c.session, "/h"), c.plan) << c.name;
}

TEST(JumpSteps, WhatLinuxCannotRunFailsOverToTheNextStep) {
  QTemporaryDir home;
  QStringList opened;
  JumpDesktop desktop;
  desktop.home = home.path();
  desktop.openURL = [&](const QString& url) {
    opened.append(url);
    return true;
  };
  QStringList scripts;
  desktop.runScript = [&](const QString& script, const QStringList&, int) -> std::optional<QString> {
    scripts.append(script);
    return unavailableScriptRunner()(script, {}, 0);
  };
  desktop.applicationRunning = [](const QString& bundle) { return bundle == "com.googlecode.iterm2"; };

  // A command-line Codex thread is no desktop thread: the iTerm step runs,
  // its script is unavailable, activation then finds iTerm.
  QDir(home.path()).mkpath(".codex/sessions/2026/01/02");
  {
    QFile rollout(home.path() + "/.codex/sessions/2026/01/02/rollout-2026-01-02T10-00-00-s-1.jsonl");
    ASSERT_TRUE(rollout.open(QIODevice::WriteOnly));
    rollout.write(R"({"type":"session_meta","payload":{"id":"s-1","originator" : "codex_exec"}})"
                  "\n");
  }
  const QList<Step> plan = jumpPlan(session("codex", "iTerm.app", "", "/dev/ttys004"), home.path());
  EXPECT_FALSE(runJumpStep(plan[0], desktop));
  EXPECT_FALSE(runJumpStep(plan[1], desktop));
  EXPECT_EQ(scripts.size(), 1);
  EXPECT_TRUE(runJumpStep(plan[2], desktop));
  EXPECT_TRUE(opened.isEmpty());

  // The Codex desktop's own thread opens by its URL.
  {
    QFile rollout(home.path() + "/.codex/sessions/2026/01/02/rollout-2026-01-02T11-00-00-t 2.jsonl");
    ASSERT_TRUE(rollout.open(QIODevice::WriteOnly));
    rollout.write(R"({"type":"session_meta","payload":{"id":"t 2","originator":"Codex Desktop"}})"
                  "\n");
  }
  EXPECT_TRUE(runJumpStep({K::codexThread, "t 2", {}, {}}, desktop));
  EXPECT_TRUE(runJumpStep({K::claudeDesktop, "a&b", {}, {}}, desktop));
  EXPECT_EQ(opened, (QStringList{"codex://threads/t%202", "claude://resume?session=a%26b"}));
  EXPECT_FALSE(isCodexDesktopThread("", home.path() + "/.codex/sessions"));
  EXPECT_FALSE(runJumpStep({K::zarpWindow, {}, {}, {}}, desktop));
}

// --- tmux, for real ---------------------------------------------------------------------

class RealTmux : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString tmux = "/usr/bin/tmux";
  void SetUp() override {
    ZARP_REQUIRE_PEER(QFile::exists(tmux)) << "tmux (scripts/bootstrap installs it)";
    qputenv("TMUX_TMPDIR", dir.path().toUtf8());
    qunsetenv("TMUX");
    ASSERT_TRUE(run({"new-session", "-d", "-s", "work", "-x", "100", "-y", "30", "-n", "one"}));
    ASSERT_TRUE(run({"new-window", "-t", "work", "-n", "two"}));
    ASSERT_TRUE(run({"split-window", "-t", "work:two"}));
    ASSERT_TRUE(run({"new-window", "-t", "work", "-n", "three"}));
  }
  void TearDown() override {
    if (QFile::exists(tmux)) run({"kill-server"});
    qunsetenv("TMUX_TMPDIR");
  }
  std::optional<QString> run(const QStringList& args) {
    ChildSpec spec;
    spec.program = tmux.toStdString();
    for (const QString& a : args) spec.args.push_back(a.toStdString());
    spec.input_from_null = true;
    auto child = ChildProcess::start(spec);
    if (!child.ok()) return std::nullopt;
    auto out = child->finish({std::chrono::steady_clock::now() + std::chrono::seconds(10)});
    if (!out.ok() || out->exit_code != 0) return std::nullopt;
    return QString::fromStdString(out->out).trimmed();
  }
  // The tty of the first pane of window "two" (not the current window).
  QString ttyOfWindowTwoTopPane() {
    return run({"display-message", "-p", "-t", "work:two.0", "#{pane_tty}"}).value_or("");
  }
  QString current() {
    return run({"display-message", "-p", "-t", "work", "#{window_name}.#{pane_index}"}).value_or("");
  }
};

TEST_F(RealTmux, TheSessionsPaneIsSelectedAndItsTerminalAskedForward) {
  // A client on a real terminal, as the user's terminal window would hold.
  Terminal client(tmux.toUtf8().constData(), {"attach-session", "-t", "work"});
  ASSERT_GT(client.child, 0);
  for (int i = 0; i < 1000 && run({"list-clients", "-F", "#{client_pid}"}).value_or("").isEmpty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(current(), "three.0");

  const QString tty = ttyOfWindowTwoTopPane();
  ASSERT_TRUE(tty.startsWith("/dev/pts/")) << tty.toStdString();
  const AgentSession agent = session("claude", "tmux", "", tty);

  // In front of the user is the client's own program (this test): the
  // session's pane is not the one shown yet.
  const AgentFrontProbe probe = frontProbe(agent, FrontWindow{::getpid(), "XTerm"}, 0);
  EXPECT_EQ(probe.kind, AgentFrontProbe::Kind::tmux);
  EXPECT_EQ(isSessionInFront(probe, tmux), false);

  QList<qint64> raised;
  JumpDesktop desktop;
  desktop.raiseWindowOf = [&](const QList<qint64>& pids) {
    raised = pids;
    return true;
  };
  const QList<Step> plan = jumpPlan(agent, dir.path());
  ASSERT_EQ(plan.size(), 2);
  EXPECT_TRUE(runJumpStep(plan[0], desktop));
  EXPECT_EQ(current(), "two.0");
  ASSERT_GE(raised.size(), 2);
  EXPECT_EQ(raised.first(), client.child) << "the client first, then its ancestors";
  EXPECT_TRUE(raised.contains(::getpid()));
  EXPECT_EQ(isSessionInFront(probe, tmux), true);

  // Another window in front: the tmux client does not run inside it.
  Terminal other("sleep", "30");
  waitForName(other.child, "sleep");
  EXPECT_EQ(isSessionInFront(frontProbe(agent, FrontWindow{other.child, "Other"}, 0), tmux), false);

  // A tty no pane has: undecided; the jump step fails.
  const AgentSession gone = session("claude", "tmux", "", "/dev/pts/999999");
  EXPECT_EQ(isSessionInFront(frontProbe(gone, FrontWindow{::getpid(), ""}, 0), tmux), std::nullopt);
  EXPECT_FALSE(runJumpStep(jumpPlan(gone, dir.path())[0], desktop));
}

TEST(FrontProbe, WindowsOwnSessionsAndOtherTerminals) {
  const FrontWindow self{::getpid(), "zarp-calendar"};
  const AgentSession own = session("claude", "tmux", "", "/dev/pts/3", "/tmp/zarp-calendar-agent-7");
  EXPECT_EQ(frontProbe(own, self, ::getpid()).kind, AgentFrontProbe::Kind::yes);
  EXPECT_EQ(frontProbe(own, FrontWindow{1234, "XTerm"}, ::getpid()).kind, AgentFrontProbe::Kind::no);
  EXPECT_EQ(frontProbe(own, std::nullopt, ::getpid()).kind, AgentFrontProbe::Kind::no);
  EXPECT_EQ(frontProbeForAlert(own, self, ::getpid(), true).kind, AgentFrontProbe::Kind::no);

  // A remote session, one with no terminal here, and a front window that
  // names no process: not in front, so the island may alert.
  AgentSession remote = session("claude", "tmux", "", "/dev/pts/3");
  remote.host = "box";
  EXPECT_EQ(isSessionInFront(frontProbe(remote, self, 0)), false);
  EXPECT_EQ(isSessionInFront(frontProbe(session("claude", "", "", ""), self, 0)), false);
  EXPECT_EQ(isSessionInFront(frontProbe(session("claude", "", "", "/dev/pts/3"), FrontWindow{0, "X"}, 0)), false);

  // An agent on a terminal whose program is the front window's (an
  // editor's built-in terminal): in front, nothing finer is known.
  Terminal agent("sleep", "30");
  waitForName(agent.child, "sleep");
  const AgentSession editor = session("claude", "vscode", "", agent.path);
  EXPECT_EQ(isSessionInFront(frontProbe(editor, self, 0)), true);
  Terminal other("sleep", "30");
  waitForName(other.child, "sleep");
  EXPECT_EQ(isSessionInFront(frontProbe(editor, FrontWindow{other.child, "Other"}, 0)), false);
}

}  // namespace
}  // namespace zarp::native_island
