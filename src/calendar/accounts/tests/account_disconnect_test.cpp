// Disconnecting every provider, and what a disconnect does to Outlook work
// that is running at that moment.
#include <fstream>

#include "accounts_fixture.h"
#include "played_browser.h"
#include "zarp/calendar/accounts/account_disconnect.h"
#include "zarp/calendar/accounts/account_status.h"
#include "zarp/calendar/dida/dida_subscription.h"
#include "zarp/calendar/generic_caldav/caldav_connection.h"
#include "zarp/calendar/google/google_tokens.h"
#include "zarp/calendar/icloud/icloud_memos.h"
#include "zarp/calendar/outlook/outlook_connect.h"
#include "zarp/calendar/outlook/outlook_tokens.h"
#include "zarp/calendar/outlook/outlook_window.h"
#include "zarp/credentials/calendar_credentials.h"
#include "zarp/credentials/store.h"

namespace zarp::calendar {
namespace {

using outlook::testing::FakeRequest;
using outlook::testing::FakeResponse;
using outlook::testing::graph_event;
using outlook::testing::json_reply;
using outlook::testing::kEnd;
using outlook::testing::kStart;

// Puts the data folder inside the fixture's temporary folder, so the legacy files that a
// disconnect removes are looked up there.
class AccountDisconnectTest : public testing::AccountsFixture {
 protected:
  AccountDisconnectTest() {
    data_ = provider_env_.db.folder.path / "data";
    std::filesystem::create_directories(data_);
    credentials::set_data_folder_resolver([this] { return std::optional<std::filesystem::path>(data_); });
  }
  // The resolver captures this, so it must be taken out before the fixture is gone.
  ~AccountDisconnectTest() override { credentials::set_data_folder_resolver(nullptr); }

  // Sets the one hook that sees requests before the fake server answers, replacing any earlier
  // hook. Returning nullopt lets the fake give its normal answer. The swap is made under the
  // fake's lock.
  void intercept(std::function<std::optional<FakeResponse>(const FakeRequest&)> answer) {
    auto guard = graph_->lock();
    graph_->data().intercept = std::move(answer);
  }
  uint64_t generation(ProviderAuthLock& lock) { return read_calendar_auth_generation(lock).value(); }

