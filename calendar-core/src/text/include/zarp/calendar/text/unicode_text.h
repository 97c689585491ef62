// Small Unicode helpers over UTF-8 text: white space, trimming, code-point walk.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zarp::calendar {

// The Unicode White_Space property (tab to carriage return, space, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
// Inline: text readers ask it for nearly every character they look at.
constexpr bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// One code point of UTF-8 text at `pos`; ill-formed bytes decode as U+FFFD
// and consume one byte, so every input can be walked.
struct DecodedChar {
  char32_t code_point;
  size_t length;
};
DecodedChar decode_utf8_at(std::string_view text, size_t pos);

void append_utf8(std::string& out, char32_t c);

// `text` without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

// True when nothing but Unicode white space is left after trimming.
inline bool is_blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

// ASCII-only lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

// Full Unicode lower case (not locale-tailored: Σ at a word's end becomes ς,
// İ becomes i and a combining dot); ASCII lower case when ICU refuses the text.
std::string unicode_lower(std::string_view text);

}  // namespace zarp::calendar
