// A plugin host over the scripted engine with a real data folder, the
// official source pointed at a throwaway key (through the test-only
// variables), and helpers that put rows into a store as the installs do.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include "fake_engine.h"
#include "official_signer.h"
#include "zarp/base/crypto.h"
#include "zarp/plugin_webview/local_commands.h"

namespace zarp::plugin_webview::testing {

inline std::string dev_package_text(std::string_view id, std::string_view permissions = R"(["ui.island"])") {
  return std::string(R"({"manifest":{"id":")") + std::string(id) +
         R"(","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},"permissions":)" +
         std::string(permissions) + R"(,"commands":["go"]},"files":{"a.js":""}})";
}

class LocalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarp-plugin-local-XXXXXX";
    data = mkdtemp(pattern);
    signer = std::make_unique<OfficialSigner>(data / "signer");
    setenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_ORIGIN", "https://plugins.example", 1);
    setenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_KEY", signer->public_key_base64().c_str(), 1);
    make_host(true);
    // Only builds made for tests read the variables that name the source.
    if (needs_official_source() && !official_source().ok())
      GTEST_SKIP() << "the official source is set only in ZARP_SERVICE_TEST_HOOKS builds";
  }
  virtual bool needs_official_source() const { return true; }
  void TearDown() override {
    unsetenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_ORIGIN");
    unsetenv("ZARP_TEST_ONLY_PLUGIN_OFFICIAL_KEY");
    std::filesystem::remove_all(data);
  }
  void make_host(bool development) {
    fake = std::make_unique<FakeHost>(development);
    fake->world->on_navigate = [this](const std::string& label) {
      if (pages_answer) fake->page_running(label);
    };
  }
  PluginWebviews& host() { return *fake->host; }

  // Opens the scope of `owner` for the current page load.
  Result<std::string> scope(std::string owner = "local", std::uint64_t epoch = 1) {
    ScopeRequest r{std::move(owner), epoch, std::nullopt, context_token(host()).value(), ++generation};
    return plugin_local_scope(host(), "main", r, data);
  }
  std::filesystem::path store_path(std::string owner = "local") {
    return std::filesystem::canonical(data / "local-plugins" / sha256_hex(owner)) / "plugins.sqlite";
  }
  // A row as an install writes it (S6), enabled or not.
  void put_row(const std::string& package_text, const std::vector<std::string>& grants, bool enabled = true,
               std::string owner = "local") {
    auto connection = open_plugin_store(store_path(owner)).value();
    const DevPackage package = read_package(package_text).value();
    const std::string canonical = encode_package(package);
    ASSERT_TRUE(connection
                    .execute(store_sql::kS6,
                             {db::sqlite::Value{package.manifest.id}, db::sqlite::Value{canonical},
                              db::sqlite::Value{grants_text(grants)}, db::sqlite::Value{text_digest(canonical)}})
                    .ok());
    ASSERT_TRUE(connection
                    .execute(store_sql::kS7,
                             {db::sqlite::Value{std::int64_t{enabled ? 1 : 0}}, db::sqlite::Value{package.manifest.id}})
                    .ok());
  }
  // The official countdown as an official install leaves it: its row and
  // the signed envelope it came in.
  void put_countdown(std::string_view version = "1.0.0", std::string owner = "local") {
    const std::string payload = countdown_package_text(version);
    put_row(payload, {"storage", "ui.desktop"}, true, owner);
    auto connection = open_plugin_store(store_path(owner)).value();
    ASSERT_TRUE(ensure_official_tables(connection).ok());
    const std::string envelope = signer->envelope(kPackagePrefix, payload);
    const std::string digest = text_digest(encode_package(read_package(payload).value()));
    ASSERT_TRUE(connection
                    .execute(store_sql::kS18, {db::sqlite::Value{digest},
                                               db::sqlite::Value{db::sqlite::Blob(envelope.begin(), envelope.end())}})
                    .ok());
  }
  std::string token() { return context_token(host()).value(); }

  std::filesystem::path data;
  std::unique_ptr<OfficialSigner> signer;
  std::unique_ptr<FakeHost> fake;
  bool pages_answer = true;
  std::uint64_t generation = 0;
};

}  // namespace zarp::plugin_webview::testing
