#include "zarp/calendar/text/unicode_text.h"

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

TEST(UnicodeText, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\u3000\u00a0x\u2028", "x"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not white space
      {"\t\n\v\f\r\u0085", ""},
      {"中文 ", "中文"},
      {"\xff ", "\xff"},          // ill-formed bytes are kept, not eaten
      {" \xe3\x80", "\xe3\x80"},  // truncated U+3000 is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_white_space(c.in), c.out) << c.in;
}

TEST(UnicodeText, DecodeRejectsOverlongAndSurrogates) {
  struct Case {
    std::string_view in;
    char32_t cp;
    size_t len;
  };
  const std::vector<Case> cases = {
      {"a", U'a', 1},
      {"\xc3\xa9", 0xE9, 2},
      {"\xe4\xb8\xad", 0x4E2D, 3},
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xc0\xaf", 0xFFFD, 1},          // overlong "/"
      {"\xed\xa0\x80", 0xFFFD, 1},      // surrogate
      {"\xf4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xe4\xb8", 0xFFFD, 1},          // truncated
  };
  for (const auto& c : cases) {
    auto d = decode_utf8_at(c.in, 0);
    EXPECT_EQ(d.code_point, c.cp);
    EXPECT_EQ(d.length, c.len);
  }
}

TEST(UnicodeText, LowerCaseIsFullUnicodeAndNotTailored) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const std::vector<Case> cases = {
      {"ABC xyz", "abc xyz"},
      {"ÉTÉ", "été"},
      {"ΟΔΟΣ", "οδος"},        // final sigma at the end of the word
      {"İ", "i\u0307"},        // dotted capital I: i and a combining dot above
      {"ＡＢＣ", "ａｂｃ"},    // full-width letters
      {"中文 ２", "中文 ２"},  // nothing to lower
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zarp::calendar
