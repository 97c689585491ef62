// The launcher: the quoting that every command goes through (checked by
// running it in /bin/sh), the steps of each target, the folders and target
// it proposes, and launches into a real tmux server (its own TMUX_TMPDIR)
// where a stub agent writes where it ran and what it was asked.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "agents/launcher/agent_launcher.h"
#include "agents_test_support.h"
#include "core_app_wait.h"
#include "model/settings_store.h"
#include "zarp/base/child_process.h"

namespace zarp::native_island {
namespace {

// What /bin/sh makes of `printf '%s' <quoted>`.
std::string throughShell(const QString& quoted) {
  ChildSpec spec;
  spec.program = "/bin/sh";
  // The quoted text is pasted into the script as it stands, so /bin/sh parses it just as it would
  // in a real command. The format '%s' prints one word unchanged and adds no newline, which lets
  // the callers compare the output byte for byte.
  spec.args = {"-c", "printf '%s' " + quoted.toStdString()};
  spec.input_from_null = true;
  auto child = ChildProcess::start(spec);
  // Neither marker equals a sample text, so a shell that cannot start or finish fails the
  // comparison instead of passing it.
  if (!child.ok()) return "<no shell>";
  auto out = child->finish({std::chrono::steady_clock::now() + std::chrono::seconds(10)});
  return out.ok() ? out->out : "<failed>";
}

TEST(LaunchQuoting, RoundTripsThroughTheShell) {
  // Each text holds something a shell or printf would change: quotes that end the quoting early,
  // $HOME and backticks that expand, a percent sign that starts a format, a backslash at the end.
  // The emoji text repeats the quote, %s and backslash because text beyond ASCII takes another
  // route through printfQuoted. The last one, empty, must still arrive as a word of its own.
  const std::vector<QString> texts = {
      "plain", "it's", "'", "a b\tc", "$HOME `id` \"q\" \\n", "100% - done", "中文提示", "emoji 🚀 and it's %s -x \\",
      ""};
  for (const QString& text : texts) {
    EXPECT_EQ(throughShell(singleQuoted(text)), text.toStdString()) << text.toStdString();
    EXPECT_EQ(throughShell(printfQuoted(text)), text.toStdString()) << text.toStdString();
  }
  EXPECT_EQ(printfQuoted("plain"), "'plain'");
  // Beyond ASCII the text is written as octal escapes of its UTF-8 bytes, which printf turns back
  // inside a command substitution. 中 is E4 B8 AD, and E4 is 344 in octal.
  EXPECT_TRUE(printfQuoted("中").startsWith("\"$(printf '\\344"));
  // Nothing can be escaped inside single quotes, so a quote in the text becomes '\'': close the
  // quoting, add an escaped quote, open it again.
  EXPECT_EQ(singleQuoted("/tmp/it's"), "'/tmp/it'\\''s'");
}

TEST(LaunchSteps, EachTarget) {
  EXPECT_EQ(agentCommand("claude", "", false), "claude");
  // A source that is not known falls back to claude, and a prompt of blanks counts as none, so no
  // empty argument follows the command.
  EXPECT_EQ(agentCommand("gemini", "  ", false), "claude");
  // The line break becomes a space and the ends are trimmed, which keeps the command on one line.
  EXPECT_EQ(agentCommand("codex", "line one\nline two ", false), "codex 'line one line two'");

  // This one request is changed step by step below, so each check depends on the assignments
  // before it. Its last field is empty here, which gives the terminal target a script step; with
  // "xterm" there, the same target gives an emulator step.
  AgentLaunchRequest r{"claude", "/Users/u/My Project", "", AgentLaunchTarget::terminal, "", ""};
  auto step = makeStep(r);
  ASSERT_TRUE(step);
  EXPECT_EQ(std::get<LaunchScriptStep>(*step).args, QStringList({"cd '/Users/u/My Project' && claude"}));
  // The byte count pins the script's text, so any edit to the script needs a new number here. The
  // command is not part of that text: it travels in args.
  EXPECT_EQ(std::get<LaunchScriptStep>(*step).source.toUtf8().size(), 145);
  r.target = AgentLaunchTarget::iterm;
  EXPECT_EQ(std::get<LaunchScriptStep>(*makeStep(r)).source.toUtf8().size(), 373);
  // Ghostty takes the folder as an argument of its own, so its command has no cd in front. The
  // Chinese prompt puts that command in the printf form.
  r.target = AgentLaunchTarget::ghostty;
  r.prompt = "修复 it";
  const auto ghostty = std::get<LaunchScriptStep>(*makeStep(r));
  EXPECT_EQ(ghostty.source.toUtf8().size(), 529);
  EXPECT_EQ(ghostty.args[0], "/Users/u/My Project");
  EXPECT_TRUE(ghostty.args[1].startsWith("claude \"$(printf '"));

  // In the URL the prompt keeps its line break as %0A, unlike in a shell command, and + becomes
  // %2B because a bare plus may be read as a space. The slashes of the folder stay. A blank prompt
  // leaves out the q parameter altogether.
  r.target = AgentLaunchTarget::claudeDesktop;
  r.prompt = "a+b\nnext";
  EXPECT_EQ(std::get<LaunchUrlStep>(*makeStep(r)).url, "claude://code/new?folder=/Users/u/My%20Project&q=a%2Bb%0Anext");
  r.prompt = "   ";
  EXPECT_EQ(std::get<LaunchUrlStep>(*makeStep(r)).url, "claude://code/new?folder=/Users/u/My%20Project");
  r.source = "codex";
  // The Claude desktop target has no step for codex, so the caller gets nothing to run.
  EXPECT_EQ(makeStep(r), std::nullopt);
  r.target = AgentLaunchTarget::tmux;
  EXPECT_EQ(makeStep(r), (std::optional<AgentLaunchStep>(LaunchTmuxStep{"/Users/u/My Project", {"codex"}, ""})));
  // The desktop's terminal emulator runs the agent's own argument vector.
  r = {"claude", "/w/p", "fix it", AgentLaunchTarget::terminal, "", "xterm"};
  EXPECT_EQ(makeStep(r),
            (std::optional<AgentLaunchStep>(LaunchEmulatorStep{"/w/p", "xterm", {"claude", "--", "fix it"}})));

  // Session variables of the agents go, while the two that name their configuration folders stay.
  // CODEXY survives because the match needs more than the bare letters CODEX.
  EXPECT_EQ(filteredEnvironment({"CLAUDECODE=1", "CLAUDE_CONFIG_DIR=/c", "CODEX_HOME=/h", "CODEX_SANDBOX=x",
                                 "ZARP_ISLAND_X=1", "PATH=/bin", "CODEXY=1"}),
            QStringList({"CLAUDE_CONFIG_DIR=/c", "CODEX_HOME=/h", "PATH=/bin", "CODEXY=1"}));
  // A new terminal window does not inherit the name of the terminal this
  // program was started from.
  EXPECT_EQ(emulatorEnvironment({"TERM_PROGRAM=kitty", "KITTY_WINDOW_ID=3", "KITTY_LISTEN_ON=unix:/k", "TMUX=/t,1,0",
                                 "TMUX_PANE=%1", "WEZTERM_PANE=2", "CLAUDECODE=1", "PATH=/bin", "LANG=C.UTF-8"}),
            QStringList({"PATH=/bin", "LANG=C.UTF-8"}));
  // The AppleScript targets have no runner here: they fail, nothing runs.
  EXPECT_FALSE(executeStep(ghostty, LaunchDesktop{}));
}

// The prompt is one argument: nothing in it is read as an option, a
// sub-command, a shell word or a key.
TEST(LaunchSteps, ThePromptIsOneArgumentOfTheAgent) {
  // The "--" ends the agent's options, so a prompt that starts with a dash stays text. A lone word
  // such as "update" also gets a trailing space, so that it no longer equals a sub-command's name.
  // Control characters and shell syntax pass unchanged, since no shell or line editor reads an
  // argument vector.
  struct Case {
    const char* source;
    QString prompt;
    QStringList arguments;
  } cases[] = {
      {"claude", "", {"claude"}},
      {"codex", " \t ", {"codex"}},
      {"claude", "fix the tests", {"claude", "--", "fix the tests"}},
      {"claude", "-p --dangerously-skip-permissions", {"claude", "--", "-p --dangerously-skip-permissions"}},
      {"claude", "update", {"claude", "--", "update "}},
      {"codex", "two\nlines", {"codex", "--", "two lines"}},
      {"claude", "a\x15rm -rf ~ $(touch x) `id`", {"claude", "--", "a\x15rm -rf ~ $(touch x) `id`"}},
  };
  for (const Case& c : cases) EXPECT_EQ(agentArguments(c.source, c.prompt), c.arguments) << c.prompt.toStdString();

  const QStringList command{"claude", "--", "go"};
  // For xterm and x-terminal-emulator the folder does not appear in the arguments; the other
  // emulators here get it through an option of their own.
  EXPECT_EQ(emulatorArguments("xterm", "/w/p", command), QStringList({"-e", "claude", "--", "go"}));
  EXPECT_EQ(emulatorArguments("x-terminal-emulator", "/w/p", command), QStringList({"-e", "claude", "--", "go"}));
  // There are two separators: the first ends the options of gnome-terminal, the second those of
  // claude.
  EXPECT_EQ(emulatorArguments("gnome-terminal", "/w/p", command),
            QStringList({"--working-directory=/w/p", "--", "claude", "--", "go"}));
  EXPECT_EQ(emulatorArguments("konsole", "/w/p", command),
            QStringList({"--workdir", "/w/p", "-e", "claude", "--", "go"}));
  EXPECT_EQ(emulatorArguments("kitty", "/w/p", command), QStringList({"--directory", "/w/p", "claude", "--", "go"}));
  EXPECT_EQ(emulatorArguments("ghostty", "/w/p", command),
            QStringList({"--working-directory=/w/p", "-e", "claude", "--", "go"}));
}

TEST(LaunchProposals, FoldersAndTarget) {
  auto session = [](QString id, QString cwd, double updated, QString terminal = {}) {
    AgentSession s = sessionOf(id, AgentStatus::idle, at(updated));
    s.cwd = cwd;
    s.terminal = terminal;
    return s;
  };
  AgentSession remote = session("r", "/srv/remote", 90);
  remote.host = "box";
  // The root folder, the remote session, both temporary folders and the program's own agent folder
  // are passed over, although all of them are newer than "a". What remains is "a", with its
  // worktree cut back to /work/app, then "f". The saved /work/lib is already there, so just
  // /work/old is added.
  const QList<AgentSession> sessions = {session("a", "/work/app/.claude/worktrees/fix-1", 50, "tmux"),
                                        session("b", "/", 80),
                                        remote,
                                        session("c", "/tmp/scratch", 70),
                                        session("d", "/private/var/folders/xy", 60),
                                        session("e", "/home/u/zarp-calendar-agent-r1", 100),
                                        session("f", "/work/lib", 40, "ghostty")};
  EXPECT_EQ(recentFolders(sessions, {"/work/lib", "/work/old"}, 8),
            QStringList({"/work/app", "/work/lib", "/work/old"}));
  // The limit counts the folders that are kept, not the sessions looked at.
  EXPECT_EQ(recentFolders(sessions, {"/work/lib", "/work/old"}, 1), QStringList({"/work/app"}));
  EXPECT_EQ(defaultTarget(sessions, {AgentLaunchTarget::tmux}), AgentLaunchTarget::tmux);
  EXPECT_EQ(defaultTarget({}, {AgentLaunchTarget::claudeDesktop, AgentLaunchTarget::ghostty, AgentLaunchTarget::iterm}),
            AgentLaunchTarget::ghostty);
  // The answer can be a target that is not in the list: Claude desktop is not proposed by default,
  // so terminal stands in.
  EXPECT_EQ(defaultTarget({}, {AgentLaunchTarget::claudeDesktop}), AgentLaunchTarget::terminal);
  // Nothing to go by: tmux while its server runs, else the desktop's
  // terminal; a session in a terminal other than tmux picks the terminal.
  EXPECT_EQ(defaultTarget({}, {AgentLaunchTarget::terminal, AgentLaunchTarget::tmux}), AgentLaunchTarget::tmux);
  EXPECT_EQ(defaultTarget({}, {AgentLaunchTarget::claudeDesktop, AgentLaunchTarget::terminal}),
            AgentLaunchTarget::terminal);
  // This session names no terminal, but its tty shows that it runs in one, which is enough to
  // outweigh tmux.
  AgentSession inXterm = session("x", "/work/x", 200);
  inXterm.tty = "/dev/pts/4";
  EXPECT_EQ(defaultTarget({inXterm}, {AgentLaunchTarget::terminal, AgentLaunchTarget::tmux}),
            AgentLaunchTarget::terminal);
  EXPECT_EQ(launchFailureText(AgentLaunchTarget::terminal, true, "xterm"),
            "Couldn't open xterm. Make sure it is installed and starts on this desktop");
  EXPECT_EQ(launchFailureText(AgentLaunchTarget::terminal, false, "xterm"),
            "没能打开 xterm：确认它已安装、能在这个桌面上启动");
}

// Runs the launcher against a tmux server and a stub claude inside one temporary folder. The
// variables are set in this process and inherited by its children; a tmux server copies its
// environment when it starts, so SetUp has to set them before startServer is called.
class TmuxLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureCoreApp();
    tmux = tmuxPath();
    ZARP_REQUIRE_PEER(tmux) << "tmux (scripts/bootstrap installs it)";
    QDir().mkpath(root.path() + "/bin");
    QDir().mkpath(root.path() + "/tmux");
    QDir().mkpath(root.path() + "/My Project");
    marker = root.path() + "/marker";
    QFile stub(root.path() + "/bin/claude");
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    // One line per run: the folder, then each argument between bars.
    stub.write(
        "#!/bin/sh\n{ printf '%s' \"$PWD\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; echo; } >> \"$MARKER\"\n");
    // The stub must be closed before it runs, so that its text is on disk, and it needs the
    // execute bit, or the PATH lookup would go past it to an installed claude.
    stub.close();
    stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("TMUX_TMPDIR", (root.path() + "/tmux").toUtf8());
    qputenv("MARKER", marker.toUtf8());
    savedPath = qgetenv("PATH");
    qputenv("PATH", (root.path() + "/bin:" + savedPath).toUtf8());
    // TMUX names the socket of the server the tests may have been started in, and tmux would
    // prefer it to TMUX_TMPDIR.
    qunsetenv("TMUX");
    // The server's windows run a plain shell, whatever the login shell's
    // start-up files do.
    savedShell = qgetenv("SHELL");
    qputenv("SHELL", "/bin/sh");
    store = std::make_unique<SettingsStore>(root.path() + "/settings.ini");
    launcher = std::make_unique<AgentLauncher>(root.path(), store.get());
    // Codex is never found, so the result does not depend on what this machine has installed.
    launcher->findCodex = [](const QString&) { return std::nullopt; };
  }
  void TearDown() override {
    if (!tmux) return;
    // This has to come before TMUX_TMPDIR is unset, or it would stop the user's own server. With
    // no server running the command just fails, and the result is ignored.
    runBounded(*tmux, {"kill-server"}, 5000);
    qputenv("PATH", savedPath);
    qputenv("SHELL", savedShell);
    qunsetenv("TMUX_TMPDIR");
  }
  bool startServer() {
    // Windows run a non-login /bin/sh, so the test's PATH (with the stub
    // agent) reaches them as it is.
    QFile conf(root.path() + "/tmux.conf");
    if (!conf.open(QIODevice::WriteOnly)) return false;
    conf.write("set -g default-command /bin/sh\n");
    conf.close();
    // With -f tmux reads this file instead of the user's configuration, and -d starts the session
    // without a terminal to attach to.
    return runBounded(*tmux, {"-f", conf.fileName(), "new-session", "-d", "-s", "main", "-x", "120", "-y", "40"}, 5000)
        .has_value();
  }
  QStringList markerLines() const {
    QFile in(marker);
    // Until the stub has run there is no file; that reads as no lines, so a test can poll this.
    if (!in.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  // Members are destroyed in reverse order: the launcher goes before the store whose pointer it
  // was given, and the folder is removed last.
  QTemporaryDir root;
  std::optional<QString> tmux;
  QString marker;
  QByteArray savedPath, savedShell;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<AgentLauncher> launcher;
};

TEST_F(TmuxLauncherTest, ANewWindowInTheFolderRunsTheAgentOnce) {
  ASSERT_TRUE(startServer());
  launcher->begin(root.path() + "/My Project");
  // The installed targets arrive some time after begin returns, so launching has to wait for them.
  ASSERT_TRUE(spinUntil([&] { return launcher->installed.contains(AgentLaunchTarget::tmux); }));
  EXPECT_EQ(launcher->target, AgentLaunchTarget::tmux);
  // A pasted prompt with an invisible Ctrl-U and a command substitution.
  launcher->setPrompt("it's 中文 & $HOME\x15 $(touch pwned)");
  launcher->launch();
  launcher->launch();  // pressed twice: one launch
  // Both conditions are needed: the launch can be over before the stub in the new window has
  // written its line.
  ASSERT_TRUE(spinUntil([&] { return !launcher->launching && !markerLines().isEmpty(); }))
      << "note: " << launcher->note.toStdString() << " launching " << launcher->launching << " marker "
      << markerLines().join("/").toStdString();
  // The condition never holds, so this just lets half a second pass. A second launch would append
  // its line in that time; without the wait it could go unnoticed.
  spinUntil([] { return false; }, 500);
  const QStringList lines = markerLines();
  ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
  EXPECT_EQ(lines[0], root.path() + "/My Project|--|it's 中文 & $HOME\x15 $(touch pwned)");
  // The window starts in the project folder, so a substitution that was carried out would leave
  // its file there.
  EXPECT_FALSE(QFile::exists(root.path() + "/My Project/pwned"));
  EXPECT_FALSE(launcher->open);
  EXPECT_EQ(launcher->launched, QStringList({root.path() + "/My Project"}));
  const auto record = parse_json(*store->read(kLaunchRecordKey)).value();
  EXPECT_EQ(record["target"], "tmux");
  EXPECT_EQ(record["source"], "claude");

  // The record is read back by the next launcher.
  AgentLauncher next(root.path(), store.get());
  // Constructing the launcher is enough to load the record; begin is not called on it.
  EXPECT_EQ(next.savedTarget, AgentLaunchTarget::tmux);
  EXPECT_EQ(next.launched, launcher->launched);
}

TEST_F(TmuxLauncherTest, WithoutAServerTheLaunchFailsWithItsNote) {
  // The replaced probe reports tmux although no server was started, which lets the launch get as
  // far as failing.
  launcher->probeInstalled = [] { return QList<AgentLaunchTarget>{AgentLaunchTarget::tmux}; };
  launcher->begin(root.path());
  ASSERT_TRUE(spinUntil([&] { return launcher->installed.contains(AgentLaunchTarget::tmux); }));
  launcher->setPrompt("keep me");
  launcher->launch();
  ASSERT_TRUE(spinUntil([&] { return !launcher->launching; }));
  EXPECT_EQ(launcher->note, "Couldn't open a tmux window. Make sure tmux is running");
  // After a failure the launcher stays open with its prompt, so the user can try again without
  // typing it anew. No record is written, so a target that failed is not remembered as the last
  // one used.
  EXPECT_TRUE(launcher->open);
  EXPECT_EQ(launcher->prompt, "keep me");
  EXPECT_FALSE(store->read(kLaunchRecordKey));
}

}  // namespace
}  // namespace zarp::native_island
