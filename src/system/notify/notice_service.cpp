/*
 * Checks requests and passes them on: lists go to the scheduler, the test notice straight to the
 * notifier. A null notifier means a development run, in which the label is still stored but
 * nothing is scheduled or posted.
 */
#include "zarp/notify/notice_service.h"

namespace zarp::notify {

bool notifications_supported(const std::string& app_identifier, bool dev_build) {
  return !app_identifier.empty() && !dev_build;
}

NoticeService::NoticeService(notifications::Notifier* notifier, NoticeScheduler& scheduler)
    : notifier_(notifier), scheduler_(scheduler) {}

std::string NoticeService::authorization() const {
  if (notifier_ == nullptr) return "development";
  return notifier_->authorization_status();
}

Status NoticeService::test(const std::optional<std::string>& title, const std::optional<std::string>& body) {
  ScheduledNotice notice;
  notice.key = "test";
  notice.title = title && has_visible_text(*title) ? *title : texts::kTestTitle;
  notice.body = body && has_visible_text(*body) ? *body : texts::kTestBody;
  // Size is checked before permission, so an oversized text gets its own error even in a
  // development run.
  if (notice.title.size() > kMaxTitleBytes || notice.body.size() > kMaxBodyBytes) return fail(texts::kTooLarge);
  // This also guards the call below: a null notifier_ yields "development" and returns here.
  if (authorization() != "authorized") return fail(texts::kNotAllowed);
  return notifier_->post(desktop_notice(notice, scheduler_.meet_label()));
}

Status NoticeService::schedule(const std::vector<ScheduledNotice>& notices,
                               const std::optional<std::string>& meet_label) {
  // Checked before anything changes, so a refused request leaves both the label and the pending
  // notices as they were.
  ZARP_TRY_STATUS(check_notice_limits(notices, meet_label));
  if (meet_label && has_visible_text(*meet_label)) scheduler_.set_meet_label(*meet_label);
  if (notifier_ == nullptr) return ok();
  scheduler_.apply(notices);
  return ok();
}

}  // namespace zarp::notify
