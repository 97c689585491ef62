/*
 * Turns the text of iCalendar dates, date-times and durations into output text or UTC instants,
 * and works out where an event ends. The readers trim the value, collect its digits, pass them to
 * the compact parsers and then choose between a whole day, UTC, a zone and a plain local time. The
 * end calculations go back to the raw start value, because adding days needs the wall-clock digits
 * as they were written. Failure comes back as an empty optional, and the functions share no state
 * between calls.
 */
#include "zarp/calendar/ical/time_values.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "zarp/calendar/ical/text_util.h"

namespace zarp::calendar {

namespace {

std::string ascii_digits(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits.push_back(c);
  return digits;
}

// Tests the shape alone; whether the eight digits name an acceptable day is left to
// read_compact_date.
bool is_date_value(std::string_view v) {
  return v.size() == 8 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The wall-clock time of a DATE-TIME value: its first 14 digits, wherever
// they stand ("20240301T090000Z" and "2024-03-01T09:00:00" alike).
std::optional<LocalSeconds> date_time_digits(std::string_view v) {
  char digits[14];
  size_t found = 0;
  for (size_t i = 0; i < v.size() && found < sizeof digits; ++i)
    if (v[i] >= '0' && v[i] <= '9') digits[found++] = v[i];
  // Too few digits refuse the value, as with the 12 of "20240301T0900". Digits after the
  // fourteenth, such as a fraction of a second, are not looked at.
  if (found < sizeof digits) return std::nullopt;
  return read_compact_date_time(std::string_view(digits, sizeof digits));
}

// The builtins return true on overflow, hence the negation: true here means that out holds the
// exact result.
bool checked_add(int64_t a, int64_t b, int64_t& out) { return !__builtin_add_overflow(a, b, &out); }
bool checked_mul(int64_t a, int64_t b, int64_t& out) { return !__builtin_mul_overflow(a, b, &out); }

}  // namespace

namespace {

UtcSeconds wall_in(const IcsZone& zone, LocalSeconds local) {
  return UtcSeconds{zone.zone.to_utc(tz::LocalSeconds{local.time_since_epoch()}).time_since_epoch()};
}

std::string text_in(const IcsZone& zone, UtcSeconds utc) {
  return format_with_offset(utc, zone.zone.offset_at(tz::UtcSeconds{utc.time_since_epoch()}));
}

}  // namespace

namespace {

// `reading_zone()` gives the zone the value is read in; it is asked only for
// a date-time that is neither a DATE nor in UTC.
template <typename ReadingZone>
std::optional<IcsTime> read_time(std::string_view value, ReadingZone&& reading_zone) {
  std::string_view v = trim_space(value);
  if (is_date_value(v)) {
    // An eight-digit value is settled here. If the day is refused it is not tried again as a
    // date-time, and no zone is looked up.
    auto day = read_compact_date(v);
    if (!day) return std::nullopt;
    return IcsTime{format_date(*day), true};
  }
  auto local = date_time_digits(v);
  if (!local) return std::nullopt;
  // The "Z" is tested before the zone, so a UTC value ignores a zone given beside it.
  if (v.ends_with('Z')) return IcsTime{format_utc_date_time(*local), false};
  // The const reference suits both callers: it binds to the optional that one lambda returns by
  // reference, and it keeps alive the temporary that the other returns by value.
  if (const std::optional<IcsZone>& in = reading_zone()) return IcsTime{text_in(*in, wall_in(*in, *local)), false};
  return IcsTime{format_local_date_time(*local), false};
}

}  // namespace

std::optional<IcsTime> ics_read_time(std::string_view value, const std::optional<std::string>& zone,
                                     const IcsZones& zones) {
  return read_time(value, [&] { return zones.reading_zone(zone); });
}

std::optional<IcsTime> ics_read_time_in(std::string_view value, const std::optional<IcsZone>& reading_zone) {
  // The explicit return type matters: without it the lambda would return a copy of the zone.
  return read_time(value, [&]() -> const std::optional<IcsZone>& { return reading_zone; });
}

std::optional<IcsTime> ics_read_time(std::string_view value, const std::optional<std::string>& zone) {
  return ics_read_time(value, zone, IcsZones{});
}

// Gives a result only where the value fixes one moment. A DATE, or a local time for which no zone
// is found, gives nothing here, while ics_read_time still returns a text for it.
std::optional<UtcSeconds> ics_exact_instant(std::string_view value, const std::optional<std::string>& zone,
                                            const IcsZones& zones) {
  std::string_view v = trim_space(value);
  if (is_date_value(v)) return std::nullopt;
  auto local = date_time_digits(v);
  if (!local) return std::nullopt;
  if (v.ends_with('Z')) return UtcSeconds{local->time_since_epoch()};
  std::optional<IcsZone> in = zones.reading_zone(zone);
  if (!in) return std::nullopt;
  return wall_in(*in, *local);
}

// Reads an optional sign, "P", then number and unit pairs, with "T" ahead of the clock units.
// "-P1DT2H30M" gives days -1 and seconds -9000, and "P2W" gives days 14. Days and seconds stay
// apart because ics_end_after_duration adds them in different ways.
std::optional<IcsDuration> ics_read_duration(std::string_view value) {
  std::string_view v = trim_space(value);
  if (v.empty()) return std::nullopt;
  bool negative = false;
  if (v.front() == '+' || v.front() == '-') {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  if (v.empty() || (v.front() != 'P' && v.front() != 'p')) return std::nullopt;
  v.remove_prefix(1);
  IcsDuration d;
  bool in_time = false, any_component = false, pending = false;
  int64_t number = 0;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      if (!checked_mul(number, 10, number) || !checked_add(number, c - '0', number)) return std::nullopt;
      pending = true;
      continue;
    }
    char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (u == 'T') {
      // A number still waiting for its unit, as in "P1T", or a second "T" refuses the value.
      if (pending || in_time) return std::nullopt;
      in_time = true;
      continue;
    }
    if (!pending) return std::nullopt;
    int64_t unit = 0;
    bool days = false;
    // "M" counts as minutes and is accepted after "T" alone, so "P1M" is refused.
    if (!in_time && u == 'W') unit = 7, days = true;
    else if (!in_time && u == 'D') unit = 1, days = true;
    else if (in_time && u == 'H') unit = 3600;
    else if (in_time && u == 'M') unit = 60;
    else if (in_time && u == 'S') unit = 1;
    else return std::nullopt;
    int64_t amount = 0;
    int64_t& total = days ? d.days : d.seconds;
    if (!checked_mul(number, unit, amount) || !checked_add(total, amount, total)) return std::nullopt;
    number = 0;
    pending = false;
    any_component = true;
  }
  // Refuses a trailing number without a unit ("P1") and a duration with no component at all ("P",
  // "PT").
  if (pending || !any_component) return std::nullopt;
  // The sign is applied last. Both totals are zero or more up to here, so negating them cannot
  // overflow.
  if (negative) {
    d.days = -d.days;
    d.seconds = -d.seconds;
  }
  return d;
}

// Adds the days on the wall clock and the seconds in exact time. Where clocks go forward
// overnight, a 09:00 start plus "P1D" ends at 09:00 the next day, but plus "PT24H" it ends at
// 10:00.
std::optional<std::string> ics_end_after_duration(std::string_view raw_start, const IcsTime& start,
                                                  const std::optional<std::string>& zone, const IcsDuration& duration,
                                                  const IcsZones& zones) {
  using std::chrono::seconds;
  std::string digits = ascii_digits(raw_start);
  if (start.all_day) {
    if (digits.size() < 8) return std::nullopt;
    auto day = read_compact_date(std::string_view(digits).substr(0, 8));
    if (!day) return std::nullopt;
    int64_t days = 1;
    if (duration.positive()) {
      // A started day counts as a whole one: 36 hours are 129600 seconds, which gives 1 full day
      // plus 1 for the rest, so the end lies 2 days after the start. A duration that is not
      // positive leaves the default of one day.
      int64_t extra = duration.seconds / 86400 + (duration.seconds % 86400 > 0 ? 1 : 0);
      if (!checked_add(duration.days, extra, days)) return std::nullopt;
      if (days < 1) days = 1;
    }
    // This bound comes before the date arithmetic, and the range check after it covers what
    // format_date can write with four year digits.
    if (days > 4000000) return std::nullopt;
    std::chrono::sys_days end = *day + std::chrono::days{days};
    if (!in_writable_range(LocalSeconds{end})) return std::nullopt;
    return format_date(end);
  }
  if (!duration.positive() || digits.size() < 14) return std::nullopt;
  auto local = read_compact_date_time(std::string_view(digits).substr(0, 14));
  if (!local) return std::nullopt;
  // Keep the arithmetic far from the limits of the clock's representation.
  constexpr int64_t kMaxDays = 4000000, kMaxSeconds = kMaxDays * 86400;
  // Must run before the multiplication below, which could overflow for an unchecked day count.
  if (duration.days > kMaxDays || duration.days < -kMaxDays || duration.seconds > kMaxSeconds ||
      duration.seconds < -kMaxSeconds)
    return std::nullopt;
  LocalSeconds shifted = *local + seconds{duration.days * 86400};
  if (!in_writable_range(shifted)) return std::nullopt;
  std::string_view trimmed = trim_space(raw_start);
  if (trimmed.ends_with('Z')) {
    LocalSeconds end = shifted + seconds{duration.seconds};
    if (!in_writable_range(end)) return std::nullopt;
    return format_utc_date_time(end);
  }
  if (std::optional<IcsZone> in = zones.reading_zone(zone)) {
    // The shifted wall time is turned into an instant first, and the seconds are added to that
    // instant. The offset is then looked up at the end, since it may differ from the one at the
    // start.
    UtcSeconds end = wall_in(*in, shifted) + seconds{duration.seconds};
    auto offset = in->zone.offset_at(tz::UtcSeconds{end.time_since_epoch()});
    // The range is checked on the local time because that is the year the text shows.
    if (!in_writable_range(LocalSeconds{end.time_since_epoch() + offset})) return std::nullopt;
    return format_with_offset(end, offset);
  }
  LocalSeconds end = shifted + seconds{duration.seconds};
  if (!in_writable_range(end)) return std::nullopt;
  return format_local_date_time(end);
}

// Handles a start whose wall time falls in a clock change and is read later than its end. If a
// 02:30 start is read as 01:30Z and a 03:00 end as 01:00Z, the 30 minutes between the two wall
// times are added to the start, giving an end of 02:00Z.
std::optional<std::string> ics_end_after_gap_start(std::string_view raw_start, std::string_view raw_end,
                                                   const IcsTime& start, const IcsTime& end,
                                                   const std::optional<std::string>& zone, const IcsZones& zones) {
  if (start.all_day || end.all_day) return std::nullopt;
  std::optional<Rfc3339> s = parse_rfc3339_offset(start.text), e = parse_rfc3339_offset(end.text);
  // Only an end read before its start needs mending: the zone is resolved
  // for that rare case alone.
  if (!s || !e || !(e->utc < s->utc)) return std::nullopt;
  std::optional<LocalSeconds> wall_start = date_time_digits(trim_space(raw_start));
  std::optional<LocalSeconds> wall_end = date_time_digits(trim_space(raw_end));
  // If the wall times themselves run backwards, the clock change is not the cause, and the pair is
  // left alone.
  if (!wall_start || !wall_end || *wall_end < *wall_start) return std::nullopt;
  std::optional<IcsZone> in = zones.reading_zone(zone);
  if (!in) return std::nullopt;
  UtcSeconds mended = s->utc + (*wall_end - *wall_start);
  return format_with_offset(mended, in->zone.offset_at(tz::UtcSeconds{mended.time_since_epoch()}));
}

// Reads a full date-time that must carry "Z" or a numeric offset; a text without one is refused.
// The instant, the fraction in nanoseconds and the offset are returned separately.
std::optional<Rfc3339> parse_rfc3339_offset(std::string_view t) {
  auto num = [&](size_t pos, size_t len, int& out) {
    if (pos + len > t.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  // Twenty characters are the 19 of the date and time plus at least one for the zone, which also
  // makes the direct indexing up to t[18] valid.
  if (t.size() < 20 || !num(0, 4, y) || t[4] != '-' || !num(5, 2, mo) || t[7] != '-' || !num(8, 2, d))
    return std::nullopt;
  if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return std::nullopt;
  if (!num(11, 2, h) || t[13] != ':' || !num(14, 2, mi) || t[16] != ':' || !num(17, 2, s)) return std::nullopt;
  // The digits just checked, without the separators.
  const char compact[14] = {t[0], t[1], t[2], t[3], t[5], t[6], t[8], t[9], t[11], t[12], t[14], t[15], t[17], t[18]};
  auto local = read_compact_date_time(std::string_view(compact, 14));
  if (!local) return std::nullopt;
  size_t pos = 19;
  int64_t nanos = 0;
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    size_t digits = 0;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
      // Digits past the ninth are dropped, not rounded. Shorter fractions are padded below: ".5"
      // gives 5, then eight zeros, so 500000000.
      if (digits < 9) nanos = nanos * 10 + (t[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    for (size_t k = digits; k < 9; ++k) nanos *= 10;
  }
  if (pos >= t.size()) return std::nullopt;
  std::chrono::seconds offset{0};
  if (t[pos] == 'Z' || t[pos] == 'z') {
    ++pos;
  } else if (t[pos] == '+' || t[pos] == '-') {
    int oh, om;
    if (!num(pos + 1, 2, oh) || pos + 3 >= t.size() || t[pos + 3] != ':' || !num(pos + 4, 2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    // The sign covers hours and minutes together: "-03:30" gives -12600 seconds.
    offset = std::chrono::seconds{(oh * 3600 + om * 60) * (t[pos] == '-' ? -1 : 1)};
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != t.size()) return std::nullopt;
  // Local time minus offset is UTC: 09:00 at +01:00 becomes 08:00.
  return Rfc3339{UtcSeconds{local->time_since_epoch() - offset}, nanos, offset};
}

}  // namespace zarp::calendar
