/*
 * Checks, from two tables, how text is cut into search grams and how single code points are
 * classed. A run of CJK characters yields each character and each adjacent pair, a run of other
 * word characters yields its windows of three, or nothing when shorter, and other characters
 * separate runs. The classes in the second table decide where the cutter in the first ends one run
 * and starts the next.
 */
#include "zarp/search_index/grams.h"

#include <gtest/gtest.h>

namespace zarp::search_index {
namespace {

TEST(GramTokenizer, CutsTextIntoGramsAtCodePointPositions) {
  struct Case {
    std::string text;
    // Each token pairs a gram with the position of its first code point, not byte: in "中文ab1" the
    // gram "ab1" stands at 2, though six bytes precede it.
    std::vector<GramToken> tokens;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"ab", {}},
      {"abc", {{"abc", 0}}},
      {"abcd", {{"abc", 0}, {"bcd", 1}}},
      {"中", {{"中", 0}}},
      {"中文", {{"中", 0}, {"中文", 0}, {"文", 1}}},
      {"中文ab1", {{"中", 0}, {"中文", 0}, {"文", 1}, {"ab1", 2}}},
      {"a-b-c", {}},
      {"a+b", {}},
      {"foo-bar", {{"foo", 0}, {"bar", 4}}},
      {"한국어", {{"한", 0}, {"한국", 0}, {"국", 1}, {"국어", 1}, {"어", 2}}},
      {"ひらカナ", {{"ひ", 0}, {"ひら", 0}, {"ら", 1}, {"らカ", 1}, {"カ", 2}, {"カナ", 2}, {"ナ", 3}}},
      {"éte", {{"éte", 0}}},
      {"\uFF11\uFF12\uFF13", {{"\uFF11\uFF12\uFF13", 0}}},  // full-width digits are word characters
      {"ABC", {{"ABC", 0}}},                                // no case folding
      {"   ", {}},
      {"😀😀😀", {}},
      {"\xF0\xA0\x80\x80", {{"\xF0\xA0\x80\x80", 0}}},  // U+20000, CJK extension B
      {"x²³", {{"x²³", 0}}},                            // superscripts are numbers (No)
      {"α_β", {}},                                      // the underscore separates
      {"title\nbody", {{"tit", 0}, {"itl", 1}, {"tle", 2}, {"bod", 6}, {"ody", 7}}},
      {"日本語 abc", {{"日", 0}, {"日本", 0}, {"本", 1}, {"本語", 1}, {"語", 2}, {"abc", 4}}},
  };
  // Order counts in this comparison: a CJK character comes before the pair that starts with it.
  for (const Case& c : cases) EXPECT_EQ(gram_tokens(c.text), c.tokens) << c.text;
}

TEST(GramTokenizer, CharacterClasses) {
  struct Case {
    char32_t c;
    bool cjk;
    bool word;
  };
  const std::vector<Case> cases = {
      {U'a', false, true},     {U'Z', false, true},    {U'7', false, true},    {U' ', false, false},
      {U'-', false, false},    {U'_', false, false},   {0x3040, true, false},  {0x30FF, true, false},
      {0x3105, false, true},  // Bopomofo: letters, not in the CJK ranges
      {0x3130, true, false},   {0x1100, true, false},  {0xAC00, true, false},  {0xD7AF, true, false},
      {0x4E00, true, false},   {0x9FFF, true, false},  {0xF900, true, false},  {0x3134F, true, false},
      {0x31350, false, true},                          // CJK extension H lies outside the ranges
      {0x00E9, false, true},   {0x0660, false, true},  // Arabic-Indic digit zero (Nd)
      {0x2167, false, true},                           // Roman numeral eight (Nl)
      {0x00BD, false, true},                           // one half (No)
      {0x1F600, false, false}, {0x3000, false, false}, {0x00A0, false, false},
  };
  // No row is true for both classes: U+4E00 is CJK and not a word character, so is_word_char alone
  // cannot tell it from a separator.
  for (const Case& c : cases) {
    // The cast is needed because C++20 deletes the stream operator for char32_t on narrow streams.
    EXPECT_EQ(is_cjk(c.c), c.cjk) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_word_char(c.c), c.word) << std::hex << static_cast<unsigned>(c.c);
  }
}

}  // namespace
}  // namespace zarp::search_index
