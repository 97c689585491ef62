// ASCII-only case handling for protocol texts (header names, schemes, hosts):
// bytes outside A-Z are left alone.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace zarp {

constexpr char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// text.find_first_of(chars) for a few ASCII separators: libstdc++ searches
// `chars` with memchr for every byte of `text`, this compares in place.
constexpr size_t find_first_ascii_of(std::string_view text, std::string_view chars) {
  for (size_t i = 0; i < text.size(); ++i)
    for (char c : chars)
      if (text[i] == c) return i;
  return std::string_view::npos;
}

// `text` without the ASCII white space (space, tab, LF, CR, VT, FF) at its ends.
constexpr std::string_view ascii_trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

inline std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

inline bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Most bytes compared are equal as written (names in their usual case):
  // those are settled without folding either.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  return true;
}

}  // namespace zarp
