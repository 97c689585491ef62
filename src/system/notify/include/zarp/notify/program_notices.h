// The process's reminders: one scheduler over the desktop notifier, rung by
// a wall-clock alarm on the main loop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "zarp/notify/notice_scheduler.h"
#include "zarp/notify/notice_service.h"
#include "zarp/notify/wall_clock_alarm.h"

namespace zarp::notify {

class ProgramNotices {
 public:
  ProgramNotices();

  // Once, on the main thread, before the pages load. `notifier` null: this
  // run shows no notices. Posting to the bus runs through `run_blocking`.
  void install(notifications::Notifier* notifier, std::function<void(std::function<void()>)> run_blocking);

  NoticeService service() { return NoticeService(notifier_.load(), scheduler_); }
  NoticeScheduler& scheduler() { return scheduler_; }

 private:
  std::atomic<notifications::Notifier*> notifier_{nullptr};
  std::function<void(std::function<void()>)> run_blocking_;
  std::unique_ptr<WallClockAlarm> alarm_;
  NoticeScheduler scheduler_;
};

ProgramNotices& program_notices();

}  // namespace zarp::notify
