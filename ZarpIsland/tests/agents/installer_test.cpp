// The installer's forms beside the JSON files: Kimi CLI's TOML block (byte
// for byte, read back by a real TOML parser), the OpenCode plugin and the pi
// extension run by the real Node against the real hook socket, and the
// whole-system install, removal and status over every form.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <toml++/toml.h>

#include <filesystem>

#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "agents/hooks/agent_hooks.h"
#include "agents/hooks/kimi_hooks.h"
#include "agents/hooks/plugin_hooks.h"
#include "agents/hub/agent_hub.h"
#include "agents_test_support.h"
#include "hub_client.h"
#include "zarp/base/child_process.h"
#include "zarp/testing/peers.h"

namespace zarp::native_island {
namespace {

// Takes the parsed value without a check, so it suits literals written in the test, where a parse
// failure is a mistake in the test itself.
Json json(const std::string& text) { return parse_json(text).value(); }

// Each test gets an empty temporary home and installs into it. Which agents take part depends on
// the folders a test makes first: Claude needs none, while Kimi, OpenCode and pi are set up when
// their own folder is there.
class Installer : public ::testing::Test {
 protected:
  // Member order matters: home reads root.path() and hooks reads home, and members are initialised
  // as declared. Root is also destroyed last, so the folder outlives the hooks that work in it.
  QTemporaryDir root;
  QString home = root.path();
  AgentHooks hooks{home};

