// How Claude Code signs in, read from its files, against what the real
// Claude Code says of the same temporary home (`claude auth status`): for
// each way of setting it up (the key `/login` stores, an `apiKeyHelper`, an
// ANTHROPIC_API_KEY, a subscription record beside each, CLAUDE_CONFIG_DIR),
// the reader names an API key exactly when Claude Code's "authMethod" is
// one, and by the same source.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "agents/usage/claude_api_key.h"
#include "agents/usage/claude_signin.h"
#include "real_agent_peer.h"
#include "zarp/base/json.h"
#include "zarp/keychain/fake_keychain.h"

namespace zarp::native_island {
namespace {

constexpr char kSubscription[] =
    R"({"claudeAiOauth":{"accessToken":"sk-ant-oat01-t","refreshToken":"sk-ant-ort01-t","expiresAt":9999999999999,)"
    R"("scopes":["user:inference","user:profile"],"subscriptionType":"pro"}})";
constexpr char kExpiredSubscription[] =
    R"({"claudeAiOauth":{"accessToken":"a","refreshToken":"b","expiresAt":1000,"scopes":["user:inference"]}})";

struct SignInSetup {
  const char* name;
  const char* credentials;  // the sign-in record, if any
  const char* config;       // the config file (.claude.json), if any
  const char* settings;     // settings.json, if any
  bool environmentKey;
  bool ownConfigFolder;  // CLAUDE_CONFIG_DIR
};

TEST(RealClaudeApiKey, TheReaderAgreesWithClaudeCodesOwnStatus) {
  if (auto missing = missingPeer("claude")) GTEST_SKIP() << *missing;
  const char* const loginKey = R"({"primaryApiKey":"sk-ant-api03-key","hasCompletedOnboarding":true})";
  const char* const helper = R"({"apiKeyHelper":"echo sk-ant-api03-helper"})";
  const SignInSetup setups[] = {
      {"signed in nowhere", nullptr, nullptr, nullptr, false, false},
      {"the key /login stores", nullptr, loginKey, nullptr, false, false},
      {"an apiKeyHelper", nullptr, nullptr, helper, false, false},
      {"ANTHROPIC_API_KEY", nullptr, nullptr, nullptr, true, false},
      {"a subscription", kSubscription, nullptr, nullptr, false, false},
      {"a subscription beside a stored key", kSubscription, loginKey, nullptr, false, false},
      {"an expired subscription beside a stored key", kExpiredSubscription, loginKey, nullptr, false, false},
      {"a subscription beside a helper", kSubscription, nullptr, helper, false, false},
      {"a subscription beside ANTHROPIC_API_KEY", kSubscription, nullptr, nullptr, true, false},
      {"a helper beside ANTHROPIC_API_KEY", nullptr, nullptr, helper, true, false},
      {"the stored key in CLAUDE_CONFIG_DIR", nullptr, loginKey, nullptr, false, true},
      {"a subscription in CLAUDE_CONFIG_DIR", kSubscription, nullptr, nullptr, false, true},
  };
  for (const SignInSetup& setup : setups) {
    SCOPED_TRACE(setup.name);
    QTemporaryDir home;
    const QString folder = setup.ownConfigFolder ? home.filePath("config") : home.filePath(".claude");
    const QString configFile = setup.ownConfigFolder ? folder + "/.claude.json" : home.filePath(".claude.json");
    if (setup.credentials) writeTextFile(folder + "/.credentials.json", setup.credentials);
    if (setup.config) writeTextFile(configFile, setup.config);
    if (setup.settings) writeTextFile(folder + "/settings.json", setup.settings);
    std::vector<std::string> environment{"DISABLE_AUTOUPDATER=1"};
    QStringList island;
    if (setup.environmentKey) {
      environment.push_back("ANTHROPIC_API_KEY=sk-ant-api03-environment");
      island << "ANTHROPIC_API_KEY=sk-ant-api03-environment";
    }
    const std::optional<QString> configDirectory =
        setup.ownConfigFolder ? std::optional<QString>(folder) : std::nullopt;
    if (configDirectory) environment.push_back("CLAUDE_CONFIG_DIR=" + folder.toStdString());

    // Claude Code's own word.
    ChildSpec spec = claudeRun(home.path(), home.path(), "http://127.0.0.1:9", {"auth", "status"}, environment);
    std::erase_if(spec.environment.value(), [&](const std::string& entry) {
      return !setup.environmentKey && entry.starts_with("ANTHROPIC_API_KEY=");
    });
    auto child = ChildProcess::start(spec);
    ASSERT_TRUE(child.ok()) << child.error();
    auto output = child->finish(ChildDeadline{std::chrono::steady_clock::now() + std::chrono::seconds(90)});
    ASSERT_TRUE(output.ok() && !output->timed_out) << "claude auth status did not end";
    auto status = parse_json(output->out, DuplicateKeys::keep_last);
    ASSERT_TRUE(status.ok() && status->is_object()) << output->out;
    const std::string method = status->value("authMethod", "");
    const std::string keySource = status->value("apiKeySource", "");

    // The reader's, through the product's own reading of the sign-in record.
    const auto record = readClaudeCredentials(home.path(), configDirectory,
                                              keychain::fake_keychain(std::make_shared<keychain::FakeKeychainState>()));
    const std::optional<QString> ours =
        claudeApiKeySource(home.path(), configDirectory, island, record && isClaudeSubscriptionRecord(*record));
    if (method == "api_key_helper") {
      EXPECT_EQ(ours, QString("apiKeyHelper")) << output->out;
    } else if (method == "api_key") {
      EXPECT_EQ(ours, QString::fromStdString(keySource)) << output->out;
    } else {
      EXPECT_EQ(ours, std::nullopt) << output->out;
    }
  }
}

}  // namespace
}  // namespace zarp::native_island
