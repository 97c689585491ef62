// Writing iCalendar content lines: TEXT escaping, and joining lines with CR LF
// and folding at 75 octets without cutting a UTF-8 character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarp::calendar {

// Longest physical line in octets, CR LF not counted.
inline constexpr size_t kIcsLineOctets = 75;

// A TEXT value escaped: \ ; , doubled/escaped, LF as \n, CR dropped.
std::string ics_escape_text(std::string_view text);

// Every line folded and ended with CR LF. A continuation starts with one space,
// which counts toward its 75 octets.
std::string ics_join_lines(const std::vector<std::string>& lines);

// True when the text holds a control character that would end or corrupt a
// content line (any C0 control but horizontal tab, or DEL).
bool has_line_breaking_control(std::string_view text);

}  // namespace zarp::calendar
