/*
 * Reads and writes fixed-width date and time texts by hand and leaves zone rules to date/tz. The
 * parsers check positions and digits first, then ranges and the calendar day, and answer bad text
 * with nothing instead of throwing. Wall times become instants by subtracting the offset of the
 * first stretch that date/tz reports for them, which is the earlier one for a doubled time and the
 * one before the jump for a skipped one. LocalToUtc remembers the last unique stretch to save
 * searches, while WallZone either asks the database or searches its own ascending transitions.
 */
#include "zarp/calendar/tz/zones.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>

namespace zarp::calendar::tz {
namespace {

using namespace std::chrono;

// Reads exactly n decimal digits; signs and blanks are refused. The bounds check comes first, so
// callers may pass a position near or past the end. `out` is written on success alone, and with
// the widths of 2 and 4 used here the value cannot overflow.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// The ok() test must precede the conversion: sys_days would turn 2025-02-29 into 1 March without
// complaint.
std::optional<date::sys_days> make_day(int y, int m, int d) {
  date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(m)}, date::day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  return date::sys_days{ymd};
}

// No lower bounds are needed because the values come from digits(), which cannot yield a negative
// number.
bool valid_clock(int h, int mi, int s) { return h <= 23 && mi <= 59 && s <= 59; }

std::string two(unsigned v) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02u", v % 100);
  return buf;
}

