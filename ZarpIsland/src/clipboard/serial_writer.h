// One writer thread that runs file work strictly in the order it was posted.
// `drain` waits until everything posted before it has run; the destructor
// drains, so no queued write is lost when its owner goes.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zarp::clip {

class SerialWriter {
 public:
  SerialWriter();
  ~SerialWriter();
  SerialWriter(const SerialWriter&) = delete;
  SerialWriter& operator=(const SerialWriter&) = delete;

  void post(std::function<void()> work);
  void drain();

 private:
  void run();
  std::mutex lock_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> queue_;
  bool busy_ = false, stopping_ = false;
  std::thread thread_;
};

}  // namespace zarp::clip
