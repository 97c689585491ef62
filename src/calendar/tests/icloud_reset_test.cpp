// Resetting the local iCloud data: what is dropped (memos, indexes, colours,
// the account's cached rows), what is raised (every calendar's revision, in
// the same transaction as the delete) and what stays (the login, other
// accounts and providers), on a real main database in a temporary folder.
#include <chrono>

#include <gtest/gtest.h>

#include "provider_test_env.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/icloud/icloud_memos.h"
#include "zarp/calendar/icloud/icloud_reset.h"
#include "zarp/calendar/repeat/series_rule_cache.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar {
namespace {

using testing::make_event;

constexpr const char* kMe = "me@icloud.com";
constexpr const char* kOther = "other@icloud.com";
constexpr const char* kWindowStart = "2026-03-01T00:00:00Z";
constexpr const char* kWindowEnd = "2026-03-08T00:00:00Z";

class IcloudReset : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // Cached rows: two calendars of this account, one of another account,
    // one of another provider under the same account key; and a calendar of
    // this account that a write emptied (a revision, no rows).
    env.db.write_local_row("apple", kMe, make_event("a1", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "apple", "A"),
                           0);
    env.db.write_local_row("apple", kMe, make_event("a2", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z", "apple", "A"),
                           0);
    env.db.write_local_row("apple", kMe, make_event("b1", "2026-03-04T09:00:00Z", "2026-03-04T10:00:00Z", "apple", "B"),
                           0);
    env.db.write_local_row("apple", kOther,
                           make_event("o1", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "apple", "A"), 0);
    env.db.write_local_row("google", kMe,
                           make_event("g1", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "google", "A"), 0);
    for (int i = 0; i < 3; ++i) env.db.bump_revision("apple", kMe, "C");
    env.db.bump_revision("apple", kOther, "A");

    // The in-memory state of both accounts.
    icloud_window_memo_store(memo_key(kMe), {"ctag-1", {}});
    icloud_window_memo_store(memo_key(kOther), {"ctag-1", {}});
    icloud_color_memo_store(kMe, {{"A", "#112233"}});
    icloud_color_memo_store(kOther, {{"A", "#445566"}});
    IcloudWriteMemos& writes = icloud_write_memos();
    writes.calendar_indexes["A"] = IcloudIndexEntry{};
    writes.index_failures["A"] = IcloudIndexFailure{};
    series_rule_cache_store(rule_key("apple"), {}, now);
    series_rule_cache_store(rule_key("google"), {}, now);
  }

  void connected() {
    env.store("icloud", credentials::icloud_login_to_json({"Me@iCloud.com", "abcdefghijklmnop", "https://h/"}));
  }
  static std::string memo_key(const char* account) {
    return icloud_window_memo_key(account, "A", kWindowStart, kWindowEnd);
  }
  static SeriesRuleKey rule_key(const char* provider) { return {provider, kMe, "A", "series"}; }
  // "calendar=revision,..." of one provider and account key.
  std::string revisions(const char* account = kMe) {
    return env.db
        .text(std::string("SELECT group_concat(calendar_id || '=' || revision, ',') FROM (SELECT * FROM "
                          "remote_calendar_revisions WHERE provider = 'apple' AND account = '") +
              account + "' ORDER BY calendar_id)")
        .value_or("");
  }
  // Everything the reset must leave alone when it refuses.
  void expect_nothing_cleared() {
    EXPECT_EQ(env.db.count("provider = 'apple' AND account = 'me@icloud.com'"), 3);
    EXPECT_EQ(revisions(), "C=3");
    EXPECT_TRUE(icloud_window_memo_find(memo_key(kMe)).has_value());
    EXPECT_EQ(icloud_color_memo_find(kMe).size(), 1u);
    EXPECT_EQ(icloud_write_memos().calendar_indexes.size(), 1u);
    EXPECT_TRUE(series_rule_cache_lookup(rule_key("apple"), now).has_value());
  }

