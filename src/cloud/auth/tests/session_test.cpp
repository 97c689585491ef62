#include "zarp/cloud_auth/session.h"

#include <gtest/gtest.h>

#include "cloud_fixture.h"
#include "zarp/cloud_auth/account.h"
#include "zarp/cloud_auth/cloud_http.h"
#include "zarp/credentials/store.h"

namespace zarp::cloud_auth {
namespace {

using testing::CloudTest;
using testing::FakeRequest;
using testing::FakeResponse;

constexpr std::int64_t kNow = 1'800'000'000;

class SessionTest : public CloudTest {
 protected:
  // Alice signed in: her session stored under her credential id, expiring at `expires_at`.
  SessionOwner sign_in(std::int64_t expires_at) {
    Json body = Json::object();
    body["email"] = "alice@example.com";
    body["password"] = "alice-password";
    CloudGrant grant = cloud_token_grant(config(), kGrantPassword, body).value();
    SessionOwner owner{config(), grant.user_id, credential_owner(config(), grant.user_id)};
    EXPECT_TRUE(
        cloud_session_store(owner.credential_id, {grant.access_token, grant.refresh_token, expires_at, grant.user_id})
            .ok());
    return owner;
  }
  std::string stored_text(const SessionOwner& owner) {
    return credentials::credential_read(credentials::cloud_session_service(), owner.credential_id).value().value();
  }
};

TEST(SessionJson, WritesTheKeysInOrderAndReadsOnlyWholeSessions) {
  const Session s{"a", "r", 42, "u"};
  EXPECT_EQ(session_json(s), R"({"access_token":"a","refresh_token":"r","expires_at":42,"user_id":"u"})");
  EXPECT_EQ(session_from_text(R"({"user_id":"u","expires_at":42,"refresh_token":"r","access_token":"a","x":1})")
                .value()
                .expires_at,
            42);
  for (const char* bad : {R"({"access_token":"a","refresh_token":"r","expires_at":42})",
                          R"({"access_token":"a","refresh_token":"r","expires_at":"42","user_id":"u"})", "[]", ""})
    EXPECT_EQ(session_from_text(bad).error(), "CLOUD_INVALID_SESSION") << bad;
}

TEST_F(SessionTest, RefreshesOnlyWithinAMinuteOfExpiryOrWhenForced) {
  SessionOwner owner = sign_in(kNow + 61);
  const int before = cloud().grants("refresh_token");
  Result<Session> kept = cloud_session_valid(owner, false, [] { return kNow; });
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->expires_at, kNow + 61);
  EXPECT_EQ(cloud().grants("refresh_token"), before);

  Result<Session> forced = cloud_session_valid(owner, true, [] { return kNow; });
  ASSERT_TRUE(forced.ok()) << forced.error();
  EXPECT_EQ(cloud().grants("refresh_token"), before + 1);
  EXPECT_EQ(stored_text(owner), session_json(forced.value()));

  SessionOwner due = sign_in(kNow + 60);
  Result<Session> refreshed = cloud_session_valid(due, false, [] { return kNow; });
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  EXPECT_EQ(refreshed->expires_at, kNow + 3600);
  EXPECT_EQ(cloud().grants("refresh_token"), before + 2);
  // The stored pair is the latest the service gave.
  EXPECT_EQ(session_from_text(stored_text(due)).value().refresh_token, refreshed->refresh_token);
}

TEST_F(SessionTest, ASessionChangedDuringTheRefreshIsKeptAndTheRefreshRefused) {
  SessionOwner owner = sign_in(kNow);
  const Session newer{"newer-access", "newer-refresh", kNow + 7200, testing::kAlice};
  cloud().set_interceptor([&](const FakeRequest& request) -> std::optional<FakeResponse> {
    // Another command stores its own refresh while this one waits for the service.
    if (request.target.find("grant_type=refresh_token") != std::string::npos) {
      EXPECT_TRUE(cloud_session_store(owner.credential_id, newer).ok());
    }
    return std::nullopt;
  });
  Result<Session> valid = cloud_session_valid(owner, false, [] { return kNow; });
  ASSERT_FALSE(valid.ok());
  EXPECT_EQ(valid.error(), "保存的授权已变化，请刷新连接后重试");
  EXPECT_EQ(stored_text(owner), session_json(newer));
}

TEST_F(SessionTest, FailuresLeaveTheStoredSessionAlone) {
  SessionOwner owner = sign_in(kNow);
  const std::string before = stored_text(owner);
  SessionOwner other = owner;
  other.subject = testing::kBob;
  EXPECT_EQ(cloud_session_valid(other, false, [] { return kNow; }).error(), "CLOUD_INVALID_SESSION");

  cloud().set_interceptor([](const FakeRequest&) -> std::optional<FakeResponse> {
    FakeResponse busy;
    busy.status = 503;
    return busy;
  });
  EXPECT_EQ(cloud_session_valid(owner, false, [] { return kNow; }).error(), "CLOUD_NETWORK_ERROR");
  EXPECT_EQ(stored_text(owner), before);

  SessionOwner nobody{config(), testing::kBob, credential_owner(config(), testing::kBob)};
  EXPECT_EQ(cloud_session_read(nobody.credential_id).error(), "CLOUD_LOGIN_REQUIRED");
  ASSERT_TRUE(credentials::credential_write(credentials::cloud_session_service(), nobody.credential_id, "{}").ok());
  EXPECT_EQ(cloud_session_read(nobody.credential_id).error(), "CLOUD_INVALID_SESSION");
}

}  // namespace
}  // namespace zarp::cloud_auth
