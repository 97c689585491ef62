// Remote hosts without a remote: the host list, the label, the home folders
// a host may report (and which of them are refused), what one deployment run
// means, the deployment plan, and the install script run by a real shell and
// the real python3 on a temporary home, as a host's shell would run it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "agents/hooks/agent_hooks.h"
#include "agents/hooks/hook_script.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents/remote/remote_hosts.h"
#include "agents/remote/remote_install.h"
#include "agents/remote/ssh_hosts.h"
#include "agents_test_support.h"
#include "recording_island.h"
#include "zarp/base/json.h"

namespace zarp::native_island {
namespace {

// Checks remote hosts from the parsing of the host text up to a whole deployment, without a
// network. The first tests feed tables of inputs to single functions. The install tests run the
// generated script through runInstall and hand its status and output to deployOutcome, so the
// lines the script prints are checked against the code that reads them. The last test joins
// RemoteHosts to an AgentSessionsModel and turns the event loop until the statuses settle. Files
// are read back as empty bytes when they cannot be opened, so an absent file and an empty one look
// alike.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes missing parent folders first. ASSERT_TRUE leaves only this function, so after a failed
// open the calling test still goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The QFile closes and flushes when it goes out of scope, so a shell started after this call
  // sees the bytes.
  file.write(bytes);
}

// For files that must parse: the result is unwrapped with no check of its own.
Json jsonOf(const QString& path) { return parse_json(readAll(path).toStdString()).value(); }

// Commas, spaces, tabs and newlines separate entries, but a carriage return does not: "a\r\nb"
// holds the entry "a\r", which is dropped whole, and leaves "b". A repeated host keeps its first
// place, so "a, b\n-x c\tb" gives a, b, c.
TEST(SshHostList, SplitsDropsOptionsAndOddCharactersAndRepeats) {
  struct Case {
    const char* text;
    QStringList hosts;
  } cases[] = {
      {"a, b\n-x c\tb", {"a", "b", "c"}},
      {"", {}},
      {" ,\n\t", {}},
      {"me@build.example.org:22 build_2", {"me@build.example.org:22", "build_2"}},
      // An entry that could end the host label's quotes, run a command or be
      // read as an option is dropped whole, not cleaned.
      {"ok 'q;rm -rf' a/b $(x) -oProxyCommand=x", {"ok"}},
      {"-", {}},
      {"ünï", {"ünï"}},
      {"a\r\nb", {"b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSSHHosts(c.text), c.hosts) << c.text;
}

TEST(SshHostLabel, IsWhatFollowsTheLastAtSign) {
  EXPECT_EQ(sshHostLabel("alice@devbox"), "devbox");
  EXPECT_EQ(sshHostLabel("a@b@devbox"), "devbox");
  EXPECT_EQ(sshHostLabel("devbox"), "devbox");
  // Nothing follows the last at sign, so the label is empty and does not fall back to the whole
  // text.
  EXPECT_EQ(sshHostLabel("alice@"), "");
}

// The rule goes by the kind of character and not by ASCII: Chinese letters pass, while the
// no-break space U+00A0 and the right-to-left override U+202E are refused along with plain blanks
// and controls.
TEST(RemoteHome, OnlyAbsolutePathsWithoutQuotesColonsSpacesOrControls) {
  struct Case {
    QString home;
    bool usable;
  } cases[] = {
      {"/home/alice", true},
      {"/", true},
      {"/srv/home/a.b_c-d+e", true},
      {"/home/中文", true},
      {"", false},
      {"home/alice", false},
      {"~/alice", false},
      {"/home/o'neil", false},
      {"/home/\"x\"", false},
      {"/home/`id`", false},
      {"/home/a:b", false},
      {"/home/a b", false},
      {"/home/a\tb", false},
      {"/home/a\nb", false},
      {QString("/home/a") + QChar(0x7f), false},
      {QString("/home/a") + QChar(0x00a0) + "b", false},
      {QString("/home/") + QChar(0x202e) + "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(usableRemoteHome(c.home), c.usable) << c.home.toStdString();
}

TEST(RemoteHomesFile, ReadsAnObjectOfTextsAndLeavesUnusableHomesOut) {
  QTemporaryDir home;
  const QString file = remoteHomesFile(home.path());
  EXPECT_TRUE(readRemoteHomes(file).empty());
  // An unusable home costs only its own entry: b has a space and c is relative, while a and d are
  // kept.
  writeFile(file, R"({"a":"/home/a","b":"/home/b c","c":"relative","d":"/home/d"})");
  EXPECT_EQ(readRemoteHomes(file), (RemoteHomes{{"a", "/home/a"}, {"d", "/home/d"}}));
  // A value of the wrong type loses the whole file, unlike an unusable home: beside "b":5 even the
  // good "a" is gone.
  for (const char* broken : {R"(["/home/a"])", R"({"a":"/home/a","b":5})", "{", ""}) {
    writeFile(file, broken);
    EXPECT_TRUE(readRemoteHomes(file).empty()) << broken;
  }

  // The loop has left an empty file here with ordinary rights, so the mode checks below also hold
  // for replacing a file that exists.
  ASSERT_TRUE(writeRemoteHomes({{"x@y", "/home/x"}}, file));
  EXPECT_EQ(readRemoteHomes(file), (RemoteHomes{{"x@y", "/home/x"}}));
  struct stat info {};
  ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &info), 0);
  // st_mode also carries the file type; the mask leaves the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFileInfo(file).path().toLocal8Bit().constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A home is taken only from a run with status 0 and only if it is usable; the empty last column
// means no home. A missing python3 also comes with status 0, so its line in the output, and not
// the status, tells it apart.
TEST(DeployOutcome, StatusAndHomeFromTheRun) {
  struct Case {
    const char* what;
    SshResult run;
    QString status;
    std::optional<QString> home;
  } cases[] = {
      {"deployed", {0, "ZARP_ISLAND_HOME=/home/a\n"}, "Deployed", "/home/a"},
      {"the first home line counts, trimmed",
       {0, "motd\nZARP_ISLAND_HOME=  /home/a \r\nZARP_ISLAND_HOME=/other\n"},
       "Deployed",
       "/home/a"},
      {"no python3 wins over the home", {0, "ZARP_ISLAND_ERROR=python3\n"}, remote_status::noPython(), {}},
      {"a failed run", {255, "Permission denied (publickey).\r\n"}, "Failed: Permission denied (publickey).", {}},
      {"a home line after a failure", {1, "ZARP_ISLAND_HOME=/home/a\n"}, "Failed: ZARP_ISLAND_HOME=/home/a", {}},
      {"no home line", {0, "done\n"}, "Failed: done", {}},
      {"a home with a space", {0, "ZARP_ISLAND_HOME=/home/a b\n"}, "Failed: ZARP_ISLAND_HOME=/home/a b", {}},
      {"a home with a quote",
       {0, "ZARP_ISLAND_HOME=/x'; rm -rf ~; '\n"},
       "Failed: ZARP_ISLAND_HOME=/x'; rm -rf ~; '",
       {}},
      {"a relative home", {0, "ZARP_ISLAND_HOME=home\n"}, "Failed: ZARP_ISLAND_HOME=home", {}},
      {"a time-out", {-2, remote_status::timedOut()}, "Failed: Timed out", {}},
      {"ssh did not start", {-1, "ssh"}, "Failed: ssh", {}},
  };
  for (const Case& c : cases) {
    const DeployOutcome outcome = deployOutcome(c.run);
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_EQ(outcome.home, c.home) << c.what;
  }
  // The cut applies to the run's text alone: 120 of the 300 characters stay, then the ellipsis,
  // and "Failed: " is not counted.
  const DeployOutcome longOne = deployOutcome({1, QString(300, 'x')});
  EXPECT_EQ(longOne.status, "Failed: " + QString(120, 'x') + "…");
}

TEST(RemotePlan, ClaudeAndCodexTablesInOrderWithTheirMatchersAndTimeOuts) {
  const Json plan = remoteInstallPlan();
  const std::string text = dump_json(plan);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // With the newline check above, these two searches hold the text to compact JSON, without a
  // blank after a key's colon or before the next key.
  EXPECT_EQ(text.find("\": "), std::string::npos);
  EXPECT_EQ(text.find(", \""), std::string::npos);
  EXPECT_EQ(plan["marker"], "zarp-island-hook");
  ASSERT_EQ(plan["claude"].size(), 15u);
  ASSERT_EQ(plan["codex"].size(), 10u);
  std::vector<std::string> keys;
  for (auto it = plan.begin(); it != plan.end(); ++it) keys.push_back(it.key());
  // Comparing the whole list holds both the order of the keys and that there are no others.
  EXPECT_EQ(keys, (std::vector<std::string>{"claude", "codex", "marker"}));

  const Json& claude = plan["claude"];
  // Json(...).dump() quotes and escapes the command before it is joined into the literal; pasted
  // in bare it would not be a JSON string.
  EXPECT_EQ(claude[0], Json::parse(R"({"command":)" + Json(hookCommand("claude").toStdString()).dump() +
                                   R"(,"event":"SessionStart","matcher":"startup|resume|clear","timeout":5})"));
  // The fixed indexes pin the order of the table, so moving or inserting an event there means
  // changing them here.
  EXPECT_EQ(claude[7]["event"], "PermissionRequest");
  EXPECT_EQ(claude[7]["timeout"], 86400);
  EXPECT_FALSE(claude[1].contains("matcher"));
  EXPECT_EQ(claude[14]["event"], "SessionEnd");

  const Json& codex = plan["codex"];
  EXPECT_EQ(codex[2]["event"], "PreToolUse");
  // An empty matcher is written out as a key, while codex[1] below has no such key; the plan keeps
  // the two apart.
  EXPECT_EQ(codex[2]["matcher"], "");
  EXPECT_FALSE(codex[1].contains("matcher"));
  EXPECT_EQ(codex[4]["event"], "PermissionRequest");
  EXPECT_EQ(codex[4]["timeout"], 7200);
  EXPECT_EQ(codex[4]["command"], hookCommand("codex").toStdString());
  EXPECT_EQ(codex[9]["event"], "SessionEnd");
  EXPECT_EQ(codex[9]["timeout"], 3);
}

// The install script as a host's "sh -s" reads it, on a temporary home.
struct ScriptRun {
  int status;
  QString output;
};

// The environment holds HOME and PATH and nothing else, so the tester's own settings stay out and
// a caller can hide tools by passing a narrower path.
ScriptRun runInstall(const QString& home, const QString& host, const QString& path = "/usr/bin:/bin") {
  QProcess shell;
  QProcessEnvironment env;
  env.insert("HOME", home);
  env.insert("PATH", path);
  shell.setProcessEnvironment(env);
  // deployOutcome takes one text, so the script's answers and its error messages are read as a
  // single stream.
  shell.setProcessChannelMode(QProcess::MergedChannels);
  shell.setWorkingDirectory(home);
  shell.start("/bin/sh", {"-s"});
  // start() does not wait for the shell; QProcess buffers these bytes and waitForFinished sends
  // them, with no running event loop needed.
  shell.write(remoteInstallScript(host).toUtf8());
  // "sh -s" reads commands until its input ends, so without this it would wait for more.
  shell.closeWriteChannel();
  shell.waitForFinished(30000);
  return {shell.exitCode(), QString::fromUtf8(shell.readAll())};
}

// Counts entries and not groups: two island entries in one group give 2. A group without "hooks"
// counts as empty, because value() falls back to an empty array.
int islandGroups(const Json& groups) {
  int count = 0;
  for (const Json& group : groups)
    for (const Json& entry : group.value("hooks", Json::array()))
      if (entry.value("command", "").find("zarp-island-hook") != std::string::npos) ++count;
  return count;
}

TEST(RemoteInstallScript, WritesTheScriptAndLabelAndMergesClaudeAndCodex) {
  QTemporaryDir root;
  const QString home = root.filePath("remote home");  // the script quotes $HOME
  QDir().mkpath(home + "/.codex");
  // The user's own hooks, an island entry of an older install beside one of
  // them in its group, a group without "hooks" and a key of the user's.
  const QByteArray claudeBefore = R"({
  "hooks": {
    "PreToolUse": [
      {"matcher": "Bash", "hooks": [{"type": "command", "command": "audit.sh"}]},
      {"matcher": "*", "hooks": [{"type": "command", "command": "old/zarp-island-hook claude", "timeout": 3},
                                 {"type": "command", "command": "mine.sh"}]},
      {"matcher": "Edit"},
      {"matcher": "Read", "hooks": []}
    ],
    "Stop": [{"hooks": [{"type": "command", "command": "/x/zarp-island-hook claude"}]}]
  },
  "theme": "深色"
})";
  writeFile(home + "/.claude/settings.json", claudeBefore);
  // With a backup already there, the run must leave it alone; a second copy would replace the
  // user's earliest file with a later state.
  writeFile(home + "/.claude/settings.json.zarp-island.bak", "the first backup");

  const ScriptRun run = runInstall(home, "alice@devbox");
  ASSERT_EQ(run.status, 0) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("ZARP_ISLAND_HOME=" + home + "\n")) << run.output.toStdString();
  EXPECT_EQ(deployOutcome({run.status, run.output}).home, std::nullopt) << "a home with a space is refused";

  const QString script = home + "/.zarp-island/bin/zarp-island-hook";
  EXPECT_EQ(readAll(script), hookScriptText().toUtf8());
  // Qt's flags use one hex digit each for owner, current user, group and others, so 0x7755 is mode
  // 0755 with the owner's digit repeated for the user.
  EXPECT_EQ(QFile(script).permissions() & 0x7777, QFile::Permissions(0x7755));
  // The mask keeps the digits of group and others, which must have no rights at all.
  EXPECT_EQ(QFile(home + "/.zarp-island").permissions() & 0x0077, QFile::Permissions(0));
  EXPECT_EQ(readAll(home + "/.zarp-island/host"), "devbox");

  const Json claude = jsonOf(home + "/.claude/settings.json");
  EXPECT_EQ(claude["theme"], "深色");
  EXPECT_TRUE(readAll(home + "/.claude/settings.json").contains("深色")) << "written as UTF-8, not escaped";
  const Json& pre = claude["hooks"]["PreToolUse"];
  // (Keys as the file is written: sorted.)
  ASSERT_EQ(pre.size(), 5u);
  EXPECT_EQ(pre[0]["hooks"][0]["command"], "audit.sh");
  EXPECT_EQ(pre[1]["matcher"], "*");
  // The old island entry is taken out of the group it shared, while mine.sh and the group's
  // matcher stay.
  EXPECT_EQ(pre[1]["hooks"], Json::parse(R"([{"command":"mine.sh","type":"command"}])"));
  // Groups the island has no entry in stay as they were, on every run.
  EXPECT_EQ(pre[2], Json::parse(R"({"matcher":"Edit"})"));
  EXPECT_EQ(pre[3], Json::parse(R"({"hooks":[],"matcher":"Read"})"));
  // The island's new group goes after the user's four, hence index 4 and a size of 5.
  EXPECT_EQ(pre[4]["hooks"][0]["command"], hookCommand("claude").toStdString());
  // Stop began with an island entry under another path. Ending at one entry per event needs old
  // entries to be found by the marker inside the command, not by the whole command.
  for (auto it = claude["hooks"].begin(); it != claude["hooks"].end(); ++it)
    EXPECT_EQ(islandGroups(it.value()), 1) << it.key();
  EXPECT_EQ(claude["hooks"].size(), 15u);
  EXPECT_EQ(readAll(home + "/.claude/settings.json.zarp-island.bak"), "the first backup");

  const Json codex = jsonOf(home + "/.codex/hooks.json");
  EXPECT_EQ(codex["hooks"].size(), 10u);
  EXPECT_EQ(codex["hooks"]["PreToolUse"][0]["matcher"], "");
  EXPECT_FALSE(codex["hooks"]["UserPromptSubmit"][0].contains("matcher"));
  EXPECT_EQ(codex["hooks"]["PermissionRequest"][0]["hooks"][0]["timeout"], 7200);
  EXPECT_FALSE(QFile::exists(home + "/.codex/hooks.json.zarp-island.bak")) << "a new file has nothing to back up";

  // Again: the same files, the island's entries still once per event.
  const QByteArray claudeOnce = readAll(home + "/.claude/settings.json");
  // The second run starts from a file that already holds the island's entries; comparing bytes
  // also keeps key order and layout steady.
  ASSERT_EQ(runInstall(home, "alice@devbox").status, 0);
  EXPECT_EQ(readAll(home + "/.claude/settings.json"), claudeOnce);
}

TEST(RemoteInstallScript, BacksUpOnceAndSkipsCodexWithoutItsFolder) {
  QTemporaryDir home;
  // Blank text counts as a file without settings, not as broken JSON: the run succeeds, and the
  // blank bytes are still backed up because the file existed.
  writeFile(home.filePath(".claude/settings.json"), "  \n");
  ASSERT_EQ(runInstall(home.path(), "devbox").status, 0);
  EXPECT_EQ(readAll(home.filePath(".claude/settings.json.zarp-island.bak")), "  \n");
  EXPECT_EQ(jsonOf(home.filePath(".claude/settings.json"))["hooks"].size(), 15u);
  EXPECT_FALSE(QFile::exists(home.filePath(".codex/hooks.json")));
}

// The cases go wrong at different depths: an array at the top, text cut short, "hooks" as an
// array, and a group that is a number. All but the second are valid JSON, so parsing alone would
// not catch them.
TEST(RemoteInstallScript, AFileThatIsNoObjectFailsTheRunAndStaysAsItWas) {
  for (const QByteArray& broken : {QByteArray("[1, 2]"), QByteArray("{\"hooks\": "), QByteArray("{\"hooks\": [1]}"),
                                   QByteArray("{\"hooks\": {\"Stop\": [5]}}")}) {
    QTemporaryDir home;
    writeFile(home.filePath(".claude/settings.json"), broken);
    const ScriptRun run = runInstall(home.path(), "devbox");
    EXPECT_NE(run.status, 0) << broken.toStdString();
    // Checked apart from the status, since deployOutcome refuses a failed run even when a home
    // line is present.
    EXPECT_FALSE(run.output.contains("ZARP_ISLAND_HOME=")) << broken.toStdString();
    EXPECT_EQ(readAll(home.filePath(".claude/settings.json")), broken);
    EXPECT_FALSE(deployOutcome({run.status, run.output}).home);
  }
}

TEST(RemoteInstallScript, WithoutPython3TheScriptAndLabelStillLand) {
  QTemporaryDir root;
  const QString home = root.filePath("home");
  const QString bin = root.filePath("bin");
  QDir().mkpath(home);
  QDir().mkpath(bin);
  // The path holds links to these tools alone, so python3 is not found even where it is installed.
  // The shell itself is started by its full path. A further tool that the script needs on this
  // route must be added here.
  for (const char* tool : {"mkdir", "chmod", "cat"}) {
    const QString found = QStandardPaths::findExecutable(tool, {"/usr/bin", "/bin"});
    ASSERT_FALSE(found.isEmpty()) << tool;
    ASSERT_TRUE(QFile::link(found, bin + "/" + tool));
  }
  const ScriptRun run = runInstall(home, "devbox", bin);
  // The run still counts as successful to the shell; the missing python3 shows only in the output.
  EXPECT_EQ(run.status, 0) << run.output.toStdString();
  EXPECT_EQ(deployOutcome({run.status, run.output}).status, remote_status::noPython());
  EXPECT_EQ(readAll(home + "/.zarp-island/bin/zarp-island-hook"), hookScriptText().toUtf8());
  EXPECT_EQ(readAll(home + "/.zarp-island/host"), "devbox");
  EXPECT_FALSE(QFile::exists(home + "/.claude/settings.json"));
}

// Turns the event loop until done() holds or the time is up. done() is asked before the first
// turn, so a condition that already holds processes no events, and once more at the end, so one
// met in the last turn still counts.
bool spinUntil(const std::function<bool()>& done, int limitMs = 10000) {
  static int argc = 1;
  static char name[] = "remote_hosts_test";
  static char* argv[] = {name, nullptr};
  // QCoreApplication keeps referring to argc and argv, so they are static, and the object is left
  // alive until the process ends.
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Without a usable ssh every step ends in a status text, and the island's
// integration state carries the statuses while there are any.
TEST(RemoteHostStatus, EveryStepEndsInATextTheIntegrationStateCarries) {
  QTemporaryDir home;
  // The condition holds at once, so this call just makes the application object, which the process
  // and timer events below need.
  spinUntil([] { return true; });
  RecordingIsland island;
  AgentSessionsModel model(home.path(), island, nullptr);
  RemoteHosts remote(home.path());
  model.setRemoteHosts(&remote);
  // The repeat and the option fall away, which leaves devbox and me@other.
  QString hosts = "devbox, devbox -x me@other";
  bool wanted = true;
  // Captured by reference, so the hosts.clear() below changes what the next deployment reads.
  remote.hostsText = [&] { return hosts; };
  remote.tunnelsWanted = [&] { return wanted; };
  remote.localSocket = [&] { return home.filePath("agents.sock"); };
  // Nothing is made at this path, so starting the program fails.
  remote.ssh.program = home.filePath("no-ssh-here");
  int reports = 0;
  QObject::connect(&remote, &RemoteHosts::statusChanged, [&] { ++reports; });
  // A stored home for devbox alone lets that host try a tunnel after its deployment fails, and
  // me@other not.
  ASSERT_TRUE(writeRemoteHomes({{"devbox", "/home/dev"}}, remoteHomesFile(home.path())));
  EXPECT_FALSE(model.agentIntegrationState().contains("agentRemote"));

  remote.deployRemoteHooks();
  // One signal covers the change of both hosts to "Deploying…".
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(model.agentIntegrationState()["agentRemote"],
            Json::parse(R"({"devbox":"Deploying…","me@other":"Deploying…"})"));
  // ssh does not start: the deployment fails, the earlier home stays, and
  // the tunnel that the restart tries cannot start either; no reconnect
  // waits for it, the next sync tries again.
  ASSERT_TRUE(spinUntil([&] { return remote.status().at("devbox") == "Couldn't start ssh"; }));
  // No tunnel attempt follows here to replace the deployment's text, while devbox ends on the text
  // of its tunnel.
  EXPECT_EQ(remote.status().at("me@other"), "Failed: ssh");
  EXPECT_EQ(readRemoteHomes(remoteHomesFile(home.path())), (RemoteHomes{{"devbox", "/home/dev"}}));
  EXPECT_FALSE(remote.tunnelPid("devbox"));
  EXPECT_FALSE(remote.reconnectPending("devbox"));
  EXPECT_FALSE(remote.status().count("me@other") && remote.status().at("me@other") == "Couldn't start ssh")
      << "a host without a home gets no tunnel";

  // With no hosts left the statuses go within the call itself, without a turn of the event loop,
  // and the state drops the key instead of carrying an empty object.
  hosts.clear();
  remote.deployRemoteHooks();
  EXPECT_TRUE(remote.status().empty());
  EXPECT_FALSE(model.agentIntegrationState().contains("agentRemote"));
  wanted = false;
}

}  // namespace
}  // namespace zarp::native_island
