/*
 * Turns ATTENDEE content lines into EventAttendee values. The list reader walks the lines and
 * keeps what the single-line reader accepts, and that one wraps ics_read_attendee_into, where the
 * parsing happens. A line counts only if it holds a mailto address that passes looks_like_email;
 * other lines are dropped without an error. Each line is read on its own, so folded text has to be
 * unfolded first.
 */
#include "zarp/calendar/ical/attendees.h"

#include <array>

#include "zarp/base/ascii.h"

#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/text_util.h"

namespace zarp::calendar {

bool looks_like_email(std::string_view text) {
  // One pass over the bytes; white space beyond ASCII is looked for only in
  // the rare address that holds other characters.
  size_t at = std::string_view::npos;
  bool dot_after_at = false, beyond_ascii = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      beyond_ascii = true;
    } else if (c == '@') {
      if (at != std::string_view::npos) return false;
      at = i;
    } else if (c == '.') {
      dot_after_at = dot_after_at || at != std::string_view::npos;
    } else if (c == ',' || c == ';' || c == '<' || c == '>' || is_unicode_white_space(c)) {
      return false;
    }
  }
  if (at == std::string_view::npos || at == 0 || !dot_after_at) return false;
  // The dot found after the '@' proves that text[at + 1] exists. An empty first label ("a@.com")
  // or a trailing dot ("a@b.") is refused.
  if (text[at + 1] == '.' || text.back() == '.') return false;
  return !beyond_ascii || !contains_unicode_space(text);
}

namespace {

// A parameter's value with its ^ escapes resolved: the raw text itself when it
// holds none (most do), so no text is built for a value only compared.
std::string_view unescaped_param(std::string_view raw, std::string& storage) {
  if (raw.find('^') == std::string_view::npos) return raw;
  storage = ics_unescape_param(raw);
  return storage;
}

}  // namespace

bool ics_read_attendee_into(std::string_view line, EventAttendee& attendee) {
  if (!ascii_iequals(ics_line_name(line), "ATTENDEE")) return false;
  constexpr std::string_view kMailto = ":mailto:";
  size_t hit = ascii_ifind(line, kMailto);
  if (hit == std::string_view::npos) return false;
  std::string_view address = trim_space(line.substr(hit + kMailto.size()));
  if (!looks_like_email(address)) return false;
  static constexpr std::array<std::string_view, 3> kParams = {"PARTSTAT", "CN", "ROLE"};
  std::array<std::optional<std::string_view>, 3> raw;
  ics_param_raw_values(line.substr(0, hit), kParams, raw);
  // Each check that can refuse the line comes before this first write, so a false return leaves
  // `attendee` as it was.
  attendee.email = address;
  std::string storage;
  // `partstat` may be a view into `storage`, which the ROLE lookup below overwrites, so it must
  // not be read after that.
  const std::string_view partstat = raw[0] ? unescaped_param(*raw[0], storage) : std::string_view();
  // The comparison is case-sensitive; a missing or unknown PARTSTAT ends as needsAction.
  if (!raw[0]) attendee.responseStatus = "needsAction";
  else if (partstat == "ACCEPTED") attendee.responseStatus = "accepted";
  else if (partstat == "DECLINED") attendee.responseStatus = "declined";
  else if (partstat == "TENTATIVE") attendee.responseStatus = "tentative";
  else attendee.responseStatus = "needsAction";
  // Without a CN the field is not reset, so callers pass a fresh attendee.
  if (raw[1]) attendee.displayName = ics_unescape_param(*raw[1]);
  attendee.optional = raw[2] && unescaped_param(*raw[2], storage) == "OPT-PARTICIPANT";
  return true;
}

std::optional<EventAttendee> ics_read_attendee(std::string_view line) {
  EventAttendee attendee;
  if (!ics_read_attendee_into(line, attendee)) return std::nullopt;
  return attendee;
}

std::vector<EventAttendee> ics_read_attendees(std::string_view lines) {
  std::vector<EventAttendee> attendees;
  for_each_line(lines, [&](std::string_view line) {
    if (auto attendee = ics_read_attendee(line)) attendees.push_back(std::move(*attendee));
    return true;
  });
  return attendees;
}

}  // namespace zarp::calendar
