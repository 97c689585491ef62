// The status of every provider's stored sign-in.
#include "zarp/calendar/accounts/account_status.h"
#include "accounts_fixture.h"
#include "zarp/calendar/dida/dida_subscription.h"
#include "zarp/calendar/generic_caldav/caldav_connection.h"
#include "zarp/calendar/outlook/outlook_credential.h"
#include "zarp/credentials/calendar_credentials.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar {
namespace {

using outlook::OutlookCredential;

using AccountStatusTest = testing::AccountsFixture;

// The refresh token and the scope vary separately, since the first decides connected and the
// second decides writable. The third field stays true throughout, even with nothing stored.
TEST_F(AccountStatusTest, Outlook) {
  EXPECT_EQ(outlook_status_task(*env_).value(), (CalendarConnectionStatus{std::nullopt, false, true, false}));

  struct Case {
    std::string refresh_token, scope;
    CalendarConnectionStatus status;
  } cases[] = {
      {"rt", outlook::testing::kWriteGrant, {"me@example.com", true, true, true}},
      {"rt", "openid Calendars.Read", {"me@example.com", true, true, false}},
      {"", outlook::testing::kWriteGrant, {"me@example.com", false, true, true}},  // stored, yet not connected
  };
  for (const auto& c : cases) {
    OutlookCredential credential = valid_credential();
    credential.refresh_token = c.refresh_token;
    credential.scope = c.scope;
    store_credential(credential);
    EXPECT_EQ(outlook_status_task(*env_).value(), c.status) << c.scope;
  }
  // Valid JSON that lacks most fields is an error, not a missing sign-in.
  provider_env_.store(outlook::kOutlookCredentialAccount, R"({"access_token":"a"})");
  EXPECT_EQ(outlook_status_task(*env_).error(), outlook::errors::kCredentialUnreadable);
  // The answers came from the store alone; the fake server was never asked, not even for the
  // damaged entry.
  EXPECT_TRUE(graph_->requests().empty());
}

TEST_F(AccountStatusTest, Google) {
  // Without a sign-in, Google gives the default status, unlike Outlook, whose third field is true
  // even then.
  EXPECT_EQ(google_status_task(google_env()).value(), CalendarConnectionStatus{});

  const std::string events_scope = "https://www.googleapis.com/auth/calendar.events";
  const std::string read_scope = "https://www.googleapis.com/auth/calendar.calendarlist.readonly";
  struct Case {
    credentials::GoogleSecret secret;
    CalendarConnectionStatus status;
  } cases[] = {
      {{"at", "rt", 0, "me@gmail.com", "cid", "cs", events_scope}, {"me@gmail.com", true, true, true}},
      {{"at", "rt", 0, "", "cid", "cs", events_scope}, {std::nullopt, true, true, true}},
      {{"at", "rt", 0, "me@gmail.com", "", "cs", read_scope}, {"me@gmail.com", true, false, false}},
      {{"at", "", 0, "me@gmail.com", "cid", "cs", events_scope}, {"me@gmail.com", false, true, true}},
  };
  for (const auto& c : cases) {
    provider_env_.store(credentials::kGoogleAccount, credentials::google_secret_to_json(c.secret));
    EXPECT_EQ(google_status_task(google_env()).value(), c.status) << c.secret.email << c.secret.scope;
  }
  // An empty object counts as damaged, not as no sign-in. Only the start of the message is
  // compared, which leaves room for details after it.
  provider_env_.store(credentials::kGoogleAccount, "{}");
  EXPECT_TRUE(google_status_task(google_env()).error().starts_with(credentials::errors::kGoogleDamaged));
}

TEST_F(AccountStatusTest, CaldavAndDida) {
  EXPECT_EQ(caldav_status_task().value(), std::nullopt);
  EXPECT_EQ(dida_status_task().value(), std::nullopt);

  provider_env_.store(kCaldavCredentialAccount, caldav_connection_to_json({"https://dav.example/", "Alice", "pw",
                                                                           "https://dav.example/", false}));
  provider_env_.store(kDidaCredentialAccount, dida_subscription_to_json({"https://dida365.com/f", "dida-feed:abc"}));
  // The CalDAV label is put together from the user name and the server, with the name's capitals
  // kept, while Dida's account comes back just as it was stored.
  EXPECT_EQ(caldav_status_task().value(), "Alice @ https://dav.example/");
  EXPECT_EQ(dida_status_task().value(), "dida-feed:abc");

  // The first text is an object without the needed fields and the second is no object at all; both
  // are reported as damaged entries.
  provider_env_.store(kCaldavCredentialAccount, R"({"server":"x"})");
  provider_env_.store(kDidaCredentialAccount, "[1]");
  EXPECT_EQ(caldav_status_task().error(), errors::kCaldavConnectionDamaged);
  EXPECT_EQ(dida_status_task().error(), errors::kDidaStoredInvalid);
}

// Poisons the credential cache's mutex, so that the store cannot be read. Each status must then be
// an error, because an answer of not connected would look as if the user had signed out.
TEST_F(AccountStatusTest, AnUnusableStoreIsNoNotConnected) {
  try {
    auto guard = credentials::process_store().cache_mutex.lock();
    throw std::runtime_error("holder died");
  } catch (const std::runtime_error&) {}
  // Outlook passes the store's own error on, while CalDAV and Dida replace it with a message of
  // their own.
  EXPECT_EQ(outlook_status_task(*env_).error(), credentials::errors::kCacheUnavailable);
  EXPECT_EQ(caldav_status_task().error(), errors::kCaldavCredentialsUnreadable);
  EXPECT_EQ(dida_status_task().error(), errors::kDidaCredentialLocked);
}

}  // namespace
}  // namespace zarp::calendar
