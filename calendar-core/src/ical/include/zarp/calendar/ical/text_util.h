// Small text helpers shared by the iCalendar reader and writer, on top of the
// calendar library's Unicode text helpers (text/unicode_text.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/ascii.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {

// The text without leading and trailing Unicode white space.
std::string_view trim_space(std::string_view text);

// The text without trailing Unicode white space.
std::string_view trim_space_end(std::string_view text);

// True when some character of the UTF-8 text is Unicode white space.
bool contains_unicode_space(std::string_view text);

std::string ascii_upper(std::string_view text);
inline bool ascii_iequals(std::string_view a, std::string_view b) { return ascii_equal_ignoring_case(a, b); }

// The first position where `needle` occurs with ASCII letters compared
// without case, or npos: what searching the upper-cased (or lower-cased) text
// for an upper-case (or lower-case) needle finds, without the copy.
size_t ascii_ifind(std::string_view text, std::string_view needle);

// text.find(needle, from), stepping with memchr to needle[anchor]: libstdc++
// steps to the first character, slow where that one is common (the 'B' and
// 'E' of "BEGIN:..." and "END:..." in upper-case property names), and memmem
// is slower still for short needles. `anchor` names a character rare in the
// text searched (the 'V' of "BEGIN:VEVENT").
size_t find_anchored(std::string_view text, std::string_view needle, size_t anchor, size_t from = 0);

// Every occurrence of `from` replaced by `to`, left to right, non-overlapping.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// The text split at every occurrence of `separator` (n separators give n+1 pieces).
std::vector<std::string_view> split_on(std::string_view text, std::string_view separator);

// Number of non-overlapping occurrences of `needle`.
size_t count_occurrences(std::string_view text, std::string_view needle);

}  // namespace zarp::calendar
