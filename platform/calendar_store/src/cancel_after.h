// A GCancellable that cancels itself when a time limit passes, so that a
// blocking call to the store cannot outlast its deadline.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "glib_handles.h"

namespace zarp::calendar_store {

class CancelAfter {
 public:
  explicit CancelAfter(std::chrono::seconds limit) : cancellable_(g_cancellable_new()) {
    watchdog_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (!done_changed_.wait_for(lock, limit, [this] { return done_; })) {
        fired_ = true;
        g_cancellable_cancel(cancellable_.get());
      }
    });
  }
  ~CancelAfter() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    watchdog_.join();
  }
  CancelAfter(const CancelAfter&) = delete;
  CancelAfter& operator=(const CancelAfter&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }
  bool fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  glib::Object<GCancellable> cancellable_;
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  bool fired_ = false;
  std::thread watchdog_;
};

}  // namespace zarp::calendar_store
