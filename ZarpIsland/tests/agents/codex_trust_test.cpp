// Codex hook trust: the keys, signature, marker and hook state the island
// reads; the conversation with an app server, scripted (with its
// misbehaviours) and real (`codex app-server` of the pinned Codex CLI), in a
// temporary HOME. Only the island's own entries are ever trusted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "agents/hooks/agent_hooks.h"
#include "agents/hooks/codex_trust.h"
#include "agents_test_support.h"
#include "real_agent_peer.h"
#include "zarp/checkout/paths.h"

namespace zarp::native_island {
namespace {

using namespace std::chrono_literals;

// Exercises how the island finds its own entries in Codex's hooks file, reads the trusted hashes
// in Codex's settings and decides whether trust must be asked for again. The fixture's disk
// helpers set up a temporary home, and the functions under test read the same files back. Verify
// and trust calls then talk to a server process: first a script whose mode is picked through its
// environment, then the installed Codex. A successful trust leaves two records that have to agree,
// the hashes in config.toml and the island's marker file. Several tests go on from the state an
// earlier step left, so their steps can't be reordered.
Json json(const std::string& text) { return parse_json(text).value(); }

// Each test gets a fresh home with empty .codex and .zarp-island folders. The fields are
// initialised in the order they are declared: home needs root, and hooks and hooksFile need home,
// so moving one above what it uses would read an unbuilt value.
class CodexTrust : public ::testing::Test {
 protected:
  QTemporaryDir root;
  // The path is resolved because hook keys contain the hooks file's path and are compared as text.
  // A temporary folder reached through a symbolic link would otherwise have two spellings.
  QString home = QFileInfo(root.path()).canonicalFilePath();
  AgentHooks hooks{home};
  QString hooksFile = home + "/.codex/hooks.json";
  std::string island = hookCommand("codex").toStdString();

  void SetUp() override {
    QDir(home).mkpath(".codex");
    QDir(home).mkpath(".zarp-island");
  }
  // Replaces the whole file and creates its folder if needed. ASSERT_TRUE returns from the
  // function it stands in, so this helper has to stay void.
  void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  // A file that can't be opened gives "<missing>", which an empty file does not, so a comparison
  // can tell the two apart. The text isn't JSON either, so parsing it fails.
  QByteArray read(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
  }
  void installCodexHooks() { ASSERT_TRUE(hooks.installHooks(hooks.hookFiles()[1]).ok()); }
  // A user's own entry that only mentions the hook program's name.
  void addForeignStopEntry() {
    // The entry goes in front, which moves an island entry from stop:0:0 to stop:1:0. A key is
    // built from positions, so code that assumed group 0 would now pick the foreign command. The
    // hooks file must exist and parse before this is called.
    Json file = parse_json(read(hooksFile).toStdString()).value();
    file["hooks"]["Stop"].insert(
        file["hooks"]["Stop"].begin(),
        json(R"({"hooks":[{"type":"command","command":"echo zarp-island-hook is not mine"}]})"));
    write(hooksFile, QByteArray::fromStdString(dump_json(file)));
  }
};

TEST_F(CodexTrust, KeysNameTheIslandsOwnEntriesByGroupAndPlace) {
  EXPECT_EQ(snakeCase("PreToolUse"), "pre_tool_use");
  EXPECT_EQ(snakeCase("SessionStart"), "session_start");
  EXPECT_EQ(snakeCase("Stop"), "stop");
  Json file = json(R"({"hooks":{"PreToolUse":[
      {"matcher":"Bash","hooks":[{"type":"command","command":"audit"}]},
      {"matcher":"Edit","hooks":[{"type":"command","command":"lint"},{"type":"command","command":"fmt"}]},
      {"matcher":"","hooks":[]}],"Stop":[]}})");
  // The island's command goes into the third group as its first hook. Both places count from zero,
  // hence the 2:0 at the end of the expected key. The two groups before it hold other commands and
  // must still be counted.
  file["hooks"]["PreToolUse"][2]["hooks"].push_back(Json::object({{"type", "command"}, {"command", island}}));
  write(hooksFile, QByteArray::fromStdString(dump_json(file)));
  addForeignStopEntry();
  const auto keys = codexHookKeys(hooks);
  ASSERT_EQ(keys.size(), 1u) << "the foreign entry that names the program gets no key";
  EXPECT_EQ(keys[0].first, hooksFile + ":pre_tool_use:2:0");
  EXPECT_EQ(keys[0].second, "pre_tool_use");
}

