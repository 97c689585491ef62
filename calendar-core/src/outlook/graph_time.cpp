/*
 * Reads the start or end of a Graph event into the text form the event model uses.
 * outlook_event_time finds the member and its dateTime, then hands them to the all-day or the
 * timed reader. The timed reader makes sure the text has an offset and writes it back with that
 * offset; the all-day reader either cuts the date from the text or converts a UTC instant to the
 * original zone first.
 */
#include "zarp/calendar/outlook/graph_time.h"

#include <optional>

#include "zarp/base/json_read.h"
#include "zarp/calendar/tz/zones.h"
#include "zarp/calendar/winzones/windows_zones.h"

namespace zarp::calendar {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The offset of an RFC 3339 text that parse_rfc3339 accepted, in seconds,
// with its written form ("+00:00" for Z).
struct Offset {
  std::chrono::seconds value{0};
  std::string text = "+00:00";
};

// Reads from the end by position, so the text must end in Z or "+hh:mm". For "-03:30" the value is
// -12600 seconds.
Offset offset_of(std::string_view t) {
  char last = t.back();
  if (last == 'Z' || last == 'z') return {};
  std::string_view o = t.substr(t.size() - 6);
  int hours = (o[1] - '0') * 10 + (o[2] - '0');
  int minutes = (o[4] - '0') * 10 + (o[5] - '0');
  std::chrono::seconds value = std::chrono::hours(hours) + std::chrono::minutes(minutes);
  return {o[0] == '-' ? -value : value, std::string(o)};
}

// RFC 3339 with the text's own offset: the UTC writer applied to the local
// time, its "+00:00" replaced by the offset.
std::string write_with_offset(const tz::Instant& instant, const Offset& offset) {
  // For 09:00+08:00 the instant is 01:00 UTC; adding 8 hours makes the writer print 09:00, and the
  // last six characters then become "+08:00".
  std::string out = tz::utc_to_rfc3339(tz::Instant{instant.seconds + offset.value, instant.nanos});
  out.replace(out.size() - 6, 6, offset.text);
  return out;
}

// "%Y-%m-%dT%H:%M:%S%.f" without offset.
struct LocalReading {
  // The written clock time counted as if it were UTC; it is a real instant only once the zone is
  // known to be UTC.
  tz::UtcSeconds seconds;
  bool midnight = false;
};

std::optional<LocalReading> read_local(std::string_view n) {
  // These checks leave no room for an offset, so the Z added below is the only one the parser
  // sees. "2026-03-01T09:00:00+08:00" fails because byte 19 is '+'.
  if (n.size() < 19 || n[10] != 'T') return std::nullopt;
  if (n.size() > 19) {
    if (n[19] != '.' || n.size() == 20) return std::nullopt;
    for (char c : n.substr(20))
      if (!is_digit(c)) return std::nullopt;
  }
  std::string with_zone(n);
  with_zone += 'Z';
  auto instant = tz::parse_rfc3339(with_zone);
  if (!instant) return std::nullopt;
  auto day = date::floor<date::days>(instant->seconds);
  return LocalReading{instant->seconds, instant->seconds == day && instant->nanos == 0};
}

Result<std::string> timed_time(const Json& member, const std::string& d) {
  std::string t = d;
  // A text with its own offset is taken whatever timeZone says. One that merely ends in Z is not
  // checked until the parse below.
  if (!(d.ends_with('Z') || tz::parse_rfc3339(d))) {
    const std::string* zone = find_text_member(member, "timeZone");
    if (zone == nullptr || *zone != "UTC") return fail(std::string(errors::kOutlookNotUtc));
    t += 'Z';
  }
  auto instant = tz::parse_rfc3339(t);
  if (!instant) return fail(std::string(errors::kOutlookInvalidTime));
  return write_with_offset(*instant, offset_of(t));
}

Result<std::string> all_day_time(const Json& event, const Json& member, const std::string& d) {
  std::string_view n = d;
  while (n.ends_with('Z')) n.remove_suffix(1);
  auto local = read_local(n);
  const std::string* zone = find_text_member(member, "timeZone");
  // In these cases the written date is taken as the event's day, with no conversion. Only a
  // readable UTC time other than midnight goes on to the original zone.
  if (zone == nullptr || *zone != "UTC" || !local || local->midnight) {
    // Byte 10 inside a UTF-8 character means the text cannot be cut there.
    if (d.size() < 10 || (d.size() > 10 && (static_cast<unsigned char>(d[10]) & 0xC0) == 0x80))
      return fail(std::string(errors::kOutlookAllDayDate));
    return d.substr(0, 10);
  }
  const std::string* original = find_text_member(event, "originalStartTimeZone");
  std::optional<std::string> iana = original ? windows_zone_to_iana(*original) : std::nullopt;
  if (!iana) return fail(std::string(errors::kOutlookAllDayOriginalZone));
  tz::Zone z = tz::find_zone(*iana);
  if (z == nullptr) return fail(std::string(errors::kOutlookAllDayZoneUnknown));
  // Example: March 2 in a zone at +08:00 arrives as 2026-03-01T16:00:00 UTC. Cutting the text
  // would give March 1; the local time is March 2, 00:00.
  auto local_day = date::floor<date::days>(tz::to_local(z, local->seconds));
  return tz::format_date(date::sys_days{local_day.time_since_epoch()});
}

}  // namespace

Result<std::string> outlook_event_time(const Json& event, std::string_view key, bool all_day) {
  static const Json kNull;
  // Points at the event's own member or at this shared null, so the lookup below has a value to
  // read even when the event is not an object or lacks the key.
  const Json* member = &kNull;
  if (event.is_object()) {
    auto it = event.find(key);
    if (it != event.end()) member = &*it;
  }
  const std::string* d = find_text_member(*member, "dateTime");
  if (d == nullptr) return fail(std::string(errors::kOutlookMissingTime));
  return all_day ? all_day_time(event, *member, *d) : timed_time(*member, *d);
}

}  // namespace zarp::calendar