  // Makes the parent folders and replaces the whole file. It opens without text translation, so CR
  // LF and a missing final line feed stay as given. A failed ASSERT leaves only this helper; the
  // test goes on with the failure recorded.
  void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  // A file that can't be opened reads as "<missing>", so a deleted file can't pass for an empty
  // one. The empty user text in the Kimi round trip needs that difference.
  QByteArray read(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
  }
};

TEST_F(Installer, TheKimiBlockRoundTripsByteForByte) {
  QDir(home).mkpath(".kimi");
  const QString config = home + "/.kimi/config.toml";
  const AgentKimiHooks kimi{config};
  // The user's text as it is: no final line feed, CR LF lines, their own
  // hooks and non-ASCII text, and an empty file.
  const QList<QByteArray> users{
      "default_model = \"kimi-k2\"",
      "default_model = \"kimi-k2\"\r\n\r\n[[hooks]]\r\nevent = \"Stop\"\r\ncommand = \"notify-send 完成\"\r\n",
      "# 我的配置\n[models.k2]\nprovider = \"moonshot\"\n\n",
      "",
  };
  // All four texts share one home, so each round writes its own start state and ends with
  // everything removed again.
  for (const QByteArray& user : users) {
    SCOPED_TRACE(user.toStdString());
    write(config, user);
    // An existing backup is kept, so the one from the previous round would still hold the previous
    // text and fail the comparison below.
    QFile::remove(config + ".zarp-island.bak");
    ASSERT_TRUE(hooks.install().ok());
    // The block follows the user's bytes directly. For the first text, which has no final line
    // feed, it starts right after the closing quote: whatever separates the two must be part of
    // managedBlock(), or removal could not restore the text exactly.
    EXPECT_EQ(read(config), user + kimi.managedBlock().toUtf8());
    EXPECT_EQ(read(config + ".zarp-island.bak"), user);
    // A second install must find its own block and leave one copy. Two copies count as damage,
    // which later stops both install and removal.
    const QByteArray once = read(config);
    ASSERT_TRUE(hooks.install().ok());
    EXPECT_EQ(read(config), once);
    EXPECT_FALSE(hooks.needsRepair());
    ASSERT_TRUE(hooks.removeAll().ok());
    EXPECT_EQ(read(config), user);
    EXPECT_EQ(read(config + ".zarp-island.bak"), user) << "the backup is never replaced";
  }
}

TEST_F(Installer, TheKimiBlockIsWhatATomlReaderSees) {
  for (const char* folder : {".kimi-code", ".kimi"}) QDir(home).mkpath(folder);
  // Only .kimi-code gets a config with a user hook; .kimi has no file, so install has to create
  // it. The user's timeout of 9 differs from the managed 5, so the entries can't be confused.
  write(home + "/.kimi-code/config.toml", "[[hooks]]\nevent = \"Stop\"\ncommand = \"mine\"\ntimeout = 9\n");
  ASSERT_TRUE(hooks.install().ok());
  const std::string command = hookCommand("kimi").toStdString();
  // The command must contain a double quote, or reading it back below would not prove that the
  // block escapes it properly for TOML.
  ASSERT_NE(command.find('"'), std::string::npos);
  // The two folders get different event lists. With the user's hook, .kimi-code holds 17 + 1 = 18
  // entries and .kimi holds 13.
  for (const auto& [folder, count, last] : {std::tuple{".kimi-code", 17, "Interrupt"}, {".kimi", 13, "Notification"}}) {
    SCOPED_TRACE(folder);
    const toml::table table = toml::parse_file((home + "/" + folder + "/config.toml").toStdString());
    const toml::array& entries = *table["hooks"].as_array();
    const bool hasUserHook = std::string(folder) == ".kimi-code";
    // Stops here on a wrong count, because entries[0] and back() below need entries to exist.
    ASSERT_EQ(entries.size(), static_cast<size_t>(count + (hasUserHook ? 1 : 0)));
    if (hasUserHook) {
      EXPECT_EQ(entries[0].as_table()->get("command")->value<std::string>(), "mine");
    }
    // The block comes after the user's text, so the last entry is a managed one, and the user's
    // hook stays at index 0.
    const toml::table& final = *entries.back().as_table();
    EXPECT_EQ(final["event"].value<std::string>(), last);
    EXPECT_EQ(final["command"].value<std::string>(), command);
    EXPECT_EQ(final["timeout"].value<int64_t>(), 5);
  }
  EXPECT_TRUE(hooks.installedSources().contains("kimi"));
}

TEST_F(Installer, ADamagedKimiBlockStopsInstallAndRemovalUntouched) {
  QDir(home).mkpath(".kimi");
  const QString config = home + "/.kimi/config.toml";
  const QByteArray block = AgentKimiHooks{config}.managedBlock().toUtf8();
  // In order: a start marker without an end, an end marker without a start, two whole blocks, and
  // a block short of its last byte. The last case shows that a near match is not enough for the
  // block to be recognised.
  const QList<QByteArray> damaged{
      "model = \"x\"\n# BEGIN zarp-island-hook managed hooks\n[[hooks]]\n",
      "model = \"x\"\n# END zarp-island-hook managed hooks\n",
      "model = \"x\"" + block + block,
      "model = \"x\"" + block.left(block.size() - 1),
  };
  for (const QByteArray& text : damaged) {
    SCOPED_TRACE(text.toStdString());
    write(config, text);
    const Status installed = hooks.install();
    ASSERT_FALSE(installed.ok());
    EXPECT_TRUE(installed.is(hook_errors::kUnreadable));
    EXPECT_EQ(read(config), text);
    // Removal fails as well, since it can't tell where the managed text ends and the user's
    // begins. Unreadable Gemini and Cursor files are skipped instead.
    EXPECT_FALSE(hooks.removeAll().ok());
    EXPECT_EQ(read(config), text);
  }
}

TEST_F(Installer, AKimiFolderWithoutAConfigGetsOneWithTheBlockOnly) {
  QDir(home).mkpath(".kimi");
  // Only the first hook file and the script are put in place. That is enough for isInstalled(),
  // while needsRepair() also looks at the other agents whose folder exists, so the two can both be
  // true.
  ASSERT_TRUE(hooks.installHooks(hooks.hookFiles().front()).ok());
  ASSERT_TRUE(hooks.writeHookScript().ok());
  EXPECT_TRUE(hooks.isInstalled());
  EXPECT_TRUE(hooks.needsRepair()) << "the Kimi block is missing";
  ASSERT_TRUE(hooks.install().ok());
  EXPECT_EQ(read(home + "/.kimi/config.toml"), AgentKimiHooks{home + "/.kimi/config.toml"}.managedBlock().toUtf8());
  EXPECT_FALSE(hooks.needsRepair());
}

TEST_F(Installer, ThePiExtensionAndOpenCodePluginInstallRepairAndRemove) {
  QDir(home).mkpath(".config/opencode");
  QDir(home).mkpath(".pi/agent");
  const AgentOpenCodePlugin plugin{home};
  const AgentPiExtension pi{home};
  ASSERT_TRUE(hooks.install().ok());
  EXPECT_EQ(read(plugin.file()), openCodePluginText().toUtf8());
  EXPECT_EQ(read(pi.file()), piExtensionText().toUtf8());
  // Claude is listed although no folder was made for it, and Kimi is absent because it has none.
  EXPECT_EQ(hooks.installedSources(), (QStringList{"claude", "opencode", "pi"}));
  EXPECT_FALSE(hooks.needsRepair());
  // This text has nothing that marks it as the island's own, yet install() goes through. The pi
  // extension is stricter: the older one written below carries the island's name, and a file
  // without it is refused.
  write(plugin.file(), "// an older plugin\n");
  EXPECT_TRUE(hooks.needsRepair());
  ASSERT_TRUE(hooks.install().ok());
  write(pi.file(), "// Zarp Island extension for pi, an older one\n");
  EXPECT_TRUE(hooks.needsRepair());
  ASSERT_TRUE(hooks.install().ok());
  EXPECT_TRUE(pi.isCurrent());

  ASSERT_TRUE(hooks.removeAll().ok());
  EXPECT_FALSE(QFile::exists(plugin.file()));
  EXPECT_FALSE(QFile::exists(pi.file()));
  EXPECT_FALSE(QFile::exists(hooks.hookScriptPath()));
  EXPECT_TRUE(hooks.installedSources().isEmpty());
}

TEST_F(Installer, AForeignPiExtensionIsNeverTouched) {
  const QByteArray mine = "// my own zarp-island.js\nexport default function () {}\n";
  write(home + "/.pi/agent/extensions/zarp-island.js", mine);
  // Install works through the forms in turn and stops at the foreign file without undoing the
  // earlier ones, so it can fail and still leave isInstalled() true.
  const Status installed = hooks.install();
  ASSERT_FALSE(installed.ok());
  EXPECT_TRUE(installed.is(hook_errors::kUnreadable));
  EXPECT_TRUE(hooks.isInstalled()) << "what came before the extension stays";
  // A foreign extension stops an install but not a removal: there is nothing of the island's in it
  // to take out, so it is passed over.
  ASSERT_TRUE(hooks.removeAll().ok());
  EXPECT_EQ(read(home + "/.pi/agent/extensions/zarp-island.js"), mine);
}

TEST_F(Installer, ThePluginAloneDoesNotCountAsInstalled) {
  QDir(home).mkpath(".config/opencode");
  ASSERT_TRUE(AgentOpenCodePlugin{home}.install().ok());
  // isInstalled() and installedSources() answer different questions: the first needs the main
  // hooks, the second lists each form found on its own.
  EXPECT_FALSE(hooks.isInstalled());
  EXPECT_EQ(hooks.installedSources(), QStringList{"opencode"});
}

TEST_F(Installer, RemovalSkipsUnreadableGeminiAndCursorButStopsAtClaude) {
  for (const char* folder : {".gemini", ".cursor", ".pi/agent"}) QDir(home).mkpath(folder);
  ASSERT_TRUE(hooks.install().ok());
  // Two kinds of unreadable: text that is no JSON, and below it valid JSON whose top level is an
  // array instead of an object.
  write(home + "/.gemini/settings.json", "{broken");
  write(home + "/.cursor/hooks.json", "[]");
  ASSERT_TRUE(hooks.removeAll().ok());
  EXPECT_FALSE(QFile::exists(home + "/.pi/agent/extensions/zarp-island.js"));
  EXPECT_EQ(read(home + "/.gemini/settings.json"), "{broken");

  // Both files become readable again, so that Claude's settings are the only broken file in the
  // second half.
  write(home + "/.gemini/settings.json", "{}");
  write(home + "/.cursor/hooks.json", "{}");
  ASSERT_TRUE(hooks.install().ok());
  write(home + "/.claude/settings.json", "{broken");
  // Removal stops at Claude before it deletes the script or the pi extension. Hooks that may still
  // stand in the broken settings therefore keep a script to call.
  EXPECT_FALSE(hooks.removeAll().ok());
  EXPECT_TRUE(QFile::exists(hooks.hookScriptPath()));
  EXPECT_TRUE(QFile::exists(home + "/.pi/agent/extensions/zarp-island.js"));
}

// --- the modules in a real Node, sending to the real socket ------------------------

const std::filesystem::path kNode = "/usr/bin/node";

// Runs `driver` (an ES module) with HOME at `home`; its output.
std::string runNode(const QString& home, const QString& driver) {
  // Failures to start or to finish come back as text, not as a test failure; the tests print that
  // text when the events don't match.
  ChildSpec spec;
  spec.program = kNode;
  spec.args = {driver.toStdString()};
  // The environment is complete, with nothing inherited from the test run. TERM_PROGRAM is the
  // value that the OpenCode test expects back as "term".
  spec.environment = std::vector<std::string>{"HOME=" + home.toStdString(), "TERM_PROGRAM=tmux", "PATH=/usr/bin:/bin"};
  spec.input_from_null = true;
  auto child = ChildProcess::start(spec);
  if (!child.ok()) return "start failed: " + child.error();
  // The 30 seconds here are shorter than the 40 that drive() waits, so a hanging Node is given up
  // first and its error text is still returned.
  auto out = child->finish({std::chrono::steady_clock::now() + std::chrono::seconds(30)});
  if (!out.ok()) return "run failed: " + out.error();
  // Error output is appended, so a test that compares the whole output also proves that Node
  // printed no warning.
  return out->out + out->err;
}

// Collects what a real hub receives on its socket. Handlers run when the test's thread runs the
// queue, so envelopes needs no lock. The queue is declared before the hub, which posts to it, and
// so outlives it.
struct Received {
  MainQueue main;
  std::unique_ptr<AgentHub> hub;
  std::vector<Json> envelopes;

