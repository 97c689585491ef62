// An Outlook account against the local fake of Graph and the token endpoint:
// the main database and the credential store in a temporary folder, the
// real Microsoft host names sent to the fake (connect-to, test CA), a
// settable wall clock and a client id of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "fake_graph.h"
#include "provider_test_env.h"
#include "zarp/calendar/outlook/outlook_credential.h"

namespace zarp::calendar::outlook::testing {

inline constexpr const char* kStart = "2026-01-01T00:00:00Z";
inline constexpr const char* kEnd = "2026-02-01T00:00:00Z";
inline constexpr const char* kAccount = "me@example.com";
inline constexpr const char* kWriteGrant = "openid profile offline_access User.Read Calendars.ReadWrite";

class OutlookFixture : public ::testing::Test {
 protected:
  OutlookFixture();
  ~OutlookFixture() override;

  static void SetUpTestSuite();
  static void TearDownTestSuite();

  int64_t now_s() const { return now_ms_ / 1000; }
  // Valid for an hour, write grant, account kAccount, access token "at-1".
  OutlookCredential valid_credential() const;
  void store_credential(const OutlookCredential& credential);
  std::optional<std::string> stored_text() const;
  std::optional<OutlookCredential> stored_credential() const;

  // Two calendars: "work" (default, writable) and "team" (read-only).
  void add_two_calendars();

  static inline std::filesystem::path certs_folder_;
  static inline net::testing::TestCertificates certs_;

  calendar::testing::ProviderTestEnv provider_env_;  // database, credential store, no proxy
  std::atomic<int64_t> now_ms_{1'800'000'000'123};
  std::unique_ptr<OutlookEnv> env_;
  std::unique_ptr<FakeGraph> graph_;
};

}  // namespace zarp::calendar::outlook::testing