  testing::ProviderTestEnv env;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

TEST_F(IcloudReset, DropsTheAccountsDerivedDataAndRaisesEveryRevision) {
  connected();
  CacheSnapshot before = cache_snapshot("apple", kMe, {"A", "B", "C"}).value();

  ASSERT_TRUE(reset_icloud_local_blocking(std::string(" ME@icloud.com ")).ok());

  EXPECT_EQ(env.db.count("provider = 'apple' AND account = 'me@icloud.com'"), 0);
  // Every calendar that had rows or a revision moved on.
  EXPECT_EQ(revisions(), "A=1,B=1,C=4");
  // Another account and another provider keep their rows and revisions.
  EXPECT_EQ(env.db.count("provider = 'apple' AND account = 'other@icloud.com'"), 1);
  EXPECT_EQ(env.db.count("provider = 'google' AND account = 'me@icloud.com'"), 1);
  EXPECT_EQ(revisions(kOther), "A=1");

  // The fetch memo, the write layer's indexes and the colours are emptied
  // entirely; the series-rule memo only of iCloud and this account.
  EXPECT_FALSE(icloud_window_memo_find(memo_key(kMe)).has_value());
  EXPECT_FALSE(icloud_window_memo_find(memo_key(kOther)).has_value());
  EXPECT_TRUE(icloud_color_memo_find(kMe).empty());
  EXPECT_TRUE(icloud_color_memo_find(kOther).empty());
  EXPECT_TRUE(icloud_write_memos().calendar_indexes.empty());
  EXPECT_TRUE(icloud_write_memos().index_failures.empty());
  EXPECT_FALSE(series_rule_cache_lookup(rule_key("apple"), now).has_value());
  EXPECT_TRUE(series_rule_cache_lookup(rule_key("google"), now).has_value());

  // The login stays.
  EXPECT_NE(env.stored("icloud"), "");

  // A read or fetch that took its snapshot before the reset cannot finish
  // or write the old state back.
  EXPECT_EQ(cache_verify_snapshot(before).error(), "日历正在更新或已发生变化，请刷新后重试。");
  RemoteEvent old = make_event("a1", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", "apple", "A");
  EXPECT_EQ(cache_replace_window(before, "A", kWindowStart, kWindowEnd, {old}, 0).error(),
            "日历正在更新或已发生变化，请刷新后重试。");
  EXPECT_EQ(env.db.count("provider = 'apple' AND account = 'me@icloud.com'"), 0);
}

TEST_F(IcloudReset, RefusalsClearNothing) {
  EXPECT_EQ(reset_icloud_local_blocking(std::nullopt).error(), "还没有连接 iCloud");
  expect_nothing_cleared();

  connected();
  EXPECT_EQ(reset_icloud_local_blocking(std::string(kOther)).error(), "日历账户已变化，请连接原账户后再写入或撤回。");
  expect_nothing_cleared();

  // Inside an audited write pinned to another account the login itself is refused.
  {
    AuditAccountScope scope{std::string(kOther)};
    EXPECT_EQ(reset_icloud_local_blocking(std::nullopt).error(), errors::kAccountChanged);
  }
  expect_nothing_cleared();
}

TEST_F(IcloudReset, ADatabaseFailureKeepsRowsAndRevisionsTogether) {
  connected();
  // The delete fails after the revisions were raised inside the transaction.
  env.db.exec(
      "CREATE TRIGGER keep_rows BEFORE DELETE ON remote_events BEGIN SELECT RAISE(ABORT, 'rows are kept'); END");

  EXPECT_EQ(reset_icloud_local_blocking(std::nullopt).error(), "rows are kept");
  EXPECT_EQ(env.db.count("provider = 'apple' AND account = 'me@icloud.com'"), 3);
  EXPECT_EQ(revisions(), "C=3");
  // The in-memory clears before the database step stay done.
  EXPECT_FALSE(icloud_window_memo_find(memo_key(kMe)).has_value());
  EXPECT_TRUE(icloud_color_memo_find(kMe).empty());

  env.db.exec("DROP TRIGGER keep_rows");
  ASSERT_TRUE(reset_icloud_local_blocking(std::nullopt).ok());
  EXPECT_EQ(revisions(), "A=1,B=1,C=4");
}

}  // namespace
}  // namespace zarp::calendar
