/*
 * Supplies credential places, clock and sleep as values, so callers can be run with others.
 */
#include "zarp/calendar/google/google_env.h"

#include <thread>

#include "zarp/calendar/provider/clock.h"

namespace zarp::calendar::google {

GoogleEnv google_env() {
  return GoogleEnv{credentials::process_calendar_places(), [] { return unix_now_ms(); },
                   [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

// Integer division drops the milliseconds: 1999 gives 1.
int64_t now_seconds(const GoogleEnv& env) { return env.now_ms() / 1000; }

}  // namespace zarp::calendar::google
