// The gram tokenizer of the full-text index: text becomes short overlapping
// character grams instead of words, so that Chinese, Japanese and Korean text
// (which has no spaces) and fragments of Latin words are both found by
// substring. No case folding, normalisation or stemming: callers lower-case
// first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarp::search_index {

// The name under which every account index knows this tokenizer.
inline constexpr std::string_view kGramTokenizerName = "zarp_grams";

// Hiragana, Katakana, Hangul (jamo, compatibility jamo, syllables) and the
// CJK ideograph blocks (unified, extensions A to G, compatibility).
bool is_cjk(char32_t c);

// Not CJK, and alphanumeric in the Unicode sense: ASCII letters and digits,
// and above U+007F anything Alphabetic or of a numeric category (Nd, Nl, No).
bool is_word_char(char32_t c);

struct GramToken {
  std::string text;        // one to three code points, UTF-8
  std::uint32_t position;  // code points before the gram's first character
  friend bool operator==(const GramToken&, const GramToken&) = default;
};

// For each code point i, in order: a CJK character gives itself and, when
// the next one is CJK too, the pair starting at i; a word character followed
// by two more gives the triple starting at i; anything else gives nothing.
// Grams never cross a class boundary or a separator.
std::vector<GramToken> gram_tokens(std::string_view text);

// The text's code points (ill-formed bytes read as U+FFFD).
std::vector<char32_t> code_points(std::string_view text);
std::string utf8_of(const char32_t* begin, const char32_t* end);

// The grams of gram_tokens, in its order, without building their texts:
// visit(first, length, position) for each, `first` pointing into `c` at the
// gram's `length` (1 to 3) code points.
template <typename Visit>
void for_each_gram(const std::vector<char32_t>& c, Visit&& visit) {
  const size_t n = c.size();
  for (size_t i = 0; i < n; ++i) {
    if (is_cjk(c[i])) {
      visit(&c[i], size_t{1}, i);
      if (i + 1 < n && is_cjk(c[i + 1])) visit(&c[i], size_t{2}, i);
    } else if (i + 2 < n && is_word_char(c[i]) && is_word_char(c[i + 1]) && is_word_char(c[i + 2])) {
      visit(&c[i], size_t{3}, i);
    }
  }
}

}  // namespace zarp::search_index
