/*
 * Reads RFC 3339 texts into instants or clock fields, cuts and rounds instants, and writes a clock
 * time at a given offset. The cutting and rounding go through one signed count of nanoseconds
 * since 1970, which from_total_nanos splits back into seconds and a non-negative fraction.
 */
#include "zarp/calendar/reminders/instant_text.h"

#include <cstdio>

namespace zarp::calendar::reminders {
namespace {

using namespace std::chrono;

// 128 bits wide, because 64-bit seconds times a billion can overflow 64 bits.
constexpr __int128 kNanosPerSecond = 1'000'000'000;

__int128 total_nanos(tz::Instant instant) {
  return static_cast<__int128>(instant.seconds.time_since_epoch().count()) * kNanosPerSecond + instant.nanos;
}

tz::Instant from_total_nanos(__int128 total) {
  __int128 secs = total / kNanosPerSecond;
  __int128 rest = total % kNanosPerSecond;
  // Before 1970 the remainder is negative, so one second is borrowed: -1,500,000,000 gives -1 and
  // -500,000,000, which becomes second -2 plus 500,000,000.
  if (rest < 0) {
    rest += kNanosPerSecond;
    secs -= 1;
  }
  return tz::Instant{tz::UtcSeconds{seconds{static_cast<int64_t>(secs)}}, static_cast<uint32_t>(rest)};
}

tz::Instant cut_to(tz::Instant instant, __int128 unit) {
  return from_total_nanos(total_nanos(instant) / unit * unit);  // C++ division cuts toward zero
}

int two_digits(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

}  // namespace

std::optional<tz::Instant> read_instant_text(std::string_view text) {
  return tz::parse_rfc3339(text, tz::kChronoRfc3339);
}

std::optional<ClockText> read_clock_text(std::string_view text) {
  std::optional<tz::Instant> instant = read_instant_text(text);
  if (!instant) return std::nullopt;
  // The text is well formed: read its fields by position.
  ClockText clock;
  clock.day = *tz::parse_date(text.substr(0, 10));
  clock.hour = two_digits(text, 11);
  clock.minute = two_digits(text, 14);
  clock.second = two_digits(text, 17);
  clock.nanosecond = instant->nanos;
  // Second 60 is held as second 59 with an extra billion nanoseconds; zoned_due_text in
  // reminder_records.cpp turns that back into 60.
  if (clock.second == 60) {
    clock.second = 59;
    clock.nanosecond += kNanosPerSecond;
  }
  char last = text.back();
  if (last != 'Z' && last != 'z') {
    // Without a Z the text ends in a six-character offset. For "-05:30" the digits give 5 h 30
    // min, and the sign is applied to the whole sum.
    std::string_view offset = text.substr(text.size() - 6);
    clock.offset = hours{two_digits(offset, 1)} + minutes{two_digits(offset, 4)};
    if (offset[0] == '-') clock.offset = -clock.offset;
  }
  return clock;
}

tz::Instant round_to_milliseconds(tz::Instant instant) {
  __int128 total = total_nanos(instant);
  __int128 half = 500'000;
  // Halves go away from zero: 1.5 ms becomes 2 ms and -1.5 ms becomes -2 ms.
  __int128 rounded = total >= 0 ? (total + half) / 1'000'000 : (total - half) / 1'000'000;
  return from_total_nanos(rounded * 1'000'000);
}

tz::Instant cut_to_milliseconds(tz::Instant instant) { return cut_to(instant, 1'000'000); }

tz::Instant cut_to_seconds(tz::Instant instant) { return cut_to(instant, kNanosPerSecond); }

bool in_text_range(tz::Instant instant) {
  date::year year = date::year_month_day{date::floor<date::days>(instant.seconds)}.year();
  return year >= date::year{0} && year <= date::year{9999};
}

std::string clock_text_at_offset(tz::UtcSeconds instant, uint32_t fraction, std::chrono::seconds offset) {
  // The text has no room for offset seconds, so they are cut first and the clock is shifted by the
  // cut value. With +05:30:45 both use +05:30, and the text still names the same instant.
  seconds shown = duration_cast<minutes>(offset);
  date::local_seconds local{instant.time_since_epoch() + shown};
  date::local_days day = date::floor<date::days>(local);
  date::year_month_day ymd{day};
  date::hh_mm_ss<seconds> clock{local - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  std::string out = buf;
  if (fraction != 0) {
    // Takes the shortest of 3, 6 or 9 digits that loses nothing: 500,000,000 gives ".500", 120,000
    // gives ".000120" and 1,500 gives ".000001500".
    if (fraction % 1'000'000 == 0) std::snprintf(buf, sizeof buf, ".%03u", fraction / 1'000'000);
    else if (fraction % 1'000 == 0) std::snprintf(buf, sizeof buf, ".%06u", fraction / 1'000);
    else std::snprintf(buf, sizeof buf, ".%09u", fraction);
    out += buf;
  }
  int64_t total = shown.count();
  char sign = total < 0 ? '-' : '+';
  if (total < 0) total = -total;
  std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", sign, static_cast<long long>(total / 3600),
                static_cast<long long>(total / 60 % 60));
  return out + buf;
}

}  // namespace zarp::calendar::reminders
