/*
 * Checks how a usable access token is obtained: the stored record is read, returned while it has
 * enough time left, and otherwise refreshed at the token endpoint and written back. Most tests
 * store a secret, install a handler for the endpoint, call google_access_token and compare the
 * result with the store. Handlers run while a refresh is under way, so some of them change the
 * store or the auth generation at that moment. A refresh that is refused or overtaken by such a
 * change is expected to leave the store alone.
 */
#include <fstream>
#include <thread>

#include "google_fixture.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/google/google_requests.h"
#include "zarp/calendar/google/google_tokens.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar::google {
namespace {

using namespace std::chrono_literals;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::json_reply;

class GoogleTokensTest : public testing::GoogleFixture {};

TEST_F(GoogleTokensTest, NothingStored) {
  EXPECT_EQ(google_access_token(std::nullopt, *env_).error(), credentials::errors::kGoogleNotConnected);
  EXPECT_TRUE(requests().empty());
}

TEST_F(GoogleTokensTest, RefreshesOnlyWithinSixtySecondsOfExpiry) {
  serve([](const FakeRequest&) { return json_reply(200, R"({"access_token":"at-2","expires_in":3599})"); });
  auto secret = valid_secret();
  // The limit is inclusive: with 61 seconds left the stored token is used as it is, with 60 left
  // it is refreshed.
  secret.expires_at = now_s() + 61;
  store_secret(secret);
  EXPECT_EQ(google_access_token(std::nullopt, *env_)->access_token, "at-1");
  EXPECT_TRUE(requests().empty());

  secret.expires_at = now_s() + 60;
  store_secret(secret);
  auto refreshed = google_access_token(std::nullopt, *env_);
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  EXPECT_EQ(refreshed->access_token, "at-2");
  EXPECT_EQ(refreshed->expires_at, now_s() + 3599);
  // The new token must already be in the store when the call returns, or the next caller would
  // refresh again.
  EXPECT_EQ(stored_secret(), *refreshed);

  auto sent = token_requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/token");
  // The body is compared as one string, so the order of the form fields matters here.
  EXPECT_EQ(sent[0].body, "client_id=cid&client_secret=csecret&refresh_token=rt-1&grant_type=refresh_token");
}

TEST_F(GoogleTokensTest, RefreshKeepsWhatTheReplyLeavesOut) {
  auto secret = valid_secret();
  secret.expires_at = 0;
  store_secret(secret);
  // The reply has no expires_in, so the lifetime falls back to 3600 seconds. A blank scope counts
  // as left out, and the missing refresh token keeps rt-1, without which no later refresh could be
  // made.
  serve([](const FakeRequest&) { return json_reply(200, R"({"access_token":"at-2","scope":"  ","unknown":1})"); });
  auto kept = google_access_token(std::nullopt, *env_);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->refresh_token, "rt-1");
  EXPECT_EQ(kept->scope, secret.scope);
  EXPECT_EQ(kept->expires_at, now_s() + 3600);
  EXPECT_EQ(kept->email, secret.email);

  // The second round starts from the record the first refresh wrote, expired again by hand. This
  // time the reply names a refresh token and a scope, and both replace the stored ones.
  auto again = stored_secret();
  again.expires_at = 0;
  store_secret(again);
  serve([](const FakeRequest&) {
    return json_reply(200, R"({"access_token":"at-3","refresh_token":"rt-2","scope":"s1 s2","expires_in":10})");
  });
  auto replaced = google_access_token(std::nullopt, *env_);
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(replaced->refresh_token, "rt-2");
  EXPECT_EQ(replaced->scope, "s1 s2");
}

TEST_F(GoogleTokensTest, RefusedOrUnreadableRefreshLeavesTheRecord) {
  auto secret = valid_secret();
  secret.expires_at = 0;
  store_secret(secret);
  // The raw text is kept, so even a rewrite of the same values in another layout would be noticed.
  const auto before = stored_text();
  serve([](const FakeRequest&) {
    return json_reply(400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})");
  });
  EXPECT_EQ(google_access_token(std::nullopt, *env_).error(),
            "Google 请求失败（400）：Token has been expired or revoked.");
  // Status 200 is not enough: without access_token the reply is a failure and nothing is written.
  serve([](const FakeRequest&) { return json_reply(200, R"({"expires_in":10})"); });
  EXPECT_EQ(google_access_token(std::nullopt, *env_).error(),
            std::string(errors::kUnreadableTokenReply) + "missing field `access_token` at line 1 column 17");
  EXPECT_EQ(stored_text(), before);
}

TEST_F(GoogleTokensTest, TwoConcurrentCallersShareOneRefresh) {
  auto secret = valid_secret();
  // Five seconds left is inside the sixty-second limit, so both callers find a token that needs a
  // refresh.
  secret.expires_at = now_s() + 5;
  store_secret(secret);
  serve([](const FakeRequest&) {
    FakeResponse r = json_reply(200, R"({"access_token":"at-2","expires_in":3600})");
    r.delay = 200ms;  // the second caller arrives while this refresh runs
    return r;
  });
  // Both start as failures, so a thread that assigned nothing would fail the assertion below.
  Result<credentials::GoogleSecret> a = fail(""), b = fail("");
  std::thread first([&] { a = google_access_token(std::nullopt, *env_); });
  std::thread second([&] { b = google_access_token(std::nullopt, *env_); });
  first.join();
  second.join();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->access_token, "at-2");
  EXPECT_EQ(b->access_token, "at-2");
  // The caller that waited has to look at the store again: at-2 has 3600 seconds left, so it needs
  // no request. Going by the record from before the wait, it would send rt-1 a second time.
  EXPECT_EQ(token_requests().size(), 1u);
}