  explicit Received(const QString& home) {
    hub = std::make_unique<AgentHub>(home, main.poster());
    // The handler holds this, so the object must stay where it was built. Both handlers are set
    // before start(), so no early message finds them empty.
    hub->onEvent = [this](const Json& envelope) { envelopes.push_back(envelope); };
    // Requests are answered at once with no decision, so that a sender waiting for a reply isn't
    // held up.
    hub->onRequest = [](const Json&, ReplyChannelPtr channel) { channel->reply(std::nullopt); };
    hub->start();
  }
  // (event name, session id) of each payload, in arrival order.
  std::vector<std::pair<std::string, std::string>> events() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Json& e : envelopes)
      out.emplace_back(e["payload"].value("hook_event_name", ""), e["payload"].value("session_id", ""));
    return out;
  }
};

// A driver runs in its own thread while the test's thread serves the hub.
std::string drive(Received& received, const QString& home, const QString& driver, size_t expected) {
  std::string output;
  // Only done is read while the runner is still working, so it is atomic. The plain string is read
  // after join(), which makes the runner's write visible.
  std::atomic<bool> done{false};
  std::thread runner([&] {
    output = runNode(home, driver);
    done = true;
    // The empty task gives the queue something to run after done is set, so the condition is
    // looked at again even when the last event came earlier.
    received.main.poster()([] {});
  });
  // Waits for both, since Node can exit before its last message has been handled here. A timeout
  // reports nothing itself; the caller's comparison of events then fails.
  received.main.runUntil([&] { return done.load() && received.envelopes.size() >= expected; },
                         std::chrono::seconds(40));
  // The runner uses this function's locals by reference, so it must end before they go, even after
  // a timeout.
  runner.join();
  return output;
}

