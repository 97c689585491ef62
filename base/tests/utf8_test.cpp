#include <gtest/gtest.h>

#include "zarp/base/utf8.h"

namespace zarp {
namespace {

// Test texts write U+FFFD as '?' for readability.
std::string with_replacement(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '?') out += "\xEF\xBF\xBD";
    else out.push_back(c);
  }
  return out;
}

TEST(Utf8, LossyReplacesMaximalIllFormedSubparts) {
  struct Case {
    std::string_view input;
    std::string_view output;  // '?' stands for U+FFFD
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\xFF"
       "b",
       "a?b"},
      {"\x80\x80", "??"},  // each stray continuation byte
      {"\xE4\xB8"
       "x",
       "?x"},                        // truncated 3-byte sequence: one replacement
      {"\xF0\x9F\x98", "?"},         // truncated at the end of input
      {"\xC0\xAF", "??"},            // overlong lead bytes are never valid
      {"\xED\xA0\x80", "???"},       // encoded surrogate
      {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
      {"\xE0\x80\x80", "???"},       // overlong 3-byte form
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_lossy(c.input), with_replacement(c.output)) << c.output;
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.output);
  }
  std::string_view good = "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD";
  EXPECT_TRUE(is_valid_utf8(good));
  EXPECT_EQ(utf8_lossy(good), good);
}

// The validity check skips ASCII sixteen, then eight bytes at a time: a
// sequence is judged the same wherever it falls against those steps and the
// end of the text.
TEST(Utf8, ValidityDoesNotDependOnWhereASequenceFalls) {
  const std::string_view sequences[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xFF", "\x80", "\xE4\xB8",
                                        "\xF0\x9F\x98", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                        // the first bytes checked in place, at their bounds
                                        "\xC2\x80", "\xDF\xBF", "\xE1\x80\x80", "\xEC\xBF\xBF", "\xEE\x80\x80",
                                        "\xEF\xBF\xBF", "\xC2\xC0", "\xDF", "\xE1\x80\xC0", "\xEF\xBF", "\xE1\xC0\x80"};
  for (std::string_view sequence : sequences) {
    const bool valid = utf8_lossy(sequence) == sequence;
    for (size_t before = 0; before <= 33; ++before) {
      for (size_t after : {0, 1, 7, 8, 9, 15, 16, 17}) {
        std::string text = std::string(before, 'a') + std::string(sequence) + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(text), valid) << before << " + sequence + " << after;
      }
    }
  }
}

// Only white space as Unicode defines it goes, from both ends; what stands
// between, and a broken sequence, stays.
TEST(Utf8, TrimsUnicodeSpaceAtBothEnds) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"\u3000\u00A0mid dle\u2028\u0085", "mid dle"},
      {"\u200Bkept\u200B", "\u200Bkept\u200B"},  // zero width space is not white space
      {" \xFF ", "\xFF"},
      {"\xE3\x80 a", "\xE3\x80 a"},  // a cut sequence at the start stops the trim
      {"a\xE3\x80", "a\xE3\x80"},
      {"\u202F\u205F\u1680x", "x"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_unicode_space(text), trimmed) << text;
}

}  // namespace
}  // namespace zarp
