// The notification commands' bodies over one notifier and one scheduler.
// Notices exist only in a release build with an application identifier; a
// development run reports "development" and schedules nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/notify/notice_scheduler.h"

namespace zarp::notify {

bool notifications_supported(const std::string& app_identifier, bool dev_build);

class NoticeService {
 public:
  // `notifier` null: notices are not supported in this run.
  NoticeService(notifications::Notifier* notifier, NoticeScheduler& scheduler);

  // "authorized" when the desktop's notification service answers, "denied"
  // when it does not, "development" without notices. It blocks on the bus.
  std::string authorization() const;
  // The desktop asks no permission of its own: a request only reads.
  std::string request() const { return authorization(); }
  // Shows a test notice at once (blocks on the bus).
  Status test(const std::optional<std::string>& title, const std::optional<std::string>& body);
  // The front end's whole list and the join button's title. Main thread.
  Status schedule(const std::vector<ScheduledNotice>& notices, const std::optional<std::string>& meet_label);

 private:
  notifications::Notifier* notifier_;
  NoticeScheduler& scheduler_;
};

}  // namespace zarp::notify
