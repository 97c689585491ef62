/*
 * Checks how account names are brought to one form and compared, and how a guard holds a write to
 * a single account. A live AuditAccountScope gives the current thread a pin, which
 * calendar_account_guard reads and, if it is still empty, sets. Without a scope on the thread the
 * guard accepts any name.
 */
#include "zarp/calendar/audit/account_guard.h"

#include <thread>

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

TEST(NormalizeAccountKey, TrimsAndLowerCasesAllButCaldavNames) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Alice.Smith@Example.COM \t", "alice.smith@example.com"},
      {"\u3000Me@iCloud.com\u00a0", "me@icloud.com"},
      {" Bob @ https://Dav.Example.org/ ", "Bob @ https://Dav.Example.org/"},
      {"Bob@Dav", "bob@dav"},
      {"ÄÖÜ@ΣΑΣ.gr", "äöü@σασ.gr"},  // full Unicode mapping, not ASCII only
      {"İstanbul", "i\u0307stanbul"},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_account_key(c.in), c.out) << c.in;
}

TEST(AccountChangedError, ComparesNormalisedNames) {
  EXPECT_TRUE(account_changed_error(std::nullopt, "anyone@example.com").ok());
  EXPECT_TRUE(account_changed_error(" A@Example.com ", "a@example.com").ok());
  // A name with " @ " and an address keeps its case, so "me" and "Me" are two accounts here, while
  // plain addresses differing in case are one.
  Status caldav_case = account_changed_error("me @ https://dav.example.org/", "Me @ https://dav.example.org/");
  ASSERT_FALSE(caldav_case.ok());
  EXPECT_EQ(caldav_case.error(), "日历账户已变化，请连接原账户后再写入或撤回。");
  EXPECT_FALSE(account_changed_error("a@example.com", "b@example.com").ok());
}

TEST(CalendarAccountGuard, OutsideAnAuditedWriteAlwaysSucceeds) {
  EXPECT_TRUE(calendar_account_guard("a@example.com").ok());
  EXPECT_TRUE(calendar_account_guard("b@example.com").ok());
}

TEST(CalendarAccountGuard, FirstLoadedAccountIsPinnedForTheWrite) {
  AuditAccountScope scope(std::nullopt);
  // A blank name normalises to empty: it passes but pins nothing, so the next real name can still
  // become the pin.
  EXPECT_TRUE(calendar_account_guard("   ").ok());
  EXPECT_FALSE(scope.remembered_account().has_value());
  EXPECT_TRUE(calendar_account_guard("A@Example.com").ok());
  EXPECT_EQ(scope.remembered_account(), "a@example.com");
  EXPECT_TRUE(calendar_account_guard("  a@EXAMPLE.com ").ok());
  Status other = calendar_account_guard("b@example.com");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), errors::kAccountChanged);
  // The refused name has not replaced the pin.
  EXPECT_EQ(scope.remembered_account(), "a@example.com");
}

TEST(CalendarAccountGuard, ExpectedAccountOfTheWriteIsPinnedFromTheStart) {
  {
    AuditAccountScope scope(std::string(" Owner@Example.com"));
    EXPECT_FALSE(calendar_account_guard("other@example.com").ok());
    EXPECT_TRUE(calendar_account_guard("owner@example.com").ok());
  }
  EXPECT_TRUE(calendar_account_guard("other@example.com").ok());  // the scope ended
  // A blank expected account counts as none given, so nothing is pinned from the start.
  AuditAccountScope empty_expected(std::string("  "));
  EXPECT_FALSE(empty_expected.remembered_account().has_value());
}

TEST(CalendarAccountGuard, ScopeBelongsToOneThread) {
  AuditAccountScope scope(std::string("owner@example.com"));
  bool other_thread_ok = false;
  // The join comes before the flag is read and while the scope is still alive, so the result shows
  // thread separation and not an ended scope.
  std::thread([&] { other_thread_ok = calendar_account_guard("someone@example.com").ok(); }).join();
  EXPECT_TRUE(other_thread_ok);
  EXPECT_FALSE(calendar_account_guard("someone@example.com").ok());
}

}  // namespace
}  // namespace zarp::calendar
