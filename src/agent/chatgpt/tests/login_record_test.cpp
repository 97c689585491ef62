// The stored hosted-model sign-in as the status and the token provider read
// it back: which records are readable, what their optional members default
// to, and that a damaged one reads as signed out without its tokens.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "zarp/agent/chatgpt/login.h"

namespace zarp::agent::chatgpt {
namespace {

namespace fs = std::filesystem;

TEST(ChatgptLoginRecord, DamagedRecordsReadAsSignedOut) {
  std::string pattern = (fs::temp_directory_path() / "zarp-chatgpt-record-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  credentials::CredentialStore store(root / "credentials");
  const ChatgptPlaces places{store, "zarp.test.app", root / "data"};
  const ChatgptSettings settings{"dynamic", "https://auth.example.test", "https://api.example.test/v1", "Zarp"};

  const std::vector<std::pair<std::string, std::string>> damaged{
      {"no clientId", R"({"access":"a","refresh":"r","expiresAt":1})"},
      {"no access", R"({"refresh":"r","expiresAt":1,"clientId":"c"})"},
      {"refresh not text", R"({"access":"a","refresh":7,"expiresAt":1,"clientId":"c"})"},
      {"expiresAt as text", R"({"access":"a","refresh":"r","expiresAt":"1","clientId":"c"})"},
      {"expiresAt with a fraction", R"({"access":"a","refresh":"r","expiresAt":1.5,"clientId":"c"})"},
      {"expiresAt beyond 64 bits", R"({"access":"a","refresh":"r","expiresAt":9223372036854775808,"clientId":"c"})"},
      {"email not text", R"({"access":"a","refresh":"r","expiresAt":1,"clientId":"c","email":1})"},
      {"direct not a boolean", R"({"access":"a","refresh":"r","expiresAt":1,"clientId":"c","direct":"yes"})"},
      {"a key twice", R"({"access":"a","access":"b","refresh":"r","expiresAt":1,"clientId":"c"})"},
      {"not an object", R"(["a","r",1,"c"])"},
  };
  for (const auto& [name, text] : damaged) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(credentials::credential_write(store, "zarp.test.app", kCredentialAccount, text).ok());
    auto read = chatgpt_login_read(places);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), errors::kRecordCorrupt);
    const ChatgptStatus status = chatgpt_status_read(places, settings);
    EXPECT_FALSE(status.connected);
    EXPECT_FALSE(status.email.has_value());
    EXPECT_FALSE(status.plan_usage);
  }

  // Optional members: no e-mail is none, no direct flag is plan usage, a
  // null e-mail is none, and members of later versions are ignored.
  ASSERT_TRUE(credentials::credential_write(store, "zarp.test.app", kCredentialAccount,
                                            R"({"access":"a","refresh":"r","expiresAt":-5,"clientId":"c",)"
                                            R"("email":null,"idToken":"later"})")
                  .ok());
  auto read = chatgpt_login_read(places);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, (ChatgptLogin{"a", "r", -5, "c", std::nullopt, true}));
  const ChatgptStatus status = chatgpt_status_read(places, settings);
  EXPECT_TRUE(status.connected);
  EXPECT_TRUE(status.plan_usage);
  // The status carries neither token nor client.
  const std::string shown = chatgpt_status_to_json(status);
  for (const char* secret : {"\"a\"", "\"r\"", "\"c\""}) EXPECT_EQ(shown.find(secret), std::string::npos) << shown;

  // Nothing saved: no record and no failure.
  ASSERT_TRUE(credentials::credential_delete(store, "zarp.test.app", kCredentialAccount).ok());
  read = chatgpt_login_read(places);
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->has_value());
  fs::remove_all(root);
}

}  // namespace
}  // namespace zarp::agent::chatgpt
