// The board's one worker thread: every git command of the board runs here,
// one at a time, so a refresh never overlaps an operation.
#pragma once

#include <QThreadPool>

#include <functional>

namespace zarp::native_island {

class GitWorkQueue {
 public:
  GitWorkQueue();
  ~GitWorkQueue();
  GitWorkQueue(const GitWorkQueue&) = delete;
  GitWorkQueue& operator=(const GitWorkQueue&) = delete;

  // Runs `work` after everything posted before it.
  void post(std::function<void()> work);
  // Waits until everything posted has run (tests, shutdown).
  void waitForIdle();

 private:
  QThreadPool pool_;
};

}  // namespace zarp::native_island
