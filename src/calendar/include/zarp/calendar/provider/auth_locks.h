// The per-provider authorization lock and its generation: a connect takes a
// ticket before it talks to the network and stores its credentials only when
// nobody connected or disconnected meanwhile. The lock is never held across
// a network request.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "zarp/base/result.h"
#include "zarp/credentials/poison_mutex.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kAuthLockPoisoned = "无法读取日历授权：并发状态不可用";
inline constexpr const char* kAuthChanged = "日历授权已变化，请刷新连接后重试。";
}  // namespace errors

struct ProviderAuthLock {
  credentials::PoisonMutex& mutex;
  uint64_t generation = 0;  // guarded by mutex; 0 when the process starts
};

// iCloud's lock is the credential store's iCloud mutex, which the login
// loader also holds while it reads.
ProviderAuthLock& icloud_auth_lock();
ProviderAuthLock& caldav_auth_lock();
ProviderAuthLock& dida_auth_lock();

// Adds 1 to the generation and gives the new value: the caller's ticket.
Result<uint64_t> bump_calendar_auth_generation(ProviderAuthLock& lock);

// The generation now, read under the lock.
Result<uint64_t> read_calendar_auth_generation(ProviderAuthLock& lock);

// Saves a connect's credentials (`ticket` set) or removes them on a
// disconnect (`ticket` nullopt): under the lock, fails with kAuthLockPoisoned
// when the lock is poisoned and, for a connect, with kAuthChanged when the
// generation is no longer the ticket; otherwise bumps the generation and
// gives what `under_lock` gives, still holding the lock.
Status commit_calendar_auth(ProviderAuthLock& lock, std::optional<uint64_t> ticket,
                            const std::function<Status()>& under_lock);

}  // namespace zarp::calendar