// The hook script names the agent's terminal in any terminal program (no
// TERM_PROGRAM): its own controlling terminal, or, for an agent that starts
// its hooks in a session of their own, the terminal on its standard input.
TEST_F(Installer, TheHookScriptFindsTheTerminalWithoutATerminalName) {
  ASSERT_TRUE(hooks.writeHookScript().ok());
  Received received(home);
  ASSERT_TRUE(received.hub->listening());
  // The payload goes in on a pipe, so the script's own standard input is not the terminal in
  // either case. The sleep keeps the shell and its terminal alive while the script looks for them.
  const std::string command = "printf '%s' '{\"session_id\":\"s\",\"hook_event_name\":\"Stop\"}' | '" +
                              hooks.hookScriptPath().toStdString() + "' claude; sleep 30";
  // All that execve() needs is built before fork(). Between the two calls the child must not
  // allocate, because another thread of the test may have held the heap lock at the fork.
  const std::string homeEntry = "HOME=" + home.toStdString();
  char* const environment[] = {const_cast<char*>(homeEntry.c_str()), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
  char* const arguments[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()),
                             nullptr};
  for (const bool controlling : {true, false}) {
    SCOPED_TRACE(controlling ? "its controlling terminal" : "a terminal on standard input only");
    // The wait below ends as soon as there is an envelope, so one left from the first case would
    // end the second at once.
    received.envelopes.clear();
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::setsid();
      // Needs the setsid() before it: only a session leader without a terminal can take one. In
      // the second case the new session has no controlling terminal, and the pty is reachable only
      // as the shell's descriptor 0.
      if (controlling) ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::execve("/bin/sh", arguments, environment);
      ::_exit(127);
    }
    ::close(slave);
    // The outcome is checked only after the kill, wait and close below. A failed ASSERT returns
    // from the test and would otherwise leave the shell running and the pty open.
    received.main.runUntil([&] { return !received.envelopes.empty(); }, std::chrono::seconds(40));
    ::kill(-child, SIGKILL);  // its group: the shell and its sleep
    ::waitpid(child, nullptr, 0);
    ::close(master);
    ASSERT_EQ(received.envelopes.size(), 1u);
    // The envelope names the terminal without "/dev/": for a pty at /dev/pts/5 it holds "pts/5".
    EXPECT_EQ("/dev/" + received.envelopes[0].value("tty", ""), std::string(name));
    // The fallback "?" tells a missing key from an empty one: term must be there and be empty.
    EXPECT_EQ(received.envelopes[0].value("term", "?"), "");
  }
}

