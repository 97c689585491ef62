// cache_time_ms: the three forms a cached event's start or end takes.
#include <chrono>
#include <string>

#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/local_zone.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar {
namespace {

using namespace std::chrono;

int64_t to_ms(const tz::Instant& instant) {
  return duration_cast<milliseconds>(instant.seconds.time_since_epoch()).count() + instant.nanos / 1'000'000;
}

// A wall-clock time of the computer's zone that names exactly one instant.
std::optional<int64_t> local_ms(tz::Instant wall) {
  tz::Zone zone = computer_time_zone();
  if (!zone) return std::nullopt;
  date::local_seconds local{wall.seconds.time_since_epoch()};
  date::local_info info = zone->get_info(local);
  if (info.result != date::local_info::unique) return std::nullopt;
  return to_ms(tz::Instant{sys_seconds{local.time_since_epoch() - info.first.offset}, wall.nanos});
}

}  // namespace

std::optional<int64_t> cache_time_ms(std::string_view text) {
  if (std::optional<tz::Instant> instant = tz::parse_rfc3339(text, tz::kChronoRfc3339)) return to_ms(*instant);
  if (text.size() == 10) {
    std::optional<date::sys_days> day = tz::parse_date(text);
    if (!day) return std::nullopt;
    return local_ms(tz::Instant{*day, 0});
  }
  // "%Y-%m-%dT%H:%M:%S%.f" without offset: read as if it were UTC, then
  // taken as the computer's wall-clock time.
  if (text.size() < 19 || text[10] != 'T') return std::nullopt;
  std::optional<tz::Instant> wall = tz::parse_rfc3339(std::string(text) + "Z", tz::kChronoRfc3339);
  if (!wall) return std::nullopt;
  return local_ms(*wall);
}

}  // namespace zarp::calendar
