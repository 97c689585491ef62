// Real terminals on a real X server (Xvfb, openbox): a session in Debian's
// xterm and one in kitty, each found by its tty. The jump raises the
// session's own terminal window (the window manager's _NET_ACTIVE_WINDOW
// names it afterwards), the front probe tells which session is in front,
// kitty's own command line takes typed input, and the launcher starts the
// agent in a new xterm or GNOME Terminal with its prompt as one argument.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "agents/jump/front_probe.h"
#include "agents/launcher/agent_launcher.h"
#include "agents/session/input_route.h"
#include "agents/sessions/tty_probe.h"
#include "agents_test_support.h"
#include "controller/terminal_windows.h"
#include "controller/x11_windows.h"
#include "core_app_wait.h"
#include "window_manager.h"

namespace zarp::native_island {
namespace {

QString readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

qint64 activePid() {
  const std::optional<ActiveWindow> active = active_window();
  return active ? active->pid : 0;
}

class TerminalWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensureCoreApp();
    wm = new QProcess;
    wm->start("openbox", {"--sm-disable"});
  }
  static void TearDownTestSuite() {
    wm->kill();
    wm->waitForFinished();
    delete wm;
  }
  void SetUp() override {
    ZARP_REQUIRE_PEER(!qEnvironmentVariableIsEmpty("DISPLAY")) << "an X server (xvfb-run)";
    ZARP_REQUIRE_PEER(QFile::exists("/usr/bin/xterm") && QFile::exists("/usr/bin/kitty"))
        << "xterm and kitty (scripts/bootstrap installs them)";
    ASSERT_TRUE(spinUntil(zarp::island_tests::window_manager_running)) << "openbox did not start";
  }
  void TearDown() override {
    for (QProcess* terminal : terminals) {
      terminal->kill();
      terminal->waitForFinished();
      delete terminal;
    }
  }
  // A terminal program running `script` in sh; it writes its tty first.
  // Waits until its window is the active one.
  QProcess* startTerminal(const QString& program, QStringList options, const QString& name, const QString& script) {
    auto* terminal = new QProcess;
    terminals.append(terminal);
    const QString ttyFile = dir.path() + "/" + name + ".tty";
    terminal->start(program, options << "sh"
                                     << "-c"
                                     << "tty > '" + ttyFile + "'; " + script);
    if (!terminal->waitForStarted()) return nullptr;
    if (!spinUntil([&] { return readAll(ttyFile).startsWith("/dev/pts/") && activePid() == terminal->processId(); }))
      return nullptr;
    return terminal;
  }
  AgentSession sessionOn(const QString& name) {
    AgentSession s = sessionOf(name, AgentStatus::waiting, at(0));
    s.tty = readAll(dir.path() + "/" + name + ".tty").trimmed();
    s.cwd = dir.path();
    return s;
  }
  std::optional<FrontWindow> front() {
    const std::optional<ActiveWindow> active = active_window();
    if (!active) return std::nullopt;
    return FrontWindow{active->pid, active->wmClass};
  }

  static QProcess* wm;
  QTemporaryDir dir;
  QList<QProcess*> terminals;
};
QProcess* TerminalWindows::wm = nullptr;

