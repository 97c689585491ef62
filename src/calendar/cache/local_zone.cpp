/*
 * Finds the computer's time zone from the TZ variable, falling back to the system's zone and then
 * to UTC. The result is kept together with the TZ text it came from, and is looked up again when
 * that text changes.
 */
#include "zarp/calendar/cache/local_zone.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

namespace zarp::calendar {
namespace {

tz::Zone look_up(const std::string& tz_variable) {
  std::string_view name = tz_variable;
  // POSIX allows a leading colon, so ":Europe/Berlin" is looked up as "Europe/Berlin".
  if (name.starts_with(':')) name.remove_prefix(1);
  if (tz::Zone zone = tz::find_zone(name)) return zone;
  try {
    return date::current_zone();
  } catch (const std::exception&) {
    return tz::find_zone("UTC");
  }
}

}  // namespace

tz::Zone computer_time_zone() {
  static std::mutex mutex;
  static std::string cached_variable;
  static tz::Zone cached_zone = nullptr;
  const char* raw = std::getenv("TZ");
  std::string variable = raw ? raw : "";
  // Guards both statics, which must change as a pair.
  std::lock_guard lock(mutex);
  if (!cached_zone || variable != cached_variable) {
    cached_zone = look_up(variable);
    cached_variable = std::move(variable);
  }
  return cached_zone;
}

std::string computer_time_zone_name() {
  tz::Zone zone = computer_time_zone();
  return zone ? std::string(zone->name()) : std::string("UTC");
}

}  // namespace zarp::calendar