TEST_F(Installer, TheOpenCodePluginSendsOpenCodesEventsInClaudeCodesShape) {
  ZARP_REQUIRE_PEER(QFileInfo(QString::fromStdString(kNode.string())).isExecutable()) << "node at " << kNode.string();
  QDir(home).mkpath(".config/opencode");
  ASSERT_TRUE(AgentOpenCodePlugin{home}.install().ok());
  // Makes Node load the .js file beside it as an ES module, which the driver's import needs.
  write(home + "/.config/opencode/plugins/package.json", R"({"type":"module"})");
  Received received(home);
  ASSERT_TRUE(received.hub->listening());
  // Message parts carry a message id but no role, so the plugin has to remember the role from the
  // message.updated before. The pauses keep the sends apart, so that arrival order is event order,
  // and the last one lets the final send finish.
  write(home + "/driver.mjs", R"JS(
const { ZarpIsland } = await import(process.env.HOME + "/.config/opencode/plugins/zarp-island.js");
const hooks = await ZarpIsland({ directory: "/work/project" });
const events = [
  { type: "session.created", properties: { info: { id: "ses_1" } } },
  { type: "message.updated", properties: { info: { id: "msg_u", role: "user", sessionID: "ses_1" } } },
  { type: "message.part.updated", properties: { part: { type: "text", sessionID: "ses_1", messageID: "msg_u", text: "fix the tests" } } },
  { type: "message.updated", properties: { info: { id: "msg_a", role: "assistant", sessionID: "ses_1" } } },
  { type: "message.part.updated", properties: { part: { type: "text", sessionID: "ses_1", messageID: "msg_a", text: "on it" } } },
  { type: "session.status", properties: { sessionID: "ses_1", status: { type: "busy" } } },
  { type: "session.status", properties: { sessionID: "ses_1", status: { type: "busy" } } },
  { type: "message.part.updated", properties: { part: { type: "tool", sessionID: "ses_1", tool: "bash", state: { status: "running", input: { command: "make" } } } } },
  { type: "message.part.updated", properties: { part: { type: "tool", sessionID: "ses_1", tool: "bash", state: { status: "completed" } } } },
  { type: "permission.updated", properties: { sessionID: "ses_1", title: "Run rm?" } },
  { type: "permission.replied", properties: { sessionID: "ses_1" } },
  { type: "session.error", properties: { sessionID: "ses_1", error: { name: "APIError", data: { message: "quota" } } } },
  { type: "session.idle", properties: { sessionID: "ses_1" } },
  { type: "session.deleted", properties: { info: { id: "ses_1" } } },
];
for (const event of events) {
  await hooks.event({ event });
  await new Promise((r) => setTimeout(r, 30));
}
await new Promise((r) => setTimeout(r, 300));
)JS");
  // Of the 14 events, 10 are passed on. The two message.updated, the assistant's text and the
  // second busy in a row send nothing.
  const std::string output = drive(received, home, home + "/driver.mjs", 10);
  using E = std::vector<std::pair<std::string, std::string>>;
  // Stops on any difference, because the checks below pick envelopes by position. A permission
  // reply arrives as a second PostToolUse, at index 6.
  ASSERT_EQ(received.events(), (E{{"SessionStart", "ses_1"},
                                  {"UserPromptSubmit", "ses_1"},
                                  {"UserPromptSubmit", "ses_1"},
                                  {"PreToolUse", "ses_1"},
                                  {"PostToolUse", "ses_1"},
                                  {"Notification", "ses_1"},
                                  {"PostToolUse", "ses_1"},
                                  {"StopFailure", "ses_1"},
                                  {"Stop", "ses_1"},
                                  {"SessionEnd", "ses_1"}}))
      << output;
  const Json& first = received.envelopes[0];
  EXPECT_EQ(first["v"], 2);
  EXPECT_EQ(first["source"], "opencode");
  EXPECT_EQ(first["mode"], "send");
  EXPECT_EQ(first["term"], "tmux");
  EXPECT_EQ(first["payload"]["cwd"], "/work/project");
  EXPECT_EQ(received.envelopes[1]["payload"]["prompt"], "fix the tests");
  EXPECT_FALSE(received.envelopes[2]["payload"].contains("prompt")) << "busy, once";
  EXPECT_EQ(received.envelopes[3]["payload"]["tool_input"], json(R"({"command":"make"})"));
  EXPECT_EQ(received.envelopes[5]["payload"]["notification_type"], "permission_prompt");
  EXPECT_EQ(received.envelopes[5]["payload"]["message"], "Run rm?");
  // The text comes from error.data.message; the error's name, "APIError", is not what is sent.
  EXPECT_EQ(received.envelopes[7]["payload"]["error"], "quota");
}