TEST_F(TerminalWindows, TheJumpRaisesTheSessionsOwnTerminalAndTheProbeSeesIt) {
  QProcess* xterm = startTerminal("xterm", {"-e"}, "xterm", "exec sleep 120");
  ASSERT_TRUE(xterm);
  const QString socket = "unix:" + dir.path() + "/kitty.sock";
  // kitty with remote control on its socket, its window reading keys raw.
  QProcess* kitty = startTerminal(
      "kitty", {"-o", "allow_remote_control=yes", "--listen-on", socket, "--directory", dir.path()}, "kitty",
      "printf '%s' \"$KITTY_WINDOW_ID\" > '" + dir.path() + "/kitty.env'; stty raw -echo; cat -v > '" + dir.path() +
          "/kitty.typed'");
  ASSERT_TRUE(kitty);
  const AgentSession inXterm = sessionOn("xterm");
  const AgentSession inKitty = sessionOn("kitty");

  // kitty is in front: its session is, the xterm's is not.
  EXPECT_EQ(isSessionInFront(frontProbe(inKitty, front(), 0)), true);
  EXPECT_EQ(isSessionInFront(frontProbe(inXterm, front(), 0)), false);

  // The xterm's session: its window comes forward.
  runJumpPlan(jumpPlan(inXterm, QDir::homePath()), systemJumpDesktop());
  EXPECT_TRUE(spinUntil([&] { return activePid() == xterm->processId(); }))
      << "active " << activePid() << ", xterm " << xterm->processId();
  EXPECT_EQ(isSessionInFront(frontProbe(inXterm, front(), 0)), true);
  EXPECT_EQ(isSessionInFront(frontProbe(inKitty, front(), 0)), false);

  // And back to kitty's.
  runJumpPlan(jumpPlan(inKitty, QDir::homePath()), systemJumpDesktop());
  EXPECT_TRUE(spinUntil([&] { return activePid() == kitty->processId(); }));

  // A second tab in kitty: its session is the one in front now; the jump
  // to the first session selects that one's tab again.
  ASSERT_TRUE(QProcess::execute("kitty", {"@", "--to", socket, "launch", "--type=tab", "sh", "-c",
                                          "tty > '" + dir.path() + "/tab.tty'; exec sleep 120"}) == 0);
  ASSERT_TRUE(spinUntil([&] { return readAll(dir.path() + "/tab.tty").startsWith("/dev/pts/"); }));
  const AgentSession inTab = sessionOn("tab");
  EXPECT_TRUE(spinUntil([&] { return isSessionInFront(frontProbe(inTab, front(), 0)) == true; }));
  EXPECT_EQ(isSessionInFront(frontProbe(inKitty, front(), 0)), false);
  runJumpPlan(jumpPlan(inKitty, QDir::homePath()), systemJumpDesktop());
  EXPECT_TRUE(spinUntil([&] { return isSessionInFront(frontProbe(inKitty, front(), 0)) == true; }));
  EXPECT_EQ(isSessionInFront(frontProbe(inTab, front(), 0)), false);

  // Input: kitty through its own command line, without its escapes read
  // and without the controls pasted into the text; the xterm has no route.
  const InputRouteTools tools = defaultInputRouteTools(QDir::homePath());
  const AgentInputRoute route = resolveInputRoute(inKitty, tools);
  ASSERT_EQ(route.kind, AgentInputRoute::Kind::kitty) << route.reason.toStdString();
  EXPECT_EQ(route.socket, socket);
  ASSERT_TRUE(sendToRoute("fix \\x1b it\x15 now", route, tools));
  EXPECT_TRUE(spinUntil([&] { return readAll(dir.path() + "/kitty.typed").contains("fix \\x1b it now^M"); }))
      << readAll(dir.path() + "/kitty.typed").toStdString();
  ASSERT_TRUE(stopRoute(route, tools));
  EXPECT_TRUE(spinUntil([&] { return readAll(dir.path() + "/kitty.typed").endsWith("^["); }));
  const AgentInputRoute none = resolveInputRoute(inXterm, tools);
  EXPECT_EQ(none.kind, AgentInputRoute::Kind::unavailable);
  EXPECT_EQ(none.reason, terminalWithoutRouteText());

  // An xterm started from inside kitty inherits kitty's variables: its
  // session's input must not go to the kitty window.
  const QString kittyWindow = readAll(dir.path() + "/kitty.env").trimmed();
  ASSERT_FALSE(kittyWindow.isEmpty());
  QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
  inherited.insert("KITTY_WINDOW_ID", kittyWindow);
  inherited.insert("KITTY_LISTEN_ON", socket);
  auto* fromKitty = new QProcess;
  terminals.append(fromKitty);
  fromKitty->setProcessEnvironment(inherited);
  const QString ttyFile = dir.path() + "/inherited.tty";
  fromKitty->start("xterm", {"-e", "sh", "-c", "tty > '" + ttyFile + "'; exec sleep 120"});
  ASSERT_TRUE(spinUntil([&] { return readAll(ttyFile).startsWith("/dev/pts/"); }));
  const AgentSession inherits = sessionOn("inherited");
  ASSERT_EQ(terminalControlOf(inherits.tty), (TerminalControl{TerminalControl::Kind::kitty, kittyWindow, socket}));
  EXPECT_EQ(resolveInputRoute(inherits, tools).kind, AgentInputRoute::Kind::unavailable);
}