TEST_F(CodexTrust, HookStateReadsBothShapesAndEndsAtAnotherTable) {
  // The sample mixes a table per key with inline entries under [hooks.state], with and without
  // spaces and indentation. [profiles.fast] ends the hook state, so neither its own hash nor the
  // stop:9:9 line below it may be picked up.
  const QString config = R"(model = "x"
[hooks.state."/h/.codex/hooks.json:stop:0:0"]
trusted_hash = "sha256:aa"
  [hooks.state]
  "/h/.codex/hooks.json:pre_tool_use:1:0" = { trusted_hash = "sha256:bb" }
"/h/.codex/hooks.json:session_start:0:0" = {trusted_hash="sha256:cc"}
[profiles.fast]
trusted_hash = "sha256:not-a-hook"
"/h/.codex/hooks.json:stop:9:9" = { trusted_hash = "sha256:dd" }
[hooks.state."/h/.codex/hooks.json:stop:0:0"]
trusted_hash = "sha256:later"
)";
  // stop:0:0 stands twice in the sample, first with sha256:aa and then with sha256:later; the
  // later value wins.
  const CodexHashes expected{{"/h/.codex/hooks.json:stop:0:0", "sha256:later"},
                             {"/h/.codex/hooks.json:pre_tool_use:1:0", "sha256:bb"},
                             {"/h/.codex/hooks.json:session_start:0:0", "sha256:cc"}};
  EXPECT_EQ(codexHookState(config), expected);
}

TEST_F(CodexTrust, TheMarkerLapsesWhenAnIslandEntryChanges) {
  EXPECT_FALSE(codexTrustNeeded(hooks)) << "no island entries yet";
  installCodexHooks();
  EXPECT_TRUE(codexTrustNeeded(hooks)) << "no marker";
  const auto keys = codexHookKeys(hooks);
  ASSERT_EQ(keys.size(), 10u);
  // Made-up hashes, one for each event, go both into the marker and into config.toml. Codex isn't
  // run here, so what counts is that the two records agree, not that the values are real.
  CodexHashes hashes;
  QString config = "[hooks.state]\n";
  for (const auto& [key, event] : keys) {
    hashes[key] = "sha256:" + event;
    config += "\"" + key + "\" = { trusted_hash = \"sha256:" + event + "\" }\n";
  }
  write(home + "/.codex/config.toml", config.toUtf8());
  writeCodexTrustMarker(hooks, hashes);
  ASSERT_TRUE(codexTrustMarker(hooks).has_value());
  EXPECT_FALSE(codexTrustNeeded(hooks));

  // Codex's configuration lost one hash: trust again.
  write(home + "/.codex/config.toml", config.replace("sha256:stop", "sha256:other").toUtf8());
  EXPECT_TRUE(codexTrustNeeded(hooks));
  // QString::replace changes config itself, so the line above left "other" in it and this one
  // restores the first text. Trust is then no longer needed, which shows that the answer is worked
  // out from the files at each call.
  write(home + "/.codex/config.toml", config.replace("sha256:other", "sha256:stop").toUtf8());
  EXPECT_FALSE(codexTrustNeeded(hooks));

  // An older island entry (another time-out): the signature differs although
  // Codex still holds the hashes.
  Json file = parse_json(read(hooksFile).toStdString()).value();
  // Index 0 is the island's own entry here, because this test adds no foreign one.
  file["hooks"]["Stop"][0]["hooks"][0]["timeout"] = 9;
  write(hooksFile, QByteArray::fromStdString(dump_json(file)));
  EXPECT_TRUE(codexTrustNeeded(hooks));

  // A marker that isn't an object, one without hashes and one whose hash is a number must each
  // read as no marker at all, not as a partly filled one.
  for (const QByteArray& broken :
       {QByteArray("[]"), QByteArray(R"({"signature":"x"})"), QByteArray(R"({"signature":"x","hashes":{"k":1}})")}) {
    write(home + "/.zarp-island/codex-trusted", broken);
    EXPECT_FALSE(codexTrustMarker(hooks).has_value()) << broken.toStdString();
  }
}

// --- a scripted app server ------------------------------------------------------------

const QString kScripted = QString::fromStdString(
    zarp::checkout::source_path("ZarpIsland/tests/agents/scripted_codex_app_server.py").string());

// The mode reaches the script through SCRIPTED_MODE, and an empty mode is the ordinary
// conversation. HOME isn't in the list; the calls get the home as an argument of its own.
std::vector<std::string> scriptedEnvironment(const QString& mode) {
  return {"PATH=/usr/bin:/bin", "SCRIPTED_MODE=" + mode.toStdString()};
}

