/*
 * Runs posted functions one by one on its own thread; one mutex guards the queue and both flags,
 * and is released while work runs, so work may post more.
 */
#include "clipboard/serial_writer.h"

#include <pthread.h>

namespace zarp::clip {

SerialWriter::SerialWriter() : thread_([this] { run(); }) {}

SerialWriter::~SerialWriter() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialWriter::post(std::function<void()> work) {
  {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void SerialWriter::drain() {
  std::unique_lock guard(lock_);
  // Must not be called from posted work: busy_ stays true while that runs, so the wait would never
  // end.
  idle_.wait(guard, [this] { return queue_.empty() && !busy_; });
}

void SerialWriter::run() {
  pthread_setname_np(pthread_self(), "clipboard-store");
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping, everything done
    auto work = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    guard.unlock();
    work();
    guard.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}

}  // namespace zarp::clip