  std::filesystem::path data_;
};

TEST_F(AccountDisconnectTest, OutlookForgetsTheSignInAndKeepsTheCachedEvents) {
  store_credential(valid_credential());
  add_two_calendars();
  {
    // The guard lives only in this block, so the fake is unlocked again before the fetch needs its
    // answers.
    auto guard = graph_->lock();
    graph_->data().events["work"] = {graph_event("w1", "2026-01-02T09:00:00", "2026-01-02T10:00:00")};
  }
  ASSERT_TRUE(outlook::outlook_fetch_event_window(kStart, kEnd, {"work"}, std::nullopt, *env_).ok());
  const int64_t cached = provider_env_.db.count("provider='outlook'");
  ASSERT_EQ(cached, 1);
  // Taken after the fetch, so that only the disconnect is counted below.
  const uint64_t before = generation(outlook::outlook_auth_lock());

  ASSERT_TRUE(outlook_disconnect_task(*env_).ok());
  EXPECT_FALSE(stored_text());
  EXPECT_EQ(generation(outlook::outlook_auth_lock()), before + 1);
  // The same status as for an account that never signed in.
  EXPECT_EQ(outlook_status_task(*env_).value(), (CalendarConnectionStatus{std::nullopt, false, true, false}));
  EXPECT_EQ(outlook::outlook_access_token(std::nullopt, *env_).error(), outlook::errors::kNotConnected);
  // The rows stay; the front end stops asking for them with the account.
  EXPECT_EQ(provider_env_.db.count("provider='outlook'"), cached);
  // Nothing saved is no failure.
  EXPECT_TRUE(outlook_disconnect_task(*env_).ok());
}

// Each part disconnects from inside the fake server's answer, which places it exactly between a
// request and the work that follows, with no sleeps or timing luck.
TEST_F(AccountDisconnectTest, OutlookWorkInFlightFailsAtItsNextCheck) {
  add_two_calendars();
  {
    auto guard = graph_->lock();
    graph_->data().events["work"] = {graph_event("w1", "2026-01-02T09:00:00", "2026-01-02T10:00:00")};
  }

  // A window fetch.
  store_credential(valid_credential());
  // Two calendars are asked for, so this may run more than once. A second disconnect finds nothing
  // saved and still succeeds.
  intercept([this](const FakeRequest& r) -> std::optional<FakeResponse> {
    if (r.target.find("/calendarView") != std::string::npos) {
      EXPECT_TRUE(outlook_disconnect_task(*env_).ok());
    }
    return std::nullopt;
  });
  EXPECT_EQ(outlook::outlook_fetch_event_window(kStart, kEnd, {"work", "team"}, std::nullopt, *env_).error(),
            outlook::errors::kAuthMoved);
  // The request for "work" was answered with an event, yet nothing from the abandoned fetch may
  // reach the cache.
  EXPECT_EQ(provider_env_.db.count("provider='outlook'"), 0);

  // A token refresh: its save fails and the sign-in stays forgotten.
  outlook::OutlookCredential expired = valid_credential();
  // An expiry of 0 lies far in the past, which forces a refresh before the token can be used.
  expired.expires_at = 0;
  store_credential(expired);
  intercept([this](const FakeRequest& r) -> std::optional<FakeResponse> {
    if (r.target != "/common/oauth2/v2.0/token") return std::nullopt;
    EXPECT_TRUE(outlook_disconnect_task(*env_).ok());
    // The server's reply is a good one, so the failure can only come from saving it after the
    // generation has moved.
    return json_reply(200, R"({"access_token":"at-2"})");
  });
  EXPECT_EQ(outlook::outlook_access_token(std::nullopt, *env_).error(), errors::kAuthChanged);
  EXPECT_FALSE(stored_text());

  // A connect between its calendar list and its save stores nothing.
  intercept([this](const FakeRequest& r) -> std::optional<FakeResponse> {
    // Nothing is stored at this point, but the disconnect still moves the generation, and that
    // alone makes the later save fail.
    if (r.target == "/v1.0/me/calendars") {
      EXPECT_TRUE(outlook_disconnect_task(*env_).ok());
    }
    if (r.target == "/common/oauth2/v2.0/token")
      return json_reply(200, R"({"access_token":"at-1","refresh_token":"r","scope":"Calendars.Read"})");
    return std::nullopt;
  });
  outlook::testing::PlayedBrowser browser;
  // Plays the user's consent by calling the local address with a code and the same state that the
  // connect sent out.
  browser.addresses = [](const std::string& state, const std::string& base) {
    return std::vector<std::string>{base + "/?code=c&state=" + state};
  };
  outlook::OutlookConnectRequest request;
  request.shell_opener = browser.opener();
  EXPECT_EQ(outlook::outlook_connect_task(request, *env_).error(), errors::kAuthChanged);
  // Waits for the played browser to finish before the test goes on and its locals are destroyed.
  browser.join();
  EXPECT_FALSE(stored_text());
}

// Goes through three cases: no legacy file, one that cannot be removed, and one that can. The
// credential is deleted in the first and the last only.
TEST_F(AccountDisconnectTest, GoogleRemovesTheLegacyFileFirst) {
  const auto secret = credentials::GoogleSecret{"at", "rt", 0, "me@gmail.com", "cid", "cs", "s"};
  provider_env_.store(credentials::kGoogleAccount, credentials::google_secret_to_json(secret));
  ASSERT_TRUE(google_disconnect_task(google_env()).ok());  // no legacy file: deleted all the same
  EXPECT_EQ(provider_env_.stored(credentials::kGoogleAccount), "");

  provider_env_.store(credentials::kGoogleAccount, credentials::google_secret_to_json(secret));
  const auto legacy = data_ / credentials::kGoogleLegacyFile;
  // remove() refuses a folder with something in it whatever rights the test runs with, which makes
  // this failure more dependable than changing file permissions.
  std::filesystem::create_directories(legacy / "busy");  // a folder that cannot be removed as a file
  const uint64_t before = generation(google::google_auth_lock());
  auto refused = google_disconnect_task(google_env());
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with(errors::kGoogleLegacyNotCleared)) << refused.error();
  // Longer than the prefix alone, so the system's own text was appended.
  EXPECT_GT(refused.error().size(), std::string(errors::kGoogleLegacyNotCleared).size());
  // The legacy file is handled before the delete, so the refusal leaves the credential stored.
  EXPECT_NE(provider_env_.stored(credentials::kGoogleAccount), "");
  // The generation moves even though the disconnect was refused, so work that began before it is
  // still stopped.
  EXPECT_EQ(generation(google::google_auth_lock()), before + 1);

