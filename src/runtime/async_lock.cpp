#include "zarp/runtime/async_lock.h"

#include <utility>

namespace zarp::runtime {

AsyncLock::Guard AsyncLock::make_guard() {
  // The deleter frees the lock; the pointee is only a token.
  return Guard(static_cast<void*>(this), [this](void*) { release(); });
}

void AsyncLock::lock(Continuation then) {
  {
    std::lock_guard state(mutex_);
    if (held_) {
      waiters_.push_back(std::move(then));
      return;
    }
    held_ = true;
  }
  then(make_guard());
}

void AsyncLock::release() {
  Continuation next;
  {
    std::lock_guard state(mutex_);
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    // Handed straight to the next waiter: nobody can slip in between.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next(make_guard());
}

bool AsyncLock::held() const {
  std::lock_guard state(mutex_);
  return held_;
}

std::size_t AsyncLock::waiting() const {
  std::lock_guard state(mutex_);
  return waiters_.size();
}

}  // namespace zarp::runtime