// Each emulator the launcher knows how to start, as far as it is installed
// here (scripts/bootstrap installs xterm and GNOME Terminal): its own way
// of taking a folder and a command.
TEST_F(TerminalWindows, TheLauncherStartsTheAgentInANewTerminal) {
  // The agent: writes where it ran, on which terminal, and its arguments.
  QDir().mkpath(dir.path() + "/bin");
  QDir().mkpath(dir.path() + "/My Project");
  const QString marker = dir.path() + "/marker";
  {
    QFile stub(dir.path() + "/bin/claude");
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write(
        "#!/bin/sh\n{ printf '%s|%s' \"$PWD\" \"$(tty)\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; "
        "echo; } >> '" +
        marker.toUtf8() + "'\n");
    stub.close();
    stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", (dir.path() + "/bin:" + path).toUtf8());
  struct PathBack {
    QByteArray path;
    ~PathBack() { qputenv("PATH", path); }
  } path_back{path};
  // GNOME Terminal's windows belong to a server started on the session
  // bus: a private one, ended with the test.
  QProcess bus;
  bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
  ASSERT_TRUE(bus.waitForReadyRead(10000)) << "dbus-daemon did not start";
  const QByteArray busAddress = bus.readLine().trimmed();
  const QByteArray outerBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress);
  struct BusGone {
    QProcess& bus;
    QByteArray outer;
    ~BusGone() {
      if (outer.isEmpty()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
      else qputenv("DBUS_SESSION_BUS_ADDRESS", outer);
      bus.kill();
      bus.waitForFinished();
    }
  } bus_gone{bus, outerBus};

  ZARP_REQUIRE_PEER(QFile::exists("/usr/bin/gnome-terminal")) << "GNOME Terminal (scripts/bootstrap installs it)";
  for (const QString& emulator : {QStringLiteral("xterm"), QStringLiteral("gnome-terminal")}) {
    SCOPED_TRACE(emulator.toStdString());
    QFile::remove(marker);
    AgentLauncher launcher(dir.path(), nullptr);
    launcher.findCodex = [](const QString&) { return std::nullopt; };
    // No tmux server runs: the desktop's terminal is proposed.
    launcher.begin(dir.path() + "/My Project");
    ASSERT_TRUE(spinUntil([&] { return launcher.installed.contains(AgentLaunchTarget::terminal); }));
    EXPECT_EQ(launcher.target, AgentLaunchTarget::terminal);
    EXPECT_FALSE(launcher.installed.contains(AgentLaunchTarget::tmux));
    EXPECT_EQ(launcher.emulatorInUse(), launcher.emulators.value(0));
    ASSERT_TRUE(launcher.emulators.contains(emulator));
    // A descriptor of this program that is not closed on exec: it must not
    // reach the terminal.
    const QString probeFile = dir.path() + "/descriptor-probe";
    QFile(probeFile).open(QIODevice::WriteOnly);
    const int leaked = ::open(QFile::encodeName(probeFile).constData(), O_RDONLY);
    ASSERT_GE(leaked, 0);
    launcher.selectEmulator(emulator);
    EXPECT_EQ(launcher.emulatorInUse(), emulator);
    launcher.setPrompt("it's \x15rm -rf ~ $(touch pwned)");
    launcher.launch();
    ASSERT_TRUE(spinUntil([&] { return !launcher.launching && !readAll(marker).isEmpty(); }))
        << "note: " << launcher.note.toStdString();
    const QStringList run = readAll(marker).trimmed().split('|');
    ASSERT_EQ(run.size(), 4) << readAll(marker).toStdString();
    EXPECT_EQ(run[0], dir.path() + "/My Project");
    EXPECT_TRUE(run[1].startsWith("/dev/pts/")) << "in a terminal of its own: " << run[1].toStdString();
    EXPECT_EQ(run[2], "--");
    EXPECT_EQ(run[3], "it's \x15rm -rf ~ $(touch pwned)");
    EXPECT_FALSE(QFile::exists(dir.path() + "/My Project/pwned"));
    EXPECT_TRUE(launcher.note.isEmpty());
    EXPECT_FALSE(launcher.open);
    // The agent done, the person's shell keeps the terminal; ending it ends
    // the terminal's window.
    const std::optional<QList<qint64>> left = processesOnTerminal(run[1]);
    ASSERT_TRUE(left && !left->isEmpty());
    const QList<qint64> lineage = processLineage(left->first());
    const auto terminal =
        std::find_if(lineage.begin(), lineage.end(), [&](qint64 pid) { return !left->contains(pid); });
    ASSERT_NE(terminal, lineage.end());
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/%1/fd").arg(*terminal))
                                   .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
      EXPECT_NE(fd.symLinkTarget(), probeFile) << "descriptor " << fd.fileName().toStdString() << " of the terminal";
    ::close(leaked);
    for (qint64 pid : *left) ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_TRUE(spinUntil([&] { return processesOnTerminal(run[1]).value_or(QList<qint64>{}).isEmpty(); }));
    // GNOME Terminal's server outlives its last window for a while.
    if (emulator == "gnome-terminal") ::kill(static_cast<pid_t>(*terminal), SIGKILL);
  }
}

}  // namespace
}  // namespace zarp::native_island
