// A failure's kind is what callers branch on, so it must arrive unchanged
// wherever the failure is passed up: through ZARP_TRY, ZARP_TRY_STATUS and a
// copy of the whole failure.
#include <gtest/gtest.h>

#include <string>

#include "zarp/base/failure_codes.h"
#include "zarp/base/result.h"

namespace zarp {
namespace {

constexpr FailureKind kModuleKind{"test.not_connected"};

Result<int> source(const Failure& failure) { return failure; }
Status source_status(const Failure& failure) { return failure; }

// Each hop changes the result type, as real call chains do.
Result<std::string> value_from_value(const Failure& f) { return std::to_string(ZARP_TRY(source(f)) + 1); }
Status status_from_value(const Failure& f) {
  (void)ZARP_TRY(source(f));
  return ok();
}
Result<int> value_from_status(const Failure& f) {
  ZARP_TRY_STATUS(source_status(f));
  return 1;
}
Status status_from_status(const Failure& f) {
  ZARP_TRY_STATUS(source_status(f));
  return ok();
}
// Two hops, the second through a copy of the failure rather than the macros.
Result<bool> copied_after_two_hops(const Failure& f) {
  Result<std::string> inner = value_from_value(f);
  if (!inner.ok()) return inner.failure();
  return true;
}

TEST(FailureKind, SurvivesPropagation) {
  const struct {
    const char* name;
    Failure failure;
  } failures[] = {
      {"untyped", fail("plain text")},
      {"shared code", fail(FailureCode::cloud_stale_account)},
      {"module kind", fail(kModuleKind, "还没有连接 iCloud")},
      {"shared kind with a longer text",
       fail(failure_kind(FailureCode::cloud_queue_unreadable), "CLOUD_QUEUE_UNREADABLE: bad header")},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    const auto check = [&](const auto& result) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.failure.text);
      EXPECT_EQ(result.failure_kind().name, c.failure.kind.name);
      EXPECT_TRUE(result.is(c.failure.kind));
    };
    check(value_from_value(c.failure));
    check(status_from_value(c.failure));
    check(value_from_status(c.failure));
    check(status_from_status(c.failure));
    check(copied_after_two_hops(c.failure));
  }
}

TEST(FailureKind, TellsKindsApart) {
  const Result<int> untyped = fail("CLOUD_STALE_ACCOUNT");  // the code's text, but raised without its kind
  const Result<int> stale = fail(FailureCode::cloud_stale_account);
  const Result<int> module = fail(kModuleKind, "x");
  const Result<int> value = 7;
  const FailureKind stale_kind = failure_kind(FailureCode::cloud_stale_account);

  EXPECT_FALSE(untyped.failure_kind().typed());
  EXPECT_FALSE(untyped.is(stale_kind));
  EXPECT_TRUE(untyped.is(FailureKind{}));

  EXPECT_TRUE(stale.is(stale_kind));
  EXPECT_FALSE(stale.is(failure_kind(FailureCode::cloud_local_changed)));
  EXPECT_FALSE(stale.is(kModuleKind));
  EXPECT_EQ(stale.error(), "CLOUD_STALE_ACCOUNT");

  EXPECT_TRUE(module.is(kModuleKind));
  EXPECT_FALSE(module.is(stale_kind));

  // A value is of no kind, not even the untyped one.
  EXPECT_FALSE(value.is(FailureKind{}));
  EXPECT_FALSE(value.is(stale_kind));
  EXPECT_FALSE(ok().is(FailureKind{}));
}

}  // namespace
}  // namespace zarp
