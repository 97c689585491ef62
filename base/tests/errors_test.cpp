/*
 * Pins down the exact texts of the two formatting helpers, which other tests in turn use to build
 * the messages they expect.
 */
#include <gtest/gtest.h>

#include <errno.h>

#include "zarp/base/errors.h"

namespace zarp {
namespace {

TEST(FormatText, FillsPlaceholdersInOrder) {
  EXPECT_EQ(format_text("Command {} not found", {"x"}), "Command x not found");
  EXPECT_EQ(format_text("{} and {}", {"a", "b"}), "a and b");
  // With too few values the remaining placeholder stays as written; surplus values, as in the next
  // case, are dropped.
  EXPECT_EQ(format_text("{} and {}", {"a"}), "a and {}");
  EXPECT_EQ(format_text("no holes", {"a"}), "no holes");
  // A filled value containing "{}" is not filled again.
  EXPECT_EQ(format_text("{}-{}", {"{}", "z"}), "{}-z");
}

TEST(OsErrorText, DescriptionAndNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(99999), "Unknown error 99999 (os error 99999)");
}

}  // namespace
}  // namespace zarp