TEST_F(CodexTrust, ScriptedServerTrustsOnlyTheIslandsOwnHooks) {
  installCodexHooks();
  addForeignStopEntry();
  for (const QString& mode : {QString(), QString("noise")}) {
    SCOPED_TRACE(mode.toStdString());
    // Both files go so that each mode starts untrusted with an empty write log. The marker of the
    // first round stays, and the verify below must still say false: a marker alone does not make
    // hooks verified.
    QFile::remove(home + "/.codex/config.toml");
    QFile::remove(home + "/scripted-writes.jsonl");
    EXPECT_EQ(verifyCodexTrust(kScripted, home, 20s, scriptedEnvironment(mode)).value(), false);
    auto trusted = trustCodexHooks(kScripted, home, 20s, scriptedEnvironment(mode));
    ASSERT_TRUE(trusted.ok()) << trusted.error();
    EXPECT_EQ(*trusted, 10);
    // The log holds one JSON document a line. Parsing all of it as a single document works because
    // exactly one write has been made by now.
    const Json write = parse_json(read(home + "/scripted-writes.jsonl").trimmed().toStdString()).value();
    EXPECT_EQ(write["reloadUserConfig"], true);
    const Json& edit = write["edits"][0];
    EXPECT_EQ(edit["keyPath"], "hooks.state");
    EXPECT_EQ(edit["mergeStrategy"], "upsert");
    EXPECT_EQ(edit["value"].size(), 10u);
    // The keys are worked out afresh from the hooks file. With the foreign entry in front, the
    // island's Stop hook is stop:1:0, so stop:0:0 must be missing from the edit although it is a
    // valid place in the file.
    for (const auto& [key, event] : codexHookKeys(hooks)) EXPECT_TRUE(edit["value"].contains(key.toStdString()));
    EXPECT_FALSE(edit["value"].contains((hooksFile + ":stop:0:0").toStdString())) << "the foreign entry";
    EXPECT_EQ(codexTrustMarker(hooks)->hashes.size(), 10u);
    EXPECT_EQ(codexTrustMarker(hooks)->signature, codexHookSignature(hooks));
    EXPECT_EQ(verifyCodexTrust(kScripted, home, 20s, scriptedEnvironment(mode)).value(), true);
    // Nothing left to trust: no write, and the marker stays.
    EXPECT_EQ(trustCodexHooks(kScripted, home, 20s, scriptedEnvironment(mode)).value(), 0);
    // One newline means one write: the second trust call, which returned 0, added no line.
    EXPECT_EQ(read(home + "/scripted-writes.jsonl").count('\n'), 1);
  }
}

TEST_F(CodexTrust, ScriptedServerMisbehaviours) {
  installCodexHooks();
  // Exits at once: a timeout, long before the deadline.
  auto gone = verifyCodexTrust(kScripted, home, 600s, scriptedEnvironment("exit"));
  ASSERT_FALSE(gone.ok());
  // The deadline is 600 seconds, so this returns quickly only if the end of the process is noticed
  // instead of being waited out.
  EXPECT_TRUE(gone.is(codex_trust_errors::kTimeout));
  // Never answers: the deadline ends it.
  auto silent = verifyCodexTrust(kScripted, home, 300ms, scriptedEnvironment("silent"));
  ASSERT_FALSE(silent.ok());
  EXPECT_TRUE(silent.is(codex_trust_errors::kTimeout));
  // An error without a message.
  auto error = trustCodexHooks(kScripted, home, 20s, scriptedEnvironment("error"));
  ASSERT_FALSE(error.ok());
  EXPECT_TRUE(error.is(codex_trust_errors::kProtocol));
  // The text may be empty, so a caller has to tell failures apart by their kind and not by whether
  // there is a message.
  EXPECT_EQ(error.error(), "");
  // No such program.
  auto launch = verifyCodexTrust(home + "/no-codex", home, 20s, scriptedEnvironment(""));
  ASSERT_FALSE(launch.ok());
  EXPECT_TRUE(launch.is(codex_trust_errors::kLaunch));
  // Still modified after the write: not trusted, the marker unchanged.
  write(home + "/.zarp-island/codex-trusted", R"({"hashes":{},"signature":"old"})");
  auto stuck = trustCodexHooks(kScripted, home, 20s, scriptedEnvironment("stuck"));
  ASSERT_FALSE(stuck.ok());
  EXPECT_TRUE(stuck.is(codex_trust_errors::kNotTrusted));
  // The bytes are compared, so a marker written before the server confirmed the trust would show
  // up here.
  EXPECT_EQ(read(home + "/.zarp-island/codex-trusted"), R"({"hashes":{},"signature":"old"})");
}

