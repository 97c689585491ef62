// The reminders waiting for their time. The desktop's notification service
// shows a notice at once and cannot hold one back, so the program keeps the
// pending ones and posts each at its `at` by the wall clock: while the program
// is closed no reminder appears.
//
// `apply` keeps the pending set in step with the front end's whole list,
// touching only what is new or changed; a notice already posted stays on the
// desktop, and one posted again under its key replaces it there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarp/notify/scheduled_notice.h"

namespace zarp::notify {

struct SchedulerHooks {
  std::function<std::int64_t()> now_ms;  // the wall clock, Unix milliseconds
  // Hands a due notice to the desktop; `done` gets the outcome, on any thread.
  std::function<void(notifications::Notice notice, std::function<void(Status)> done)> post;
  // The alarm for the earliest pending notice; none: nothing pending.
  std::function<void(std::optional<std::int64_t> at_ms)> arm;
};

class NoticeScheduler {
 public:
  explicit NoticeScheduler(SchedulerHooks hooks);

  // The front end's list: notices due by now are dropped, a later one with
  // the same key wins, and the pending set follows the list.
  void apply(const std::vector<ScheduledNotice>& notices);
  // Posts every pending notice whose time has come, then re-arms. Called by
  // the alarm, and after a wake-up or a change of the clock.
  void post_due();

  // The title of the join button of reminders posted from now on; false when
  // it is the one in use already.
  bool set_meet_label(const std::string& label);
  std::string meet_label() const;

  std::vector<std::string> pending_keys() const;  // in order of time

 private:
  void arm_locked();

  SchedulerHooks hooks_;
  mutable std::mutex mutex_;
  // The last list's notices by key, posted or not. Unset until the first list.
  std::optional<std::map<std::string, ScheduledNotice>> registry_;
  std::map<std::string, ScheduledNotice> pending_;
  std::string meet_label_ = texts::kDefaultMeetLabel;
};

}  // namespace zarp::notify
