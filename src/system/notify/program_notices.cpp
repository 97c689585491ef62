/*
 * Joins the scheduler to the system clock, the alarm and a notifier, in one instance for the
 * process. The hooks read members that install() fills in later; until then posting and arming do
 * nothing. Afterwards the alarm calls post_due(), whose posts run through run_blocking_.
 */
#include "zarp/notify/program_notices.h"

#include "zarp/base/wall_clock.h"

namespace zarp::notify {

ProgramNotices::ProgramNotices()
    : scheduler_(SchedulerHooks{[] { return unix_time_ms(); },
                                [this](notifications::Notice notice, std::function<void(Status)> done) {
                                  auto* notifier = notifier_.load();
                                  if (notifier == nullptr || !run_blocking_) return;
                                  // The task owns the notice and the callback but holds a bare
                                  // notifier pointer, so the notifier must outlive it.
                                  run_blocking_([notifier, notice = std::move(notice), done = std::move(done)] {
                                    done(notifier->post(notice));
                                  });
                                },
                                [this](std::optional<std::int64_t> at_ms) {
                                  if (alarm_) alarm_->arm(at_ms);
                                }}) {}

void ProgramNotices::install(notifications::Notifier* notifier,
                             std::function<void(std::function<void()>)> run_blocking) {
  run_blocking_ = std::move(run_blocking);
  if (notifier != nullptr) alarm_ = std::make_unique<WallClockAlarm>([this] { scheduler_.post_due(); });
  // Stored last: the post hook returns while this is null, so it does not read run_blocking_
  // before it is set.
  notifier_.store(notifier);
}

ProgramNotices& program_notices() {
  static ProgramNotices notices;
  return notices;
}

}  // namespace zarp::notify