std::string ymd_text(date::sys_days day, bool dashes) {
  date::year_month_day ymd{day};
  const int year = static_cast<int>(ymd.year());
  if (year >= 0 && year <= 9999) {
    // Digit by digit: every event read writes dates, and snprintf is slow.
    const unsigned month = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
    // Exactly enough for four year digits, two month digits, two day digits and two dashes; there
    // is no terminator, so the length is passed on below.
    char text[10];
    size_t n = 0;
    auto put = [&](unsigned v, unsigned digits) {
      for (unsigned scale = digits == 4 ? 1000 : 10; scale > 0; scale /= 10)
        text[n++] = static_cast<char>('0' + v / scale % 10);
    };
    put(static_cast<unsigned>(year), 4);
    if (dashes) text[n++] = '-';
    put(month, 2);
    if (dashes) text[n++] = '-';
    put(d, 2);
    return std::string(text, n);
  }
  // Years outside 0 to 9999 can come from valid input: 0000-01-01T00:00:00+01:00 is an instant in
  // year -1. The longest such text, with a sign and five year digits, still fits the buffer.
  char buf[16];
  std::snprintf(buf, sizeof buf, dashes ? "%04d-%02u-%02u" : "%04d%02u%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

// Expects a time of day from 0 to 86399 seconds; the callers get it by subtracting the floored
// day.
std::string hms_text(seconds since_midnight, bool colons) {
  date::hh_mm_ss<seconds> t{since_midnight};
  std::string sep = colons ? ":" : "";
  return two(static_cast<unsigned>(t.hours().count())) + sep + two(static_cast<unsigned>(t.minutes().count())) + sep +
         two(static_cast<unsigned>(t.seconds().count()));
}

}  // namespace

// locate_zone throws for an unknown name, which becomes nullptr here. The pointer refers to an
// entry owned by the date/tz database, so callers must not delete it.
Zone find_zone(std::string_view name) {
  if (name.empty()) return nullptr;
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::optional<Instant> parse_rfc3339(std::string_view s) { return parse_rfc3339(s, Rfc3339Reading{}); }

std::optional<Instant> parse_rfc3339(std::string_view s, const Rfc3339Reading& reading) {
  int y, mo, d, h, mi, se;
  // This is evaluated before the length check below, so it needs its own guard before touching
  // s[10].
  bool separator_ok = s.size() >= 11 && (s[10] == 'T' || s[10] == 't' || (reading.space_separator && s[10] == ' '));
  // Twenty characters are the least possible: 19 for date and time plus a Z. The size test must
  // stay first, since the fixed indexes after it rely on it.
  if (s.size() < 20 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || !separator_ok || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) ||
      s[16] != ':' || !digits(s, 17, 2, se))
    return std::nullopt;
  // Second 60 is taken at any hour and minute. The sum at the end carries it over, so 23:59:60Z
  // becomes 00:00:00Z of the next day.
  bool leap_second = reading.leap_second && se == 60 && h <= 23 && mi <= 59;
  if (!leap_second && !valid_clock(h, mi, se)) return std::nullopt;
  std::optional<date::sys_days> day = make_day(y, mo, d);
  if (!day) return std::nullopt;
  size_t pos = 19;
  uint32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Nine digits fit in 32 bits, more might not. Surplus digits are still stepped over when the
      // reading allows them, so that `pos` arrives at the offset.
      if (pos - start >= 9) {
        if (!reading.drop_extra_fraction_digits) return std::nullopt;
      } else {
        nanos = nanos * 10 + static_cast<uint32_t>(s[pos] - '0');
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" gives 5 after one digit, and eight
    // multiplications make it 500'000'000.
    for (size_t n = pos - start; n < 9; ++n) nanos *= 10;
  }
  if (pos >= s.size()) return std::nullopt;
  seconds offset{0};
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    // Two digits after the sign only prove that the text reaches pos + 2, so the colon's position
    // needs its own bounds check.
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset = hours{oh} + minutes{om};
    if (s[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  // The clock reading is first treated as UTC, then the offset is taken off: 09:00+08:00 gives
  // 01:00Z.
  UtcSeconds local_as_utc = *day + hours{h} + minutes{mi} + seconds{se};
  return Instant{local_as_utc - offset, nanos};
}

std::optional<date::sys_days> parse_date(std::string_view s) {
  int y, m, d;
  if (s.size() != 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, m) || s[7] != '-' || !digits(s, 8, 2, d))
    return std::nullopt;
  return make_day(y, m, d);
}

std::optional<date::sys_days> parse_compact_date(std::string_view s) {
  int y, m, d;
  if (s.size() != 8 || !digits(s, 0, 4, y) || !digits(s, 4, 2, m) || !digits(s, 6, 2, d)) return std::nullopt;
  return make_day(y, m, d);
}

std::optional<LocalSeconds> parse_compact_local(std::string_view s) {
  int h, mi, se;
  if (s.size() != 15 || s[8] != 'T' || !digits(s, 9, 2, h) || !digits(s, 11, 2, mi) || !digits(s, 13, 2, se) ||
      !valid_clock(h, mi, se))
    return std::nullopt;
  std::optional<date::sys_days> day = parse_compact_date(s.substr(0, 8));
  if (!day) return std::nullopt;
  return LocalSeconds{day->time_since_epoch()} + hours{h} + minutes{mi} + seconds{se};
}

LocalSeconds to_local(Zone zone, UtcSeconds instant) { return zone->to_local(instant); }

// The zone is dereferenced unchecked, so a nullptr from find_zone must be handled before calling.
std::optional<UtcSeconds> local_to_utc(Zone zone, LocalSeconds local) {
  date::local_info info = zone->get_info(local);
  switch (info.result) {
    case date::local_info::unique: return UtcSeconds{local.time_since_epoch() - info.first.offset};
    case date::local_info::ambiguous:
      // Before the clock turned back the first offset applied: the earlier instant.
      return UtcSeconds{local.time_since_epoch() - info.first.offset};
    default: return std::nullopt;
  }
}

// Agrees with local_to_utc wherever that has an answer, as both subtract the first offset.
UtcSeconds wall_to_utc(Zone zone, LocalSeconds local) {
  // For a skipped wall time date/tz describes the stretch before the jump
  // first; its offset is the one RFC 5545 reads the time with.
  return UtcSeconds{local.time_since_epoch() - zone->get_info(local).first.offset};
}

std::chrono::seconds WallZone::offset_at(UtcSeconds instant) const {
  if (iana_) return iana_->get_info(instant).offset;
  const auto& list = rules_->transitions;
  // Finds the first transition strictly after the instant; the one before it is in force, so a
  // transition already counts at its own second. The search depends on the ascending order.
  auto after = std::upper_bound(list.begin(), list.end(), instant,
                                [](UtcSeconds t, const auto& transition) { return t < transition.first; });
  return after == list.begin() ? rules_->initial : std::prev(after)->second;
}

UtcSeconds WallZone::to_utc(LocalSeconds local) const {
  if (iana_) return wall_to_utc(iana_, local);
  // Offsets stay well within a day, so only transitions within two days of
  // the wall time can matter. Each stretch between transitions answers when
  // the wall time, read with its offset, falls inside it; the earliest answer
  // wins (a doubled wall time). No answer: the wall time lies in a jump and
  // takes the offset before it.
  const auto& list = rules_->transitions;
  const UtcSeconds wall{local.time_since_epoch()};
  const auto margin = date::days{2};
  auto first = std::upper_bound(list.begin(), list.end(), wall - margin,
                                [](UtcSeconds t, const auto& transition) { return t < transition.first; });
  std::optional<UtcSeconds> best;
  std::optional<seconds> before_jump;
  // Example: initial +1 h, a transition at 01:00Z to +2 h, wall time 02:30. With +1 h the
  // candidate 01:30Z lies past the stretch's end, with +2 h 00:30Z lies before its begin, so
  // `best` stays empty. The jump test has stored +1 h, and the result is 01:30Z.
  for (auto it = first;; ++it) {
    const seconds offset = it == list.begin() ? rules_->initial : std::prev(it)->second;
    const UtcSeconds candidate = wall - offset;
    const bool after_begin = it == list.begin() || !(candidate < std::prev(it)->first);
    const bool before_end = it == list.end() || candidate < it->first;
    if (after_begin && before_end && (!best || candidate < *best)) best = candidate;
    // Stops only after the stretch before `it` was tried, so the last stretch is covered, and
    // before the jump test, which must not dereference end().
    if (it == list.end() || it->first > wall + margin) break;
    // The transition at `it` jumps over this wall time.
    if (!(wall - offset < it->first) && wall - it->second < it->first) before_jump = offset;
  }
  if (best) return *best;
  return wall - before_jump.value_or(rules_->initial);
}

// The zone's description of `local`; a unique one also becomes the stretch
// answered inline.
date::local_info LocalToUtc::refresh(LocalSeconds local) {
  date::local_info info = zone_->get_info(local);
  // For a doubled or skipped time the old stretch stays in place and remains valid.
  if (info.result == date::local_info::unique) {
    // Offsets of one zone differ by far less than this margin, so no wall time
    // inside it is skipped or passed twice by a neighbouring transition.
    constexpr auto kMargin = hours{30};
    offset_ = info.first.offset;
    // Berlin's summer stretch of 2025 is answered inline from 31 March 09:00 up to 24 October
    // 21:00 local time. A stretch of 60 hours or less leaves an empty range, so its times go
    // through the search.
    safe_begin_ = LocalSeconds{info.first.begin.time_since_epoch() + offset_ + kMargin};
    safe_end_ = LocalSeconds{info.first.end.time_since_epoch() + offset_ - kMargin};
  }
  return info;
}

std::optional<UtcSeconds> LocalToUtc::look_up(LocalSeconds local) {
  // As local_to_utc: the earlier instant of a doubled time, none for a skipped one.
  const date::local_info info = refresh(local);
  if (info.result == date::local_info::nonexistent) return std::nullopt;
  return UtcSeconds{local.time_since_epoch() - info.first.offset};
}

UtcSeconds LocalToUtc::wall_look_up(LocalSeconds local) {
  // As wall_to_utc: the first stretch date/tz describes is the one before a jump.
  return UtcSeconds{local.time_since_epoch() - refresh(local).first.offset};
}

// c_encoding counts Sunday as 0, whereas iso_encoding would give 7.
unsigned weekday_number(date::sys_days day) { return date::weekday{day}.c_encoding(); }

std::string utc_to_rfc3339(Instant instant) {
  // floor, not a truncating cast, keeps the time of day non-negative for instants before 1970.
  date::sys_days day = date::floor<date::days>(instant.seconds);
  std::string out = ymd_text(day, true) + "T" + hms_text(instant.seconds - day, true);
  if (instant.nanos != 0) {
    char buf[16];
    // The coarsest unit is tested first, which gives the fewest digits: 120'000'000 is written
    // .120 and 1'000 is written .000001. Nanos must stay below one second, or the fraction gains a
    // digit.
    if (instant.nanos % 1'000'000 == 0) std::snprintf(buf, sizeof buf, ".%03u", instant.nanos / 1'000'000);
    else if (instant.nanos % 1'000 == 0) std::snprintf(buf, sizeof buf, ".%06u", instant.nanos / 1'000);
    else std::snprintf(buf, sizeof buf, ".%09u", instant.nanos);
    out += buf;
  }
  return out + "+00:00";
}

std::string format_date(date::sys_days day) { return ymd_text(day, true); }

std::string format_compact_date(date::sys_days day) { return ymd_text(day, false); }

std::string format_compact_local(LocalSeconds local) {
  date::local_days day = date::floor<date::days>(local);
  // Only the clock type changes here: the day count is reused as it is and no zone is applied.
  return ymd_text(date::sys_days{day.time_since_epoch()}, false) + "T" + hms_text(local - day, false);
}

std::string format_compact_utc(UtcSeconds instant) {
  return format_compact_local(LocalSeconds{instant.time_since_epoch()}) + "Z";
}

}  // namespace zarp::calendar::tz
