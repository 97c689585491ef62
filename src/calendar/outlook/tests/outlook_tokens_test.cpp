// The stored Outlook sign-in and its token refresh against the fake token
// endpoint.
#include <thread>

#include "outlook_fixture.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/outlook/outlook_tokens.h"
#include "zarp/credentials/store.h"
#include "zarp/oauth/query_params.h"

namespace zarp::calendar::outlook {
namespace {

using namespace std::chrono_literals;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::json_reply;

// Checks how outlook_access_token hands out the stored sign-in and when it refreshes it first. A
// test typically puts a credential record in the store, scripts the fake endpoint with
// token_reply, asks for a token, then compares three things: the returned credential, the stored
// record and the requests the fake saw. The script has to be in place before the call that
// triggers the refresh. It stays until the next token_reply, so one script can answer several
// refreshes.
class OutlookTokensTest : public testing::OutlookFixture {
 protected:
  void token_reply(std::function<FakeResponse(const FakeRequest&)> reply) {
    auto guard = graph_->lock();
    graph_->data().token_reply = std::move(reply);
  }
  // Status and body are captured by value because the lambda runs later, when a refresh request
  // arrives and these parameters are gone.
  void token_reply(int status, std::string body) {
    token_reply([status, body](const FakeRequest&) { return json_reply(status, body); });
  }
  // One second past expiry is well inside the refresh margin, so the next token request has to go
  // to the endpoint with "rt-1".
  OutlookCredential expired() const {
    OutlookCredential c = valid_credential();
    c.expires_at = now_s() - 1;
    return c;
  }
};

TEST_F(OutlookTokensTest, NothingStoredOrAnUnreadableRecord) {
  EXPECT_EQ(outlook_access_token(std::nullopt, *env_).error(), errors::kNotConnected);
  // The last text is well-formed JSON with the six members of a record, but its expires_at is 1.5.
  // A fractional time makes the whole record unreadable instead of being rounded.
  for (const char* text : {"{}", "not json", R"({"access_token":"a","refresh_token":"r","expires_at":1.5,
      "account":"","client_id":"c","scope":""})"}) {
    provider_env_.store(kOutlookCredentialAccount, text);
    EXPECT_EQ(outlook_access_token(std::nullopt, *env_).error(), errors::kCredentialUnreadable) << text;
  }
  // Neither a missing nor an unreadable record leads to a refresh attempt; both end before the
  // network.
  EXPECT_TRUE(graph_->requests().empty());
}

TEST_F(OutlookTokensTest, StoredRecordRoundTripsInItsMemberOrder) {
  const OutlookCredential c = valid_credential();
  // The comparison is on the raw text, so reordering or renaming a member in the writer fails here
  // even if the reader still copes with it.
  EXPECT_EQ(outlook_credential_json(c),
            R"({"access_token":"at-1","refresh_token":"rt-1","expires_at":)" + std::to_string(now_s() + 3600) +
                R"(,"account":"me@example.com","client_id":"client-1","scope":")" + testing::kWriteGrant + R"("})");
  EXPECT_EQ(outlook_credential_from_json(outlook_credential_json(c)).value(), c);
}

TEST_F(OutlookTokensTest, RefreshedWithinNinetySecondsOfExpiry) {
  OutlookCredential c = valid_credential();
  // With 91 seconds left the stored token is returned as it is; with 90 left, below, it is
  // refreshed. The margin therefore includes its limit.
  c.expires_at = now_s() + 91;
  store_credential(c);
  auto used = outlook_access_token(std::nullopt, *env_);
  ASSERT_TRUE(used.ok()) << used.error();
  EXPECT_EQ(used->credential, c);
  EXPECT_TRUE(graph_->token_requests().empty());

  c.expires_at = now_s() + 90;
  store_credential(c);
  // This reply names neither account nor client, so the expected record takes both from the old
  // one, while tokens, scope and expiry (now plus 3599) come from the reply.
  token_reply(200, R"({"access_token":"at-2","refresh_token":"rt-2","expires_in":3599,"scope":"Calendars.ReadWrite"})");
  auto refreshed = outlook_access_token(std::nullopt, *env_);
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  const OutlookCredential expected{
      "at-2", "rt-2", now_s() + 3599, testing::kAccount, "client-1", "Calendars.ReadWrite"};
  EXPECT_EQ(refreshed->credential, expected);
  // The refreshed credential has to be saved as well as returned; otherwise the next caller would
  // send the replaced "rt-1" again.
  EXPECT_EQ(stored_credential(), expected);

  auto sent = graph_->token_requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/common/oauth2/v2.0/token");
  // The stored grant allows writing, so the refresh asks for the write scopes. The next test
  // covers the read-only choice.
  EXPECT_EQ(oauth::form_query_pairs(sent[0].body), (oauth::QueryPairs{{"client_id", "client-1"},
                                                                      {"grant_type", "refresh_token"},
                                                                      {"refresh_token", "rt-1"},
                                                                      {"scope", kOutlookWriteScopes}}));
}

TEST_F(OutlookTokensTest, ReadOnlyGrantRefreshesWithTheReadScope) {
  OutlookCredential c = expired();
  c.scope = "openid Calendars.Read";
  // A refresh token belongs to the client it was issued to, so the refresh must send the client id
  // of the stored record and not "client-1", the one a new sign-in would get.
  c.client_id = "the-client-of-that-sign-in";
  store_credential(c);
  token_reply(200, R"({"access_token":"at-2"})");
  ASSERT_TRUE(outlook_access_token(std::nullopt, *env_).ok());
  auto pairs = oauth::form_query_pairs(graph_->token_requests().at(0).body);
  EXPECT_EQ(oauth::first_query_value(pairs, "scope"), kOutlookReadScopes);
  EXPECT_EQ(oauth::first_query_value(pairs, "client_id"), "the-client-of-that-sign-in");
}

TEST_F(OutlookTokensTest, WhatTheReplyLeavesOutAndItsLifetime) {
  // Members missing from the reply keep their old values. A missing, fractional, quoted or too
  // large expires_in counts as 3600 seconds: 18446744073709551615 does not fit a signed 64-bit
  // integer. The largest value that does fit is accepted, and so is -5.
  struct Case {
    const char* reply;
    std::string refresh_token, scope;
    int64_t lifetime;
  } cases[] = {
      {R"({"access_token":"n"})", "rt-1", testing::kWriteGrant, 3600},
      {R"({"access_token":"n","refresh_token":"rt-9","scope":"Calendars.Read"})", "rt-9", "Calendars.Read", 3600},
      {R"({"access_token":"n","expires_in":12.5})", "rt-1", testing::kWriteGrant, 3600},
      {R"({"access_token":"n","expires_in":"100"})", "rt-1", testing::kWriteGrant, 3600},
      {R"({"access_token":"n","expires_in":18446744073709551615})", "rt-1", testing::kWriteGrant, 3600},
      {R"({"access_token":"n","expires_in":9223372036854775807})", "rt-1", testing::kWriteGrant,
       std::numeric_limits<int64_t>::max()},
      {R"({"access_token":"n","expires_in":-5})", "rt-1", testing::kWriteGrant, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // The preceding round saved a refreshed record, so the expired one is put back. Without it, a
    // round after a 3600-second lifetime would get the cached token and send nothing, and "rt-9"
    // would leak into the following case.
    store_credential(expired());
    token_reply(200, c.reply);
    auto got = outlook_access_token(std::nullopt, *env_);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->credential.access_token, "n");
    EXPECT_EQ(got->credential.refresh_token, c.refresh_token);
    EXPECT_EQ(got->credential.scope, c.scope);
    // Adding the current time to the largest int64_t would overflow, so the expiry is expected to
    // stop at that maximum. The other lifetimes are simply added, and -5 gives a time five seconds
    // ago.
    const int64_t expected_expiry =
        c.lifetime == std::numeric_limits<int64_t>::max() ? c.lifetime : now_s() + c.lifetime;
    EXPECT_EQ(got->credential.expires_at, expected_expiry);
    EXPECT_EQ(got->credential.account, testing::kAccount);
  }
  // A lifetime in the past makes the next request refresh again.
  const auto before = graph_->token_requests().size();
  // This works because the -5 case is the last row and its record is still stored. A row with a
  // normal lifetime added after it would leave a valid token and no second request.
  ASSERT_TRUE(outlook_access_token(std::nullopt, *env_).ok());
  EXPECT_EQ(graph_->token_requests().size(), before + 1);
}

TEST_F(OutlookTokensTest, FailedRefreshLeavesTheStoredSignIn) {
  // A status other than 200 is a refusal whatever the body says. After a 200 the body must be
  // JSON, then hold an access token as a member, then grant a calendar scope. Scope names are
  // compared whole: "Calendars.ReadWriteShared" begins with a calendar scope but does not count as
  // one.
  struct Case {
    int status;
    const char* body;
    const char* error;
  } cases[] = {
      {400, R"({"error":"invalid_grant"})", errors::kTokenRefused},
      {500, "", errors::kTokenRefused},
      {200, "<html>", errors::kTokenReplyInvalid},
      {200, R"({"refresh_token":"r"})", errors::kNoAccessToken},
      {200, R"(["access_token"])", errors::kNoAccessToken},
      {200, R"({"access_token":"a","scope":"openid User.Read"})", errors::kNoCalendarScope},
      {200, R"({"access_token":"a","scope":"Calendars.ReadWriteShared"})", errors::kNoCalendarScope},
  };
  // Storing the record once is enough, because a failed refresh must leave it untouched and still
  // expired for the next case.
  store_credential(expired());
  const auto before = stored_text();
  for (const auto& c : cases) {
    token_reply(c.status, c.body);
    EXPECT_EQ(outlook_access_token(std::nullopt, *env_).error(), c.error) << c.body;
  }
  EXPECT_EQ(stored_text(), before);

  // An unreachable endpoint: the connection is cut.
  token_reply([](const FakeRequest&) {
    FakeResponse r;
    r.cut = true;
    return r;
  });
  // A cut connection reports the same error as a refusal by the endpoint.
  EXPECT_EQ(outlook_access_token(std::nullopt, *env_).error(), errors::kTokenRefused);
  EXPECT_EQ(stored_text(), before);
}

TEST_F(OutlookTokensTest, NoRefreshTokenAnywhere) {
  // With no earlier credential to fall back on, a reply without a refresh token is an error.
  // During a refresh the same gap is filled from the stored record.
  EXPECT_EQ(outlook_token_from_reply(parse_json(R"({"access_token":"a","scope":"Calendars.Read"})").value(),
                                     std::nullopt, *env_)
                .error(),
            errors::kNoRefreshToken);
  // A new sign-in takes the client of the build and no account.
  auto fresh = outlook_token_from_reply(
      parse_json(R"({"access_token":"a","refresh_token":"r","scope":"Calendars.Read"})").value(), std::nullopt, *env_);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(fresh->client_id, "client-1");
  EXPECT_EQ(fresh->account, "");
}

TEST_F(OutlookTokensTest, TwoConcurrentCallersShareOneRefresh) {
  store_credential(expired());
  token_reply([](const FakeRequest&) {
    FakeResponse r = json_reply(200, R"({"access_token":"at-2","refresh_token":"rt-2","expires_in":3600})");
    r.delay = 300ms;  // the second caller arrives while this refresh runs
    return r;
  });
  // Both results start as failures, so a thread that assigned nothing would be caught by the ok()
  // checks.
  Result<OutlookToken> a = fail(""), b = fail("");
  std::thread first([&] { a = outlook_access_token(std::nullopt, *env_); });
  // The 50 ms head start lets the first caller begin its refresh, which then takes at least 300
  // ms, so the second normally arrives in the middle of it.
  std::this_thread::sleep_for(50ms);
  std::thread second([&] { b = outlook_access_token(std::nullopt, *env_); });
  // Both threads write to locals of this test, so they are joined before the results are read.
  first.join();
  second.join();
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(a->credential.access_token, "at-2");
  EXPECT_EQ(b->credential.access_token, "at-2");
  EXPECT_EQ(graph_->token_requests().size(), 1u);
  EXPECT_EQ(stored_credential()->refresh_token, "rt-2");
}

TEST_F(OutlookTokensTest, AConnectOrAnotherWriterDuringTheRefreshWins) {
  store_credential(expired());
  const auto before = stored_text();
  token_reply([](const FakeRequest&) {
    // The reply function runs after the request was sent and before its answer is used, which is
    // the moment a competing change has to be noticed.
    EXPECT_TRUE(bump_calendar_auth_generation(outlook_auth_lock()).ok());  // a connect starts
    return json_reply(200, R"({"access_token":"at-2"})");
  });
  // The reply itself was good, but it belongs to a sign-in that has since been superseded, so it
  // is dropped and the record stays as it was.
  EXPECT_EQ(outlook_access_token(std::nullopt, *env_).error(), calendar::errors::kAuthChanged);
  EXPECT_EQ(stored_text(), before);

  // This time the generation stays the same and the record itself changes, so the conflict shows
  // up when the refresh tries to replace a record that no longer matches. That has an error of its
  // own.
  token_reply([this](const FakeRequest&) {
    OutlookCredential other = expired();
    other.access_token = "written elsewhere";
    store_credential(other);
    return json_reply(200, R"({"access_token":"at-2"})");
  });
  EXPECT_EQ(outlook_access_token(std::nullopt, *env_).error(), credentials::errors::kChanged);
  EXPECT_EQ(stored_credential()->access_token, "written elsewhere");
}

TEST_F(OutlookTokensTest, GenerationAndAccountChecks) {
  store_credential(valid_credential());
  auto token = outlook_access_token(std::string(" ME@Example.com "), *env_);
  ASSERT_TRUE(token.ok()) << token.error();
  EXPECT_TRUE(outlook_check_auth_generation(token->generation).ok());
  ASSERT_TRUE(bump_calendar_auth_generation(outlook_auth_lock()).ok());
  // A token handed out earlier carries the generation it was read under, so one bump is enough to
  // invalidate it for later checks.
  EXPECT_EQ(outlook_check_auth_generation(token->generation).error(), errors::kAuthMoved);

  EXPECT_EQ(outlook_access_token(std::string("other@example.com"), *env_).error(), calendar::errors::kAccountChanged);
  // While this object lives, its account applies to calls that name none, so the same nullopt call
  // that other tests make is refused here.
  AuditAccountScope scope(std::string("other@example.com"));
  EXPECT_EQ(outlook_access_token(std::nullopt, *env_).error(), calendar::errors::kAccountChanged);
}

}  // namespace
}  // namespace zarp::calendar::outlook
