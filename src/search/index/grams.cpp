/*
 * Turns UTF-8 text into code points, classifies each as CJK, word character or separator, and
 * encodes the grams that for_each_gram finds back to UTF-8.
 */
#include "zarp/search_index/grams.h"

#include <unicode/uchar.h>

#include "zarp/calendar/text/unicode_text.h"

namespace zarp::search_index {

bool is_cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0x1100 && c <= 0x11FF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3134F);
}

bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  // CJK letters are Alphabetic too; without this exit, "ab中" would form a triple across the class
  // boundary.
  if (is_cjk(c)) return false;
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(cp);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  // Bytes bound the code points from above, since each decoded one takes at least one byte.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const auto decoded = calendar::decode_utf8_at(text, pos);
    out.push_back(decoded.code_point);
    pos += decoded.length;
  }
  return out;
}

std::string utf8_of(const char32_t* begin, const char32_t* end) {
  std::string out;
  for (const char32_t* c = begin; c != end; ++c) calendar::append_utf8(out, *c);
  return out;
}

std::vector<GramToken> gram_tokens(std::string_view text) {
  std::vector<GramToken> tokens;
  // The code point vector is a temporary that dies with this call, so each gram is copied out as
  // UTF-8; "abcd" gives "abc" at 0 and "bcd" at 1.
  for_each_gram(code_points(text), [&](const char32_t* first, size_t length, size_t position) {
    tokens.push_back({utf8_of(first, first + length), static_cast<std::uint32_t>(position)});
  });
  return tokens;
}

}  // namespace zarp::search_index
