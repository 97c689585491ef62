// cache_time_ms: the three forms a cached event's start or end takes.
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "calendar/cache/cache_keys.h"
#include "calendar/cache/local_zone.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {
namespace {

using namespace std::chrono;

bool read_digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

int64_t to_ms(tz::UtcSeconds seconds, int64_t extra_ms) {
  return duration_cast<milliseconds>(seconds.time_since_epoch()).count() + extra_ms;
}

// Reads up to nine fraction digits after a '.', dropping further ones, as
// whole milliseconds. `pos` is left after the last digit.
bool read_fraction_ms(std::string_view s, size_t& pos, int64_t& ms) {
  ms = 0;
  if (pos >= s.size() || s[pos] != '.') return true;
  size_t start = ++pos;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    if (pos - start < 3) ms = ms * 10 + (s[pos] - '0');
    ++pos;
  }
  if (pos == start) return false;
  for (size_t n = pos - start; n < 3; ++n) ms *= 10;
  return true;
}

// Date and time of day "YYYY-MM-DD?HH:MM:SS" with the separator checked by
// the caller; a second of 60 is a leap second, counted as the next one.
std::optional<sys_seconds> read_date_time(std::string_view s) {
  int h, mi, se;
  if (s.size() < 19) return std::nullopt;
  std::optional<date::sys_days> day = tz::parse_date(s.substr(0, 10));
  if (!day || !read_digits(s, 11, 2, h) || s[13] != ':' || !read_digits(s, 14, 2, mi) || s[16] != ':' ||
      !read_digits(s, 17, 2, se) || h > 23 || mi > 59 || se > 60)
    return std::nullopt;
  return *day + hours{h} + minutes{mi} + seconds{se};
}

std::optional<int64_t> rfc3339_ms(std::string_view s) {
  if (s.size() < 20 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return std::nullopt;
  std::optional<sys_seconds> wall = read_date_time(s);
  if (!wall) return std::nullopt;
  size_t pos = 19;
  int64_t ms = 0;
  if (!read_fraction_ms(s, pos, ms) || pos >= s.size()) return std::nullopt;
  seconds offset{0};
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!read_digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !read_digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset = hours{oh} + minutes{om};
    if (s[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  return to_ms(*wall - offset, ms);
}

// A wall-clock time of the computer's zone that names exactly one instant.
std::optional<int64_t> local_ms(date::local_seconds local, int64_t extra_ms) {
  tz::Zone zone = computer_time_zone();
  if (!zone) return std::nullopt;
  date::local_info info = zone->get_info(local);
  if (info.result != date::local_info::unique) return std::nullopt;
  return to_ms(sys_seconds{local.time_since_epoch() - info.first.offset}, extra_ms);
}

std::optional<int64_t> local_date_time_ms(std::string_view s) {
  if (s.size() < 19 || s[10] != 'T') return std::nullopt;
  std::optional<sys_seconds> wall = read_date_time(s);
  if (!wall) return std::nullopt;
  size_t pos = 19;
  int64_t ms = 0;
  if (!read_fraction_ms(s, pos, ms) || pos != s.size()) return std::nullopt;
  return local_ms(date::local_seconds{wall->time_since_epoch()}, ms);
}

}  // namespace

std::optional<int64_t> cache_time_ms(std::string_view text) {
  if (std::optional<int64_t> ms = rfc3339_ms(text)) return ms;
  if (text.size() == 10) {
    std::optional<date::sys_days> day = tz::parse_date(text);
    if (!day) return std::nullopt;
    return local_ms(date::local_seconds{day->time_since_epoch()}, 0);
  }
  return local_date_time_ms(text);
}

}  // namespace zarp::calendar
