/*
 * Hands out one auth lock per provider and guards sign-in changes with a generation counter. A
 * caller takes the generation as a ticket, does its slow work unlocked, then commits with that
 * ticket; a bump or commit in between makes the commit fail.
 */
#include "zarp/calendar/provider/auth_locks.h"

#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar {

ProviderAuthLock& icloud_auth_lock() {
  // Allocated once and not deleted, so the reference stays valid even while static objects are
  // destroyed at exit.
  static ProviderAuthLock* lock = new ProviderAuthLock{credentials::icloud_auth_mutex()};
  return *lock;
}

ProviderAuthLock& caldav_auth_lock() {
  static credentials::PoisonMutex* mutex = new credentials::PoisonMutex();
  static ProviderAuthLock* lock = new ProviderAuthLock{*mutex};
  return *lock;
}

ProviderAuthLock& dida_auth_lock() {
  static credentials::PoisonMutex* mutex = new credentials::PoisonMutex();
  static ProviderAuthLock* lock = new ProviderAuthLock{*mutex};
  return *lock;
}

Result<uint64_t> bump_calendar_auth_generation(ProviderAuthLock& lock) {
  auto guard = lock.mutex.lock();
  if (!guard) return fail(errors::kAuthLockPoisoned);
  return ++lock.generation;
}

Result<uint64_t> read_calendar_auth_generation(ProviderAuthLock& lock) {
  auto guard = lock.mutex.lock();
  if (!guard) return fail(errors::kAuthLockPoisoned);
  return lock.generation;
}

Status commit_calendar_auth(ProviderAuthLock& lock, std::optional<uint64_t> ticket,
                            const std::function<Status()>& under_lock) {
  auto guard = lock.mutex.lock();
  if (!guard) return fail(errors::kAuthLockPoisoned);
  if (ticket && lock.generation != *ticket) return fail(errors::kAuthChanged);
  // Counted before the callback runs, so older tickets are void even when `under_lock` fails.
  ++lock.generation;
  return under_lock();
}

}  // namespace zarp::calendar