// No hooks are installed, so there is nothing to list. Verify must not take "all of none" for
// true, while trust succeeds with 0 and still writes a marker, one without hashes.
TEST_F(CodexTrust, AnEmptyListingVerifiesFalseAndTrustsNothing) {
  EXPECT_EQ(verifyCodexTrust(kScripted, home, 20s, scriptedEnvironment("")).value(), false);
  EXPECT_EQ(trustCodexHooks(kScripted, home, 20s, scriptedEnvironment("")).value(), 0);
  ASSERT_TRUE(codexTrustMarker(hooks).has_value());
  EXPECT_TRUE(codexTrustMarker(hooks)->hashes.empty());
}

// --- the real Codex -------------------------------------------------------------------

TEST_F(CodexTrust, TheRealAppServerTrustsTheIslandsHooks) {
  if (auto missing = missingPeer("codex")) GTEST_SKIP() << *missing;
  const QString codex = QString::fromStdString((peerBin() / "codex").string());
  // HOME and CODEX_HOME both point into the temporary folder, so the real server works on the
  // test's settings and not on those of whoever runs the suite.
  const std::vector<std::string> environment{
      "HOME=" + home.toStdString(), "CODEX_HOME=" + home.toStdString() + "/.codex", "PATH=" + peerSearchPath()};
  ASSERT_TRUE(hooks.install().ok());
  addForeignStopEntry();
  ASSERT_TRUE(codexTrustNeeded(hooks));
  EXPECT_EQ(verifyCodexTrust(codex, home, 60s, environment).value(), false);
  auto trusted = trustCodexHooks(codex, home, 60s, environment);
  ASSERT_TRUE(trusted.ok()) << trusted.error();
  EXPECT_EQ(*trusted, 10);
  // This config.toml was written by Codex itself, so the island's reader is checked here against
  // the real layout and not only against the samples above.
  const CodexHashes state = codexHookState(QString::fromUtf8(read(home + "/.codex/config.toml")));
  EXPECT_EQ(state.size(), 10u);
  EXPECT_FALSE(state.count(hooksFile + ":stop:0:0")) << "the foreign entry stays untrusted";
  EXPECT_FALSE(codexTrustNeeded(hooks));
  EXPECT_EQ(verifyCodexTrust(codex, home, 60s, environment).value(), true);

  // The island's entry changes (a newer time-out): Codex calls it modified,
  // the island asks for trust, and one hook is trusted again.
  Json file = parse_json(read(hooksFile).toStdString()).value();
  // PreCompact has no foreign entry, so group 0 is the island's. Only this hook's hash goes stale;
  // the other nine stay trusted, which is why the next trust call returns 1 and not 10.
  file["hooks"]["PreCompact"][0]["hooks"][0]["timeout"] = 6;
  write(hooksFile, QByteArray::fromStdString(dump_json(file)));
  EXPECT_TRUE(codexTrustNeeded(hooks));
  EXPECT_EQ(verifyCodexTrust(codex, home, 60s, environment).value(), false);
  EXPECT_EQ(trustCodexHooks(codex, home, 60s, environment).value(), 1);
  EXPECT_FALSE(codexTrustNeeded(hooks));
}

// A settings file Codex cannot read: Codex goes on with its defaults and
// lists none of the island's hooks; the failure is Codex's own error, not a
// call to trust the hooks by hand.
TEST_F(CodexTrust, CodexsOwnSettingsErrorIsWhatTheTrustFailsWith) {
  if (auto missing = missingPeer("codex")) GTEST_SKIP() << *missing;
  const QString codex = QString::fromStdString((peerBin() / "codex").string());
  const std::vector<std::string> environment{
      "HOME=" + home.toStdString(), "CODEX_HOME=" + home.toStdString() + "/.codex", "PATH=" + peerSearchPath()};
  ASSERT_TRUE(hooks.install().ok());
  // Append keeps whatever the installation may have put there. The added table header lacks its
  // closing bracket, which makes the file invalid TOML, and close() flushes it before the server
  // starts.
  QFile config(home + "/.codex/config.toml");
  ASSERT_TRUE(config.open(QIODevice::Append));
  config.write("\n[hooks.state\n");
  config.close();
  auto trusted = trustCodexHooks(codex, home, 60s, environment);
  ASSERT_FALSE(trusted.ok());
  // The kind is checked first, then the text: it has to name the file at fault, without the
  // terminal colours and log level that belong to a console.
  EXPECT_EQ(trusted.failure_kind(), codex_trust_errors::kCodexReported);
  EXPECT_NE(trusted.error().find("config.toml"), std::string::npos) << trusted.error();
  EXPECT_EQ(trusted.error().find("\x1b"), std::string::npos) << "no colour codes";
  EXPECT_EQ(trusted.error().find("ERROR"), std::string::npos) << "no log prefix: " << trusted.error();
}

}  // namespace
}  // namespace zarp::native_island
