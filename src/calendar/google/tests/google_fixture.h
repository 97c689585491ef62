// A Google account against local fakes: the Calendar API host and the token
// endpoint of the build answered by one HTTPS fake (connect-to mapping and a
// test CA, so the real https addresses are used), a temporary credential
// store, a settable wall clock and recorded retry pauses.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../../../storage/db/tests/test_folder.h"
#include "fake_http_server.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/credentials/calendar_credentials.h"
#include "zarp/net/net_settings.h"

namespace zarp::calendar::google::testing {

using net::testing::FakeRequest;
using net::testing::FakeResponse;

FakeResponse json_reply(int status, std::string body);

class GoogleFixture : public ::testing::Test {
 protected:
  GoogleFixture();
  ~GoogleFixture() override;

  static void SetUpTestSuite();
  static void TearDownTestSuite();

  // Requests to the token endpoint and to the Calendar API go here.
  void serve(net::testing::FakeHandler handler);
  std::vector<FakeRequest> requests() const;
  std::vector<FakeRequest> token_requests() const;

  void store_secret(const credentials::GoogleSecret& secret);
  std::optional<std::string> stored_text() const;
  credentials::GoogleSecret stored_secret() const;
  credentials::GoogleSecret valid_secret() const;  // expires in an hour

  int64_t now_s() const { return now_ms_ / 1000; }
  std::vector<std::chrono::milliseconds> pauses() const;

  static inline std::filesystem::path certs_folder_;
  static inline net::testing::TestCertificates certs_;

  db::testing::TestFolder folder_;  // declared first: removed after everything that uses it
  const std::filesystem::path& root_ = folder_.path;
  std::unique_ptr<credentials::CredentialStore> store_;
  std::atomic<int64_t> now_ms_{1'800'000'000'123};
  mutable std::mutex pauses_mutex_;
  std::vector<std::chrono::milliseconds> pauses_;
  std::unique_ptr<GoogleEnv> env_;
  std::unique_ptr<net::testing::FakeHttpServer> server_;
  std::unique_ptr<net::ScopedNetSettings> settings_;
};

using net::testing::host_of;

}  // namespace zarp::calendar::google::testing