TEST_F(Installer, ThePiExtensionObservesPisEvents) {
  ZARP_REQUIRE_PEER(QFileInfo(QString::fromStdString(kNode.string())).isExecutable()) << "node at " << kNode.string();
  QDir(home).mkpath(".pi/agent");
  ASSERT_TRUE(AgentPiExtension{home}.install().ok());
  write(home + "/.pi/agent/extensions/package.json", R"({"type":"module"})");
  Received received(home);
  write(home + "/driver.mjs", R"JS(
const extension = (await import(process.env.HOME + "/.pi/agent/extensions/zarp-island.js")).default;
const handlers = {};
const pi = { on: (name, handler) => { (handlers[name] ||= []).push(handler); } };
extension(pi);
const ctx = { sessionManager: { getSessionId: () => "pi-7" }, cwd: "/work/pi", model: { id: "claude-x" } };
const fire = async (name, event) => { for (const h of handlers[name] || []) await h(event, ctx); await new Promise((r) => setTimeout(r, 30)); };
await fire("session_start", {});
const waited = await Promise.all((handlers.before_agent_start || []).map((h) => h({ prompt: "rename it" }, ctx)));
await fire("agent_start", {});
await fire("tool_execution_start", { toolName: "bash", toolCallId: "t1", args: { command: "ls" } });
await fire("tool_execution_end", { toolName: "bash", toolCallId: "t1", isError: true });
await fire("session_before_compact", {});
await fire("session_compact", {});
await fire("agent_end", { messages: [
  { role: "user", content: [{ type: "text", text: "rename it" }] },
  { role: "assistant", stopReason: "error", errorMessage: "overloaded", content: [{ type: "text", text: "Half" }, { type: "toolCall" }, { type: "text", text: "done" }] },
] });
await fire("session_shutdown", {});
await new Promise((r) => setTimeout(r, 300));
console.log(Object.keys(handlers).length, waited.length);
)JS");
  // Each of the nine pi events sends exactly one message.
  const std::string output = drive(received, home, home + "/driver.mjs", 9);
  using E = std::vector<std::pair<std::string, std::string>>;
  // Details of the event choose the name: isError turns PostToolUse into PostToolUseFailure, and a
  // stopReason of "error" turns the end of the run into StopFailure.
  ASSERT_EQ(received.events(), (E{{"SessionStart", "pi-7"},
                                  {"UserPromptSubmit", "pi-7"},
                                  {"UserPromptSubmit", "pi-7"},
                                  {"PreToolUse", "pi-7"},
                                  {"PostToolUseFailure", "pi-7"},
                                  {"PreCompact", "pi-7"},
                                  {"PostCompact", "pi-7"},
                                  {"StopFailure", "pi-7"},
                                  {"SessionEnd", "pi-7"}}))
      << output;
  EXPECT_EQ(received.envelopes[0]["source"], "pi");
  EXPECT_EQ(received.envelopes[0]["payload"]["model"], "claude-x");
  EXPECT_EQ(received.envelopes[0]["payload"]["cwd"], "/work/pi");
  EXPECT_EQ(received.envelopes[1]["payload"]["prompt"], "rename it");
  EXPECT_EQ(received.envelopes[3]["payload"]["tool_use_id"], "t1");
  // The text parts "Half" and "done" are joined by a line feed; the tool call between them adds
  // nothing, not even an empty line.
  EXPECT_EQ(received.envelopes[7]["payload"]["last_assistant_message"], "Half\ndone");
  EXPECT_EQ(received.envelopes[7]["payload"]["error"], "overloaded");
  // Nine event names have handlers and before_agent_start has one. A tenth subscription, or
  // anything on Node's error output, would fail here.
  EXPECT_EQ(output, "9 1\n");
}

}  // namespace
}  // namespace zarp::native_island
