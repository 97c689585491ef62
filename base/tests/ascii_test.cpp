#include "zarp/base/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace zarp {
namespace {

// Against both texts lowercased and compared: only A-Z fold, so bytes that
// differ by the case bit but are not letters ('@' and '`', '[' and '{') stay
// different, as do bytes beyond ASCII.
TEST(AsciiEqualIgnoringCase, AgreesWithComparingLowercasedTexts) {
  const std::string samples[] = {"",
                                 "A",
                                 "a",
                                 "@",
                                 "`",
                                 "[",
                                 "{",
                                 "ATTENDEE",
                                 "attendee",
                                 "AtTeNdEe",
                                 "ATTENDEF",
                                 "ATTENDE",
                                 "DTSTART",
                                 "dtstart;",
                                 "\xc3\x84",
                                 "\xc3\xa4",
                                 "X-ZARP-TASK-ID",
                                 "x-zarp-task-id",
                                 "X-ZARP-TASK-IE"};
  for (const std::string& a : samples)
    for (const std::string& b : samples)
      EXPECT_EQ(ascii_equal_ignoring_case(a, b), ascii_lowercase(a) == ascii_lowercase(b)) << a << " / " << b;
  EXPECT_FALSE(ascii_equal_ignoring_case("@", "`"));
  EXPECT_TRUE(ascii_equal_ignoring_case("Mailto", "MAILTO"));
}

}  // namespace
}  // namespace zarp
