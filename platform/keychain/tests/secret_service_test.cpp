// The Secret Service lookup against the real GNOME Keyring daemon in a
// private D-Bus session with its own data folder, and without any bus.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "zarp/base/child_process.h"
#include "zarp/keychain/secret_service.h"
#include "zarp/testing/peers.h"

namespace zarp::keychain {
namespace {

namespace fs = std::filesystem;

TEST(SecretService, NoSessionBusFindsNoItem) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  auto read = secret_service_keychain().read_password("Codex Auth", "cli|0123456789abcdef");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read->has_value());
  if (restore) ::setenv("DBUS_SESSION_BUS_ADDRESS", restore->c_str(), 1);
}

// A session bus and an unlocked keyring of their own, torn down afterwards.
class PrivateKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    ZARP_REQUIRE_PEER(fs::exists("/usr/bin/dbus-daemon")) << "/usr/bin/dbus-daemon (scripts/bootstrap installs it)";
    ZARP_REQUIRE_PEER(fs::exists("/usr/bin/gnome-keyring-daemon"))
        << "/usr/bin/gnome-keyring-daemon (scripts/bootstrap installs it)";
    std::string pattern = (fs::temp_directory_path() / "zarp-keyring-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    ChildSpec bus{"/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1"}};
    bus.input_from_null = true;
    bus_.emplace(ChildProcess::start(bus).value());
    std::string address;
    char c;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      ssize_t n = ::read(bus_->output_fd(), &c, 1);
      if (n == 1 && c == '\n') break;
      if (n == 1) address += c;
      else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(address.empty()) << "dbus-daemon printed no address";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    auto keyring =
        ChildProcess::start(ChildSpec{"/usr/bin/gnome-keyring-daemon", {"--unlock", "--components=secrets"}});
    ASSERT_TRUE(keyring.ok()) << keyring.error();
    ASSERT_TRUE(keyring->write_input_and_close("test-password").ok());
    auto started = keyring->finish();
    ASSERT_TRUE(started.ok() && started->succeeded()) << (started.ok() ? started->err : started.error());
  }

  void TearDown() override {
    if (bus_) (void)bus_->kill_and_reap();  // the keyring daemon leaves with its bus
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // Stores an item the way another program would, under the attribute that
  // program uses for the account.
  static void store(const char* account_attribute, const char* service, const char* account, const char* secret) {
    const SecretSchema schema = {"org.freedesktop.Secret.Generic",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {account_attribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "test item", secret, nullptr, &error,
                                             "service", service, account_attribute, account, nullptr);
    std::string text = error ? error->message : "";
    if (error) g_error_free(error);
    ASSERT_TRUE(ok) << text;
  }

  fs::path root_;
  std::optional<ChildProcess> bus_;
};

TEST_F(PrivateKeyring, FindsItemsByServiceAndAccountAndNeverRemovesThem) {
  store("account", "cursor-access-token", "cursor-user", "token-of-cursor");
  store("username", "kimi-code", "oauth/kimi-code", "{\"access_token\":\"k\"}");
  Keychain k = secret_service_keychain();

  auto cursor = k.read_password("cursor-access-token", "cursor-user");
  ASSERT_TRUE(cursor.ok()) << cursor.error();
  EXPECT_EQ(*cursor, std::optional<std::string>("token-of-cursor"));
  auto kimi = k.read_password("kimi-code", "oauth/kimi-code");
  ASSERT_TRUE(kimi.ok()) << kimi.error();
  EXPECT_EQ(*kimi, std::optional<std::string>("{\"access_token\":\"k\"}"));

  for (auto [service, account] :
       {std::pair{"cursor-access-token", "someone-else"}, std::pair{"Codex Auth", "cursor-user"}}) {
    auto none = k.read_password(service, account);
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->has_value()) << service << " " << account;
  }

  EXPECT_EQ(k.remove_item("cursor-access-token", "cursor-user").outcome, RemoveOutcome::failed);
  EXPECT_EQ(*k.read_password("cursor-access-token", "cursor-user").value(), "token-of-cursor");
}

}  // namespace
}  // namespace zarp::keychain
