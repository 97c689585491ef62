// The alarm rings on the main loop at its wall-clock time, at once for a past
// time, and not at all once disarmed.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "zarp/base/wall_clock.h"
#include "zarp/notify/wall_clock_alarm.h"

namespace zarp::notify {
namespace {

int run_loop_for(int ms, const int& rings) {
  const std::int64_t end = unix_time_ms() + ms;
  while (unix_time_ms() < end && rings == 0) {
    while (g_main_context_iteration(nullptr, FALSE)) {}
    g_usleep(2000);
  }
  return rings;
}

TEST(WallClockAlarm, RingsAtItsTimeAndNotWhenDisarmed) {
  int rings = 0;
  std::int64_t rang_at = 0;
  WallClockAlarm alarm([&] {
    ++rings;
    rang_at = unix_time_ms();
  });
  const std::int64_t at = unix_time_ms() + 150;
  alarm.arm(at);
  EXPECT_EQ(run_loop_for(2000, rings), 1);
  EXPECT_GE(rang_at, at);

  rings = 0;
  alarm.arm(unix_time_ms() - 60'000);
  EXPECT_EQ(run_loop_for(2000, rings), 1);

  rings = 0;
  alarm.arm(unix_time_ms() + 100);
  alarm.arm(std::nullopt);
  EXPECT_EQ(run_loop_for(400, rings), 0);
}

}  // namespace
}  // namespace zarp::notify
