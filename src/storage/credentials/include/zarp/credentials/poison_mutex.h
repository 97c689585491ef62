// A mutex that becomes unusable once a holder leaves by an exception: the
// state it guards may then be half-changed, so later users must not trust it.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

namespace zarp::credentials {

class PoisonMutex {
 public:
  class Guard {
   public:
    explicit Guard(PoisonMutex& m) : mutex_(&m), exceptions_(std::uncaught_exceptions()) {}
    Guard(Guard&& other) noexcept : mutex_(other.mutex_), exceptions_(other.exceptions_) { other.mutex_ = nullptr; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!mutex_) return;
      if (std::uncaught_exceptions() > exceptions_) mutex_->poisoned_ = true;
      mutex_->mutex_.unlock();
    }

   private:
    PoisonMutex* mutex_;
    int exceptions_;
  };

  // The held mutex, or nothing (and not held) when it is poisoned.
  std::optional<Guard> lock() {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      return std::nullopt;
    }
    return std::optional<Guard>(std::in_place, *this);
  }

  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace zarp::credentials
