#include "zarp/calendar/ical/attendees.h"

#include "zarp/base/ascii.h"

#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/text_util.h"

namespace zarp::calendar {

bool looks_like_email(std::string_view text) {
  size_t at = text.find('@');
  if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos) return false;
  std::string_view domain = text.substr(at + 1);
  if (domain.find('.') == std::string_view::npos || domain.starts_with('.')) return false;
  if (text.ends_with('.')) return false;
  if (find_first_ascii_of(text, ",;<>") != std::string_view::npos) return false;
  return !contains_unicode_space(text);
}

std::optional<EventAttendee> ics_read_attendee(std::string_view line) {
  if (!ascii_iequals(ics_line_name(line), "ATTENDEE")) return std::nullopt;
  constexpr std::string_view kMailto = ":mailto:";
  size_t hit = ascii_ifind(line, kMailto);
  if (hit == std::string_view::npos) return std::nullopt;
  std::string_view address = trim_space(line.substr(hit + kMailto.size()));
  if (!looks_like_email(address)) return std::nullopt;
  std::string_view head = line.substr(0, hit);
  EventAttendee attendee;
  attendee.email = std::string(address);
  auto partstat = ics_param_value(head, "PARTSTAT");
  if (partstat == "ACCEPTED") attendee.responseStatus = "accepted";
  else if (partstat == "DECLINED") attendee.responseStatus = "declined";
  else if (partstat == "TENTATIVE") attendee.responseStatus = "tentative";
  else attendee.responseStatus = "needsAction";
  attendee.displayName = ics_param_value(head, "CN");
  attendee.optional = ics_param_value(head, "ROLE") == "OPT-PARTICIPANT";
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
