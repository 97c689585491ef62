/*
 * Holds notices until their time and posts them through injected hooks for clock, posting and
 * alarm. apply() compares a new list with registry_, the last list taken, and touches pending_
 * just where they differ. post_due() moves what is due out of pending_ and hands it to the post
 * hook, and both re-arm the alarm while still holding mutex_. A posted notice stays in registry_
 * until a later list replaces it, so repeating a list does not show it again.
 */
#include "zarp/notify/notice_scheduler.h"

#include <algorithm>

namespace zarp::notify {

NoticeScheduler::NoticeScheduler(SchedulerHooks hooks) : hooks_(std::move(hooks)) {}

void NoticeScheduler::apply(const std::vector<ScheduledNotice>& notices) {
  std::lock_guard lock(mutex_);
  // The first list of the run starts from nothing: whatever was pending
  // before it (nothing survives the process) is withdrawn.
  if (!registry_) {
    registry_.emplace();
    pending_.clear();
  }
  const std::int64_t now = hooks_.now_ms();
  // Keyed, so a later duplicate replaces an earlier one. With now at 1000, a notice at 1000 is
  // left out and one at 1001 is kept.
  std::map<std::string, ScheduledNotice> next;
  for (const auto& notice : notices)
    if (notice.at > now) next.insert_or_assign(notice.key, notice);
  // Withdrawn: cancelled when still pending; a shown notice stays shown.
  for (const auto& [key, old] : *registry_)
    if (!next.contains(key)) pending_.erase(key);
  for (const auto& [key, notice] : next) {
    auto old = registry_->find(key);
    // The comparison is with registry_, not pending_: an unchanged notice that was already posted
    // is absent from pending_ and must not come back, while a changed one is placed again.
    if (old == registry_->end() || !(old->second == notice)) pending_.insert_or_assign(key, notice);
  }
  *registry_ = std::move(next);
  arm_locked();
}

void NoticeScheduler::post_due() {
  // Collected under the lock but posted after it, because the post hook may call its callback at
  // once and that callback locks mutex_ itself.
  std::vector<notifications::Notice> due;
  std::vector<std::string> keys;
  {
    std::lock_guard lock(mutex_);
    const std::int64_t now = hooks_.now_ms();
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.at <= now) {
        // The label is read at posting time, so notices scheduled earlier still get the latest
        // one.
        due.push_back(desktop_notice(it->second, meet_label_));
        keys.push_back(it->first);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    arm_locked();
  }
  for (std::size_t i = 0; i < due.size(); ++i)
    hooks_.post(std::move(due[i]), [this, key = keys[i]](Status status) {
      if (status.ok()) return;
      // Forgotten, so that the next list places it again while still due.
      std::lock_guard lock(mutex_);
      if (registry_) registry_->erase(key);
    });
}

bool NoticeScheduler::set_meet_label(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (meet_label_ == label) return false;
  meet_label_ = label;
  return true;
}

std::string NoticeScheduler::meet_label() const {
  std::lock_guard lock(mutex_);
  return meet_label_;
}

std::vector<std::string> NoticeScheduler::pending_keys() const {
  std::lock_guard lock(mutex_);
  std::vector<const ScheduledNotice*> order;
  for (const auto& [key, notice] : pending_) order.push_back(&notice);
  // Stable, so notices with equal times keep their order in pending_.
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->at < b->at; });
  std::vector<std::string> keys;
  for (const auto* n : order) keys.push_back(n->key);
  return keys;
}

// The caller holds mutex_. With nothing pending the hook gets nullopt, which disarms.
void NoticeScheduler::arm_locked() {
  std::optional<std::int64_t> earliest;
  for (const auto& [key, notice] : pending_)
    if (!earliest || notice.at < *earliest) earliest = notice.at;
  hooks_.arm(earliest);
}

}  // namespace zarp::notify