TEST_F(GoogleTokensTest, ConnectOrDisconnectDuringTheRefreshWins) {
  auto secret = valid_secret();
  secret.expires_at = 0;
  store_secret(secret);
  const auto before = stored_text();
  serve([](const FakeRequest&) {
    // A Google connect starts while the refresh waits for Google.
    EXPECT_TRUE(bump_calendar_auth_generation(google_auth_lock()).ok());
    return json_reply(200, R"({"access_token":"at-2"})");
  });
  // The endpoint's answer was good, but the generation moved while it was awaited, so the new
  // token is dropped and not written over what the connect may store.
  EXPECT_EQ(google_access_token(std::nullopt, *env_).error(), calendar::errors::kAuthChanged);
  EXPECT_EQ(stored_text(), before);

  // Another provider's connect does not count.
  serve([](const FakeRequest&) {
    EXPECT_TRUE(bump_calendar_auth_generation(caldav_auth_lock()).ok());
    return json_reply(200, R"({"access_token":"at-2"})");
  });
  // The first call wrote nothing, so the record is still expired and this call refreshes too.
  EXPECT_EQ(google_access_token(std::nullopt, *env_)->access_token, "at-2");
}

TEST_F(GoogleTokensTest, StoredRecordReplacedDuringTheRefresh) {
  auto secret = valid_secret();
  secret.expires_at = 0;
  store_secret(secret);
  serve([this, secret](const FakeRequest&) {
    auto other = secret;
    other.access_token = "written elsewhere";
    // This write does not bump the auth generation, so only a look at the stored record itself can
    // reveal the change.
    store_secret(other);
    return json_reply(200, R"({"access_token":"at-2"})");
  });
  EXPECT_EQ(google_access_token(std::nullopt, *env_).error(), credentials::errors::kChanged);
  EXPECT_EQ(stored_secret().access_token, "written elsewhere");
}

TEST_F(GoogleTokensTest, AccountChecks) {
  store_secret(valid_secret());
  // Surrounding spaces and letter case do not matter when accounts are compared.
  EXPECT_TRUE(google_access_token(std::string(" ME@Example.com "), *env_).ok());
  EXPECT_EQ(google_access_token(std::string("other@example.com"), *env_).error(), calendar::errors::kAccountChanged);
  // While this scope lives, a call that names no account is held to the scope's account.
  AuditAccountScope scope(std::string("other@example.com"));
  EXPECT_EQ(google_access_token(std::nullopt, *env_).error(), calendar::errors::kAccountChanged);
}

TEST_F(GoogleTokensTest, LegacyFileMovesIntoTheStoreThenDamagedRecord) {
  auto legacy = *credentials::legacy_google_auth_path(env_->places);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the call below reads it.
  std::ofstream(legacy) << credentials::google_secret_to_json(valid_secret());
  auto moved = google_access_token(std::nullopt, *env_);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->access_token, "at-1");
  // The old file must be gone after the move, so that the token is not kept in two places.
  EXPECT_FALSE(std::filesystem::exists(legacy));
  EXPECT_EQ(stored_secret(), valid_secret());

  ASSERT_TRUE(credentials::credential_write(*store_, env_->places.service, credentials::kGoogleAccount, "{}").ok());
  // rfind with position 0 tests for a prefix, so details may follow the fixed message.
  EXPECT_EQ(google_access_token(std::nullopt, *env_).error().rfind(credentials::errors::kGoogleDamaged, 0), 0u);
}

TEST_F(GoogleTokensTest, StalledTokenEndpointCannotHoldTheTokenLock) {
  auto secret = valid_secret();
  secret.expires_at = 0;
  store_secret(secret);
  serve([](const FakeRequest&) {
    FakeResponse r;
    r.stall = true;
    return r;
  });
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(google_access_token(std::nullopt, *env_).error(), errors::kUnreachable);
  // A second attempt of 20 s would also break this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);  // the 20 s limit, not forever
  // The timed-out call must have released the lock, or later token requests would be stuck behind
  // it.
  EXPECT_TRUE(google_token_lock().lock().has_value());
}

TEST(GoogleTokenHelpers, NonBlankText) {
  // Text that is not blank comes back untrimmed. The next case shows that the wide space U+3000
  // counts as blank.
  EXPECT_EQ(non_blank_text(std::string(" a ")), " a ");
  EXPECT_EQ(non_blank_text(std::string(" \t\u3000")), std::nullopt);
  EXPECT_EQ(non_blank_text(std::nullopt), std::nullopt);
  EXPECT_EQ(non_blank_text(std::string("")), std::nullopt);
}

}  // namespace
}  // namespace zarp::calendar::google
