/*
 * Runs tables of accepted and refused texts through the colour and inbox-id checks.
 */
#include "zarp/calendar/text/text_functions.h"

#include <gtest/gtest.h>

#include <optional>
namespace zarp::calendar {
namespace {

// Digits past the sixth are dropped but still checked: "#FF8800AA" gives "#FF8800", while
// "#FF8800AZ" gives nothing.
TEST(TextFunctions, NormalizeHexColor) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"#FF8800", "#FF8800"},
      {"#FF8800AA", "#FF8800"},
      {"  ##FF8800  ", "#FF8800"},
      {"\t#ff8800\n", "#ff8800"},
      {"ff8800", "#ff8800"},
      {"#aBcDeF", "#aBcDeF"},
      {"#12345", std::nullopt},
      {"#12345G", std::nullopt},
      {"#FF8800 trailing", std::nullopt},  // every character after the hashes must be a digit
      {"#FF8800AZ", std::nullopt},
      {"", std::nullopt},
      {"###", std::nullopt},
      {"#FF 8800", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_hex_color(c.text), c.expected) << '"' << c.text << '"';
}

// Nothing is trimmed here, unlike for colours, so "inbox " is refused; so are a capital letter and
// a non-digit after the prefix.
TEST(TextFunctions, DidaInboxId) {
  for (const char* yes : {"inbox", "inbox1024", "inbox0"}) EXPECT_TRUE(is_dida_inbox_id(yes)) << yes;
  for (const char* no : {"Inbox", "inbox-1", "inbox12a", "", "inbo", " inbox", "inbox ", "xinbox1"})
    EXPECT_FALSE(is_dida_inbox_id(no)) << '"' << no << '"';
}

}  // namespace
}  // namespace zarp::calendar
