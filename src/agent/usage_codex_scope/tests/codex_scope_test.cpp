// The Codex sign-in fingerprint: which stored sign-ins count, what changes
// it, and files that must not be read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "usage_test_env.h"
#include "zarp/agent/usage/codex_scope.h"
#include "zarp/keychain/fake_keychain.h"

namespace zarp::agent::usage {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSignIn = R"({"tokens":{"access_token":"at-1"}})";

TEST(CodexScope, LoginValidity) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {kSignIn, true},
      {R"({"auth_mode":"chatgpt","OPENAI_API_KEY":null,"tokens":{"access_token":"x"}})", true},
      {R"({"auth_mode":null,"tokens":{"access_token":"x"}})", true},
      {R"({"auth_mode":"apikey","tokens":{"access_token":"x"}})", false},
      {R"({"OPENAI_API_KEY":"sk-1","tokens":{"access_token":"x"}})", false},
      {R"({"tokens":{"access_token":""}})", false},
      {R"({"tokens":{"access_token":5}})", false},
      {R"({"tokens":{}})", false},
      {R"([1])", false},
      {"not json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(codex_login_valid(c.text), c.valid) << c.text;
}

class Fingerprint : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "codex-scope-XXXXXX").string();
    root_ = fs::canonical(::mkdtemp(pattern.data()));
    fs::create_directories(root_ / "codex");
    std::ofstream(root_ / "codex-bin") << "#!/bin/sh\n";
    context_.env = testing::env_from(env_);
    context_.keychain = keychain::fake_keychain(keys_);
    env_["CODEX_HOME"] = (root_ / "codex").string();
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& name, const std::string& text) { std::ofstream(root_ / "codex" / name) << text; }
  std::optional<std::string> print() {
    std::optional<fs::path> home = codex_home(context_);
    if (!home) return std::nullopt;
    return codex_auth_fingerprint(context_, *home, root_ / "codex-bin");
  }
  void keyring(const std::string& text) { keys_->items[{"Codex Auth", codex_keyring_account(root_ / "codex")}] = text; }

  fs::path root_;
  testing::EnvMap env_;
  std::shared_ptr<keychain::FakeKeychainState> keys_ = std::make_shared<keychain::FakeKeychainState>();
  UsageContext context_;
};

TEST_F(Fingerprint, FileStoreFollowsTheSignIn) {
  EXPECT_EQ(print(), std::nullopt) << "no auth.json";
  write("auth.json", kSignIn);
  std::optional<std::string> first = print();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 64u);
  EXPECT_EQ(print(), first) << "deterministic";
  write("auth.json", R"({"tokens":{"access_token":"at-2"}})");
  EXPECT_NE(print(), first) << "another account";
  write("config.toml", "model = \"x\"\n");
  std::optional<std::string> with_config = print();
  EXPECT_TRUE(with_config);
  write("config.toml", "model = [\n");
  EXPECT_EQ(print(), std::nullopt) << "invalid TOML";
  write("config.toml", "cli_auth_credentials_store = \"vault\"\n");
  EXPECT_EQ(print(), std::nullopt) << "unknown store";
  env_["CODEX_HOME"] = (root_ / "missing").string();
  EXPECT_EQ(print(), std::nullopt);
}

TEST_F(Fingerprint, KeyringAndAutoStores) {
  write("config.toml", "cli_auth_credentials_store = \"keyring\"\n");
  write("auth.json", kSignIn);
  EXPECT_EQ(print(), std::nullopt) << "keyring mode ignores the file";
  keyring(kSignIn);
  std::optional<std::string> keyring_print = print();
  ASSERT_TRUE(keyring_print);
  keyring(R"({"auth_mode":"apikey","tokens":{"access_token":"x"}})");
  EXPECT_EQ(print(), std::nullopt);

  write("config.toml", "cli_auth_credentials_store = \"auto\"\n");
  keyring("{}");
  EXPECT_EQ(print(), std::nullopt) << "an empty keychain object means signed out";
  keys_->items.clear();
  EXPECT_TRUE(print()) << "the file alone serves, unchecked";
  fs::remove(root_ / "codex" / "auth.json");
  EXPECT_EQ(print(), std::nullopt);
}

TEST_F(Fingerprint, FilesThatAreNotPlainSmallFilesAreRefused) {
  ASSERT_EQ(::mkfifo((root_ / "codex" / "auth.json").c_str(), 0600), 0);
  EXPECT_EQ(print(), std::nullopt) << "a FIFO is not read (and does not block)";
  fs::remove(root_ / "codex" / "auth.json");
  write("auth.json",
        std::string(R"({"tokens":{"access_token":"x"},"pad":")") + std::string(kCodexFileLimit, 'a') + "\"}");
  EXPECT_EQ(print(), std::nullopt) << "over 1 MiB";
  write("auth.json", kSignIn);
  EXPECT_EQ(codex_auth_fingerprint(context_, root_ / "codex", root_ / "codex"), std::nullopt)
      << "executable is a folder";
}

}  // namespace
}  // namespace zarp::agent::usage
