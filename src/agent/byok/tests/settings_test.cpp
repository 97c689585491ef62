#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "zarp/agent/byok/settings.h"
#include "zarp/base/fs.h"

namespace zarp::agent::byok {
namespace {

namespace fs = std::filesystem;

TEST(ByokExpectedCheck, ComparesTrimmedAddressesAndModels) {
  struct Case {
    const char* base_url;
    const char* model;
    bool passes;
  };
  const std::vector<Case> cases = {
      {" https://api.example.test/v1// ", " m ", true},
      {"https://api.example.test/v1", "other", false},
      {"https://api.example.test/v2", "m", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base_url);
    EXPECT_EQ(byok_expected_check("https://api.example.test/v1", "m", ByokEndpoint{c.base_url, c.model}).ok(),
              c.passes);
  }
  EXPECT_TRUE(byok_expected_check("x", "y", std::nullopt).ok());
  EXPECT_EQ(byok_expected_check("x", "y", ByokEndpoint{"z", "y"}).error(), errors::kConfigChanged);
  EXPECT_TRUE(is_chatgpt_base_url(" chatgpt://plan "));
  EXPECT_FALSE(is_chatgpt_base_url("chatgpt://plan/"));
}

TEST(ByokModelOptions, EffortsOnlyForTheOpenAiEndpoint) {
  auto plain = byok_model_options("https://models.example.test/v1", "gpt-5.4");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].id, "model");
  auto openai = byok_model_options("https://api.openai.com/v1/", "gpt-5.4");
  ASSERT_EQ(openai.size(), 3u);
  EXPECT_EQ(openai[1].options.back().name, "Extra High");
  EXPECT_EQ(openai[2].id, "fast");
  EXPECT_EQ(byok_model_options("https://api.openai.com", "o3")[1].options.size(), 3u);
}

TEST(ByokStatusRead, FreshInstallReportsNotConfiguredAndWritesTheFile) {
  std::string pattern = (fs::temp_directory_path() / "zarp-byok-status-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  credentials::CredentialStore store(root / "credentials");
  ByokPlaces places{store, "zarp.test.app", root / "data"};
  EXPECT_EQ(byok_status_read(places), ByokStatus{});
  EXPECT_TRUE(fs::exists(root / "data" / kStatusFileName));

  auto request = byok_save_request_from_json(
      *parse_json(R"({"baseUrl":"https://models.example.test/v1/","model":" m ","apiKey":" sk-1 "})"));
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request->provider, "openai");
  ASSERT_TRUE(byok_config_save(places, *request).ok());
  const ByokStatus saved = byok_status_read(places);
  EXPECT_TRUE(saved.configured);
  EXPECT_EQ(saved.base_url, "https://models.example.test/v1");
  EXPECT_EQ(saved.model, "m");
  auto loaded = byok_config_load_locked(places);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->api_key, "sk-1");
  EXPECT_FALSE(byok_save_request_from_json(*parse_json(R"({"baseUrl":"x","model":"m"})")).ok());
  fs::remove_all(root);
}

}  // namespace
}  // namespace zarp::agent::byok

namespace zarp::agent::byok {
namespace {

TEST(ByokStatusRead, AClearedKeyIsNotConfiguredForTheCacheAndForAFreshRead) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zarp-byok-clear-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root = pattern;
  const std::string unconfigured = byok_status_to_json(ByokStatus{});
  {
    credentials::CredentialStore store(root / "credentials");
    ByokPlaces places{store, "zarp.test.app", root / "data"};
    ASSERT_TRUE(
        byok_config_save(places, ByokSaveRequest{"openai", "https://models.example.test/v1", "m", "sk-1", std::nullopt})
            .ok());
    ASSERT_TRUE(byok_status_read(places).configured);
    ASSERT_TRUE(byok_config_clear(places).ok());
    EXPECT_EQ(byok_status_read(places), ByokStatus{});
    EXPECT_EQ(*read_file(root / "data" / kStatusFileName, 4096), unconfigured);
  }
  // Another process's view: nothing cached, the store and the file agree.
  credentials::CredentialStore fresh(root / "credentials");
  ByokPlaces places{fresh, "zarp.test.app", root / "data"};
  EXPECT_EQ(byok_status_read(places), ByokStatus{});
  EXPECT_EQ(byok_config_load_locked(places).error(), errors::kNoKeySaved);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace zarp::agent::byok
