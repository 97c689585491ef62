/*
 * Converts between compact calendar digits, wall-clock times, UTC instants and output text,
 * leaving zone rules and parsing to the tz library. Time points cross between std::chrono and the
 * tz types by their count since the epoch. Readers return an empty optional on refusal. Formatters
 * split a time into fields and write them straight into a string of fixed size, and fall back to
 * printf when the year or the offset hours need more digits than that layout has.
 */
#include "zarp/calendar/ical/zone_time.h"

#include <date/date.h>

#include "zarp/calendar/tz/zones.h"

#include <cstdio>
#include <cstring>

namespace zarp::calendar {

namespace {

// These two change the type and nothing else: the count is carried over as it is, and no zone is
// applied.
LocalSeconds from_tz_local(tz::LocalSeconds local) { return LocalSeconds{local.time_since_epoch()}; }
tz::LocalSeconds to_tz_local(LocalSeconds local) { return tz::LocalSeconds{local.time_since_epoch()}; }

}  // namespace

bool zone_known(std::string_view zone) { return tz::find_zone(zone) != nullptr; }

std::optional<ZonedInstant> zone_local_to_instant(std::string_view zone, LocalSeconds local) {
  tz::Zone found = tz::find_zone(zone);
  if (!found) return std::nullopt;
  auto utc = tz::local_to_utc(found, to_tz_local(local));
  if (!utc) return std::nullopt;
  // The offset is wall time minus UTC, so a wall time of 09:00 found at 08:00 UTC gives 3600
  // seconds. Adding it to the instant gives back the wall time that was asked for.
  return ZonedInstant{UtcSeconds{utc->time_since_epoch()}, local.time_since_epoch() - utc->time_since_epoch()};
}

std::chrono::seconds zone_offset_at(std::string_view zone, UtcSeconds instant) {
  tz::Zone found = tz::find_zone(zone);
  // An unknown zone gives zero, which looks the same as UTC; a caller that must tell them apart
  // can ask zone_known.
  if (!found) return std::chrono::seconds{0};
  return tz::to_local(found, tz::UtcSeconds{instant.time_since_epoch()}).time_since_epoch() -
         instant.time_since_epoch();
}

std::optional<std::chrono::sys_days> read_compact_date(std::string_view d) {
  auto day = tz::parse_compact_date(d);
  if (!day) return std::nullopt;
  return std::chrono::sys_days{day->time_since_epoch()};
}

std::optional<LocalSeconds> read_compact_date_time(std::string_view d) {
  // The length is checked first because the copies below read exactly 14 characters:
  // "20240301090000" becomes "20240301T090000".
  if (d.size() != 14) return std::nullopt;
  // YYYYMMDD "T" HHMMSS, put together in place rather than by string concatenation.
  char with_t[15];
  std::memcpy(with_t, d.data(), 8);
  with_t[8] = 'T';
  std::memcpy(with_t + 9, d.data() + 8, 6);
  auto local = tz::parse_compact_local(std::string_view(with_t, sizeof with_t));
  if (!local) return std::nullopt;
  return from_tz_local(*local);
}

// Accepts the years 0 to 9999, which are those that fit the four year digits of the output.
bool in_writable_range(LocalSeconds time) {
  auto day = std::chrono::floor<std::chrono::days>(time);
  date::year_month_day ymd{date::sys_days{day.time_since_epoch()}};
  return ymd.year() >= date::year{0} && ymd.year() <= date::year{9999};
}

namespace {

struct Fields {
  int y;
  unsigned mo, d;
  long long h, mi, s;
};

Fields fields_of(LocalSeconds time) {
  // floor, not truncation, keeps times before 1970 correct: one second before the epoch belongs to
  // 1969-12-31 and leaves 86399 seconds, or 23:59:59. Truncating would give negative clock fields.
  auto day = std::chrono::floor<std::chrono::days>(time);
  date::year_month_day ymd{date::sys_days{day.time_since_epoch()}};
  long long secs = (time - day).count();
  return {static_cast<int>(ymd.year()),
          static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day()),
          secs / 3600,
          secs / 60 % 60,
          secs % 60};
}

// Writes `value` as `width` digits at `out`.
void put_digits(char* out, unsigned value, int width) {
  // Fills from the right and drops higher digits that do not fit, so 123 at width 2 would become
  // "23". Callers check the range beforehand.
  for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string format_date(std::chrono::sys_days day) { return tz::format_date(date::sys_days{day.time_since_epoch()}); }

namespace {

constexpr size_t kLocalDateTimeSize = 19;  // YYYY-MM-DDTHH:MM:SS

// Writes the 19 characters of a time whose year has four digits.
void put_local_date_time(char* out, const Fields& f) {
  // The template supplies the separators, so the calls below overwrite digits alone. No
  // terminating null is copied.
  std::memcpy(out, "0000-00-00T00:00:00", kLocalDateTimeSize);
  put_digits(&out[0], static_cast<unsigned>(f.y), 4);
  put_digits(&out[5], f.mo, 2);
  put_digits(&out[8], f.d, 2);
  put_digits(&out[11], static_cast<unsigned>(f.h), 2);
  put_digits(&out[14], static_cast<unsigned>(f.mi), 2);
  put_digits(&out[17], static_cast<unsigned>(f.s), 2);
}

bool has_four_digit_year(const Fields& f) { return f.y >= 0 && f.y <= 9999; }

}  // namespace

std::string format_local_date_time(LocalSeconds time) {
  Fields f = fields_of(time);
  if (has_four_digit_year(f)) {  // every time our texts carry; printf below for the rest
    std::string out(kLocalDateTimeSize, '\0');
    put_local_date_time(out.data(), f);
    return out;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld", f.y, f.mo, f.d, f.h, f.mi, f.s);
  return buf;
}

std::string format_utc_date_time(LocalSeconds time) {
  // Written in place: appending the "Z" to the 19 characters would allocate again.
  Fields f = fields_of(time);
  if (!has_four_digit_year(f)) return format_local_date_time(time) + "Z";
  // The string starts out filled with "Z", so its twentieth character is already the suffix once
  // the first 19 are overwritten.
  std::string out(kLocalDateTimeSize + 1, 'Z');
  put_local_date_time(out.data(), f);
  return out;
}

std::string format_compact_date_time(LocalSeconds time) { return tz::format_compact_local(to_tz_local(time)); }

std::string format_offset(std::chrono::seconds offset) {
  long long total = offset.count();
  // The sign is taken before the division, since -1800 / 3600 is 0 and would lose it. So -1800
  // gives "-00:30" and 19800 gives "+05:30".
  char sign = total < 0 ? '-' : '+';
  if (total < 0) total = -total;
  // Below 100 hours the hour part fits the two digits of the fixed layout.
  if (total < 100 * 3600) {
    std::string out = "+00:00";
    out[0] = sign;
    put_digits(&out[1], static_cast<unsigned>(total / 3600), 2);
    put_digits(&out[4], static_cast<unsigned>(total / 60 % 60), 2);
    return out;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", sign, total / 3600, total / 60 % 60);
  return buf;
}

// Writes the local time followed by its offset: 08:00 UTC with 3600 seconds gives a time of
// 09:00:00+01:00.
std::string format_with_offset(UtcSeconds utc, std::chrono::seconds offset) {
  const LocalSeconds local{utc.time_since_epoch() + offset};
  Fields f = fields_of(local);
  const long long total = offset.count() < 0 ? -offset.count() : offset.count();
  // A year outside 0 to 9999 or an offset of 100 hours or more would not fit the 25 characters
  // written below.
  if (!has_four_digit_year(f) || total >= 100 * 3600) return format_local_date_time(local) + format_offset(offset);
  // One allocation for the whole text, the offset written as format_offset writes it.
  std::string out(kLocalDateTimeSize + 6, '\0');
  put_local_date_time(out.data(), f);
  char* zone = out.data() + kLocalDateTimeSize;
  std::memcpy(zone, "+00:00", 6);
  zone[0] = offset.count() < 0 ? '-' : '+';
  put_digits(&zone[1], static_cast<unsigned>(total / 3600), 2);
  put_digits(&zone[4], static_cast<unsigned>(total / 60 % 60), 2);
  return out;
}

}  // namespace zarp::calendar