  std::filesystem::remove_all(legacy);
  std::ofstream(legacy) << credentials::google_secret_to_json(secret);
  ASSERT_TRUE(google_disconnect_task(google_env()).ok());
  EXPECT_FALSE(std::filesystem::exists(legacy));
  EXPECT_EQ(provider_env_.stored(credentials::kGoogleAccount), "");
  EXPECT_EQ(google_status_task(google_env()).value(), CalendarConnectionStatus{});
}

TEST_F(AccountDisconnectTest, IcloudEmptiesItsMemos) {
  const credentials::ICloudLogin login{"me@icloud.com", "abcd-efgh-ijkl-mnop", "https://p01-caldav.icloud.com/1/"};
  provider_env_.store(credentials::kICloudAccount, credentials::icloud_login_to_json(login));
  const auto legacy = data_ / credentials::kICloudLegacyFile;
  // Blocks the legacy path with a filled folder, as in the Google test, to show that the
  // credential outlives a refused disconnect.
  std::filesystem::create_directories(legacy / "busy");
  auto refused = icloud_disconnect_task();
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with(errors::kIcloudLegacyNotCleared)) << refused.error();
  EXPECT_NE(provider_env_.stored(credentials::kICloudAccount), "");

  std::filesystem::remove_all(legacy);
  // Stored after the refused attempt, because that attempt clears the memos too; this entry must
  // be emptied by the successful one.
  icloud_window_memo_store("key", IcloudWindowMemoEntry{"tag", {}});
  ASSERT_TRUE(icloud_disconnect_task().ok());
  EXPECT_FALSE(icloud_window_memo_find("key"));
  EXPECT_EQ(provider_env_.stored(credentials::kICloudAccount), "");
}

TEST_F(AccountDisconnectTest, CaldavAndDida) {
  provider_env_.store(kCaldavCredentialAccount, caldav_connection_to_json({"https://dav.example/", "alice", "pw",
                                                                           "https://dav.example/", false}));
  provider_env_.store(kDidaCredentialAccount, dida_subscription_to_json({"https://dida365.com/f", "dida-feed:abc"}));
  // The two providers have separate locks, so each generation is compared with its own starting
  // value and must rise by exactly one.
  const uint64_t caldav_before = generation(caldav_auth_lock());
  const uint64_t dida_before = generation(dida_auth_lock());
  ASSERT_TRUE(caldav_disconnect_task().ok());
  ASSERT_TRUE(dida_disconnect_task().ok());
  EXPECT_EQ(caldav_status_task().value(), std::nullopt);
  EXPECT_EQ(dida_status_task().value(), std::nullopt);
  EXPECT_EQ(generation(caldav_auth_lock()), caldav_before + 1);
  EXPECT_EQ(generation(dida_auth_lock()), dida_before + 1);
}

TEST_F(AccountDisconnectTest, ABrokenLockChangesNothing) {
  provider_env_.store(kDidaCredentialAccount, dida_subscription_to_json({"https://dida365.com/f", "dida-feed:abc"}));
  store_credential(valid_credential());
  for (ProviderAuthLock* lock : {&dida_auth_lock(), &outlook::outlook_auth_lock()}) {
    // Throwing while the guard is alive unwinds through it and leaves the mutex poisoned, as if a
    // thread had failed while holding it.
    try {
      auto guard = lock->mutex.lock();
      throw std::runtime_error("holder died");
    } catch (const std::runtime_error&) {}
  }
  EXPECT_EQ(dida_disconnect_task().error(), errors::kAuthLockPoisoned);
  EXPECT_EQ(outlook_disconnect_task(*env_).error(), errors::kAuthLockPoisoned);
  // Reading the status does not go through the auth lock, so it still works and shows that the
  // credential was not deleted.
  EXPECT_EQ(dida_status_task().value(), "dida-feed:abc");
  EXPECT_TRUE(stored_text());
}

}  // namespace
}  // namespace zarp::calendar
