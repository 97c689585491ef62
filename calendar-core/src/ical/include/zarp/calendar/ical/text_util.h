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

// Every occurrence of `from` replaced by `to`, left to right, non-overlapping.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// The text split at every occurrence of `separator` (n separators give n+1 pieces).
std::vector<std::string_view> split_on(std::string_view text, std::string_view separator);

// Number of non-overlapping occurrences of `needle`.
size_t count_occurrences(std::string_view text, std::string_view needle);

}  // namespace zarp::calendar
