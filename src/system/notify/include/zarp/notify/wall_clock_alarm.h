// An alarm at a time of the wall clock, on the main loop. It rings at that
// time, and also whenever the time may have jumped: the clock was set (a
// timerfd with TFD_TIMER_CANCEL_ON_SET learns of it) or the machine woke from
// sleep (logind's PrepareForSleep(false) on the system bus). The owner then
// looks at the clock itself and arms again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zarp::notify {

class WallClockAlarm {
 public:
  // Create on the thread of the default main context; `ring` runs there.
  explicit WallClockAlarm(std::function<void()> ring);
  ~WallClockAlarm();
  WallClockAlarm(const WallClockAlarm&) = delete;
  WallClockAlarm& operator=(const WallClockAlarm&) = delete;

  // Rings at `at_ms` (Unix milliseconds; a past time rings at once); none
  // disarms it. Any thread.
  void arm(std::optional<std::int64_t> at_ms);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarp::notify
