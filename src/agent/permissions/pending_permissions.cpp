/*
 * Carries a user's answer from the front end to the thread waiting for it. The waiter makes a
 * channel, registers its sending end in the table with add, and blocks on the receiving end.
 * respond finds the entry, checks the options, erases the entry and queues the answer; drop_run
 * closes the channels instead, which wakes waiters empty-handed. The table and each channel have
 * their own mutex, and the channel's is taken while the table's is held, never the other way
 * round.
 */
#include "zarp/agent/pending_permissions.h"

#include <algorithm>
#include <set>

namespace zarp::agent {

// Shared by both ends, so it outlives whichever goes first; the two flags tell each end about the
// other, and the mutex guards all the fields.
struct PermissionChannelState {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::vector<std::string>> queue;
  bool receiver_alive = true;
  bool sender_closed = false;
};

bool PermissionSender::send(std::vector<std::string> option_ids) const {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->receiver_alive) return false;
  shared_->queue.push_back(std::move(option_ids));
  shared_->arrived.notify_one();
  return true;
}

void PermissionSender::close() const {
  std::lock_guard lock(shared_->mutex);
  shared_->sender_closed = true;
  shared_->arrived.notify_all();
}

PermissionReceiver::~PermissionReceiver() {
  std::lock_guard lock(shared_->mutex);
  shared_->receiver_alive = false;
}

std::optional<std::vector<std::string>> PermissionReceiver::receive() {
  std::unique_lock lock(shared_->mutex);
  // The condition also covers an answer or a close that came before the wait began, and spurious
  // wake-ups.
  shared_->arrived.wait(lock, [&] { return !shared_->queue.empty() || shared_->sender_closed; });
  // The queue decides, not the closed flag, so an answer sent before the close is still handed
  // over.
  if (shared_->queue.empty()) return std::nullopt;
  auto next = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  return next;
}

std::optional<std::vector<std::string>> PermissionReceiver::receive_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->mutex);
  shared_->arrived.wait_for(lock, limit, [&] { return !shared_->queue.empty() || shared_->sender_closed; });
  if (shared_->queue.empty()) return std::nullopt;
  auto next = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  return next;
}

std::pair<PermissionSender, std::unique_ptr<PermissionReceiver>> permission_channel() {
  auto shared = std::make_shared<PermissionChannelState>();
  PermissionSender sender;
  sender.shared_ = shared;
  // The destructor locks through shared_ and marks the channel dead, so shared_ must be set before
  // the receiver can be destroyed. The pointer lets the receiver be returned without copying it; a
  // destroyed copy would end the channel.
  std::unique_ptr<PermissionReceiver> receiver(new PermissionReceiver());
  receiver->shared_ = shared;
  return {std::move(sender), std::move(receiver)};
}

void PendingPermissions::add(const std::string& request_id, PendingPermission pending) {
  std::lock_guard lock(mutex_);
  pending_.insert_or_assign(request_id, std::move(pending));
}

bool PendingPermissions::contains(const std::string& request_id) const {
  std::lock_guard lock(mutex_);
  return pending_.count(request_id) > 0;
}

void PendingPermissions::remove(const std::string& request_id) {
  std::lock_guard lock(mutex_);
  // Erasing does not close the channel, so a thread blocked in receive() is not woken by this.
  pending_.erase(request_id);
}

Status PendingPermissions::respond(const std::string& run_id, const std::string& request_id,
                                   const std::vector<std::string>& option_ids) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(request_id);
  if (it == pending_.end()) return fail(errors::kPermissionEnded);
  const PendingPermission& entry = it->second;
  const std::set<std::string> distinct(option_ids.begin(), option_ids.end());
  // A wrong run is reported as invalid options and keeps the entry. Two times "allow" gives one
  // distinct value for two ids, so it is refused even where several are allowed.
  const bool valid = entry.run_id == run_id && !option_ids.empty() && (option_ids.size() == 1 || entry.multiple) &&
                     distinct.size() == option_ids.size() &&
                     std::all_of(option_ids.begin(), option_ids.end(), [&](const auto& id) {
                       return std::find(entry.options.begin(), entry.options.end(), id) != entry.options.end();
                     });
  if (!valid) return fail(errors::kInvalidPermissionOptions);
  // Copied first, because entry refers into the map node that the erase destroys.
  PermissionSender reply = entry.reply;
  pending_.erase(it);
  if (!reply.send(option_ids)) return fail(errors::kPermissionEnded);
  return ok();
}

bool PendingPermissions::has_run(const std::string& run_id) const {
  std::lock_guard lock(mutex_);
  return std::any_of(pending_.begin(), pending_.end(),
                     [&](const auto& entry) { return entry.second.run_id == run_id; });
}

void PendingPermissions::drop_run(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->second.run_id == run_id) {
      it->second.reply.close();
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

PendingPermissions& pending_permissions() {
  static PendingPermissions table;
  return table;
}

}  // namespace zarp::agent
