// Small text rules shared by the calendar model, its CalDAV reading and the
// task providers. (Plain replacement is replace_all in ical/text_util.h; a
// JSON number as u32 is to_u32 in zarp/base/json_read.h.)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarp::calendar {

// A colour as "#RRGGBB": the text trimmed of white space, every leading "#"
// dropped, then at least six characters that are all ASCII hex digits (not
// only the first six); the first six, letter case kept. Anything else: none.
std::optional<std::string> normalize_hex_color(std::string_view text);

// True for "inbox" alone or followed by ASCII digits only: the inbox project
// of a Dida365 account.
bool is_dida_inbox_id(std::string_view id);

}  // namespace zarp::calendar
