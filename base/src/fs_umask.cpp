#include <sys/stat.h>

#include <atomic>

#include "zarp/base/fs.h"

namespace zarp {
namespace {

constexpr int kNotSet = -1;
// Lock-free, so a child between fork and exec may read it.
std::atomic<int> user_umask{kNotSet};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void make_new_files_private() {
  const mode_t previous = ::umask(077);
  int expected = kNotSet;
  // A second call must not take 077 for the user's own umask.
  user_umask.compare_exchange_strong(expected, static_cast<int>(previous));
}

void restore_user_umask() {
  const int mask = user_umask.load(std::memory_order_relaxed);
  if (mask != kNotSet) ::umask(static_cast<mode_t>(mask));
}

}  // namespace zarp
