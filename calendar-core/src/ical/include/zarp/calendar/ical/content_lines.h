// iCalendar content lines: unfolding, nested components, and the lookup of
// properties and parameters by name. Tolerant by design: nothing here fails,
// a missing property is simply absent.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/calendar/ical/byte_scan.h"

namespace zarp::calendar {

// Lines of a text split at LF, one CR before each LF dropped; a last line
// without LF counts, a text that ends with LF has no empty last line.
std::vector<std::string_view> text_lines(std::string_view text);

// Calls `visit(line)` for each line as text_lines splits them; stops early
// when `visit` returns false. No allocation: the lookups run per property.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  const char* pos = text.data();
  const char* const end = pos + text.size();
  while (pos < end) {
    const char* lf = find_byte(pos, end, '\n');
    std::string_view line(pos, static_cast<size_t>(lf - pos));
    if (lf != end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!visit(line)) return;
    if (lf == end) return;
    pos = lf + 1;
  }
}

// Logical lines joined by LF: CR LF and lone CR become LF, a line starting
// with a space or tab continues the previous one (that first character
// dropped). Empty lines at the start vanish, empty lines later stay. Names
// are case-insensitive, so each line's property name, and the component name
// of a BEGIN or END line, come out in upper case ("begin:vevent" is
// "BEGIN:VEVENT"); parameters and values keep their case.
// Every reading of iCalendar text starts here, so this is where ill-formed
// UTF-8 becomes U+FFFD (after unfolding, which may split a character across
// two physical lines): events read from a text hold valid UTF-8 only.
std::string ics_unfold_lines(std::string_view text);

// The same text handed out in consecutive pieces of about `piece_bytes`, each
// but the last ending with a line break, so that a large calendar can be read
// without holding all of it unfolded. Joined, the pieces are exactly what
// ics_unfold_lines gives.
void ics_unfold_in_pieces(std::string_view text, size_t piece_bytes, const std::function<void(std::string_view)>& take);

// The lines of an unfolded block without those of nested components
// (anything between BEGIN:X and END:X other than VEVENT), joined by LF.
std::string ics_strip_nested_components(std::string_view block);

// The raw value (after the first colon, trimmed) of the first line whose name
// (head up to ';', trimmed) equals `name` ignoring ASCII case.
std::optional<std::string> ics_property_value(std::string_view lines, std::string_view name);

// ics_property_value with the TEXT escapes \n \, \; \\ resolved.
std::optional<std::string> ics_text_property(std::string_view lines, std::string_view name);

// Resolves the TEXT escapes of a raw value.
std::string ics_unescape_text(std::string_view raw);

// The TZID parameter (surrounding quotes removed) of the first line of that
// name that carries one.
std::optional<std::string> ics_property_tzid(std::string_view lines, std::string_view name);

// The value of parameter `name` (upper case) in a property line's head, with
// the ^n ^' ^^ escapes resolved.
std::optional<std::string> ics_param_value(std::string_view head, std::string_view name);

// The raw values (escapes kept) of several parameters of one head, found in
// one walk over its ';': values[k] (empty on entry) is what
// ics_param_value(head, names[k]) resolves, absent when that is.
void ics_param_raw_values(std::string_view head, std::span<const std::string_view> names,
                          std::span<std::optional<std::string_view>> values);

// Resolves the ^n ^' ^^ escapes of a raw parameter value.
std::string ics_unescape_param(std::string_view raw);

// The name of a property line: the text before the first ';' or ':' (the
// whole line when it has neither). Not trimmed, case kept.
std::string_view ics_line_name(std::string_view line);

}  // namespace zarp::calendar
