/*
 * Runs the blocking lock calls on a separate thread: want() leaves a request in a one-place slot,
 * run() applies it and posts the outcome to the context object's thread, where the reported state
 * is updated.
 */
#include "platform_power/power_holds_worker.h"

#include <QMetaObject>

namespace zarp::native_island {

PowerHoldsWorker::PowerHoldsWorker(PowerBackend& backend, QObject* context, std::function<void()> reported)
    : locks_(backend), context_(context), reported_(std::move(reported)), thread_([this] { run(); }) {}

PowerHoldsWorker::~PowerHoldsWorker() {
  {
    std::lock_guard lock(mutex_);
    // Replaces any pending request with one that holds nothing, so the locks are released on the
    // worker thread before join() returns.
    next_ = Request{PowerHolds{}, true, ++asked_};
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void PowerHoldsWorker::want(const PowerHolds& holds, bool english) {
  wanted_ = holds;
  {
    std::lock_guard lock(mutex_);
    // Overwrites a request not yet taken: if 2 and 3 arrive while 1 is applied, 2 is skipped.
    next_ = Request{holds, english, ++asked_};
  }
  wake_.notify_one();
}

void PowerHoldsWorker::run() {
  for (;;) {
    Request request;
    bool last = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return next_.has_value() || stopping_; });
      if (!next_) return;
      request = *next_;
      next_.reset();
      last = stopping_;
    }
    const QString problem = locks_.apply(request.holds, request.english);
    if (last) return;
    const PowerHolds held = locks_.held();
    QObject* context = context_.data();
    if (!context) continue;
    QMetaObject::invokeMethod(
        context,
        [this, guard = context_, held, problem, number = request.number] {
          if (!guard) return;
          const bool changed = !(held_ == held) || problem_ != problem;
          held_ = held;
          problem_ = problem;
          // Advances even when nothing changed and reported_ stays silent.
          answered_ = number;
          if (changed && reported_) reported_();
        },
        Qt::QueuedConnection);
  }
}

}  // namespace zarp::native_island
