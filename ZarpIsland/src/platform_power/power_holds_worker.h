// One owner's locks brought to a wanted state on a thread of their own:
// logind's Inhibit and the screen saver's Inhibit and UnInhibit are
// blocking D-Bus calls (up to 5 s each), and a stalled service must not
// hold the island's thread. want() returns at once; the worker applies the
// newest wanted state (one it has not reached yet when a newer comes is
// skipped) and reports what it holds and what was refused, on the thread
// of `context`. The last report is what held() and problem() say.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform_power/power.h"

namespace zarp::native_island {

class PowerHoldsWorker {
 public:
  // `reported` runs on the thread of `context` after a report that changed
  // what is held or refused.
  PowerHoldsWorker(PowerBackend& backend, QObject* context, std::function<void()> reported);
  // Gives every lock back (on the worker) and waits for it.
  ~PowerHoldsWorker();
  PowerHoldsWorker(const PowerHoldsWorker&) = delete;
  PowerHoldsWorker& operator=(const PowerHoldsWorker&) = delete;

  void want(const PowerHolds& holds, bool english);
  // The newest wanted state, and whether the worker has yet to report on it.
  const PowerHolds& wanted() const { return wanted_; }
  bool pending() const { return asked_ != answered_; }
  const PowerHolds& held() const { return held_; }
  const QString& problem() const { return problem_; }

 private:
  void run();

  PowerHoldSet locks_;  // the worker's only
  QPointer<QObject> context_;
  std::function<void()> reported_;
  // The GUI thread's side.
  PowerHolds wanted_, held_;
  QString problem_;
  unsigned long long asked_ = 0, answered_ = 0;
  // Between the two.
  std::mutex mutex_;
  std::condition_variable wake_;
  struct Request {
    PowerHolds holds;
    bool english = true;
    unsigned long long number = 0;
  };
  std::optional<Request> next_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zarp::native_island
