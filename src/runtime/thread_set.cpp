/*
 * Keeps a bounded list of running threads, each paired with a flag its body sets at the end. Both
 * join methods move entries out under the mutex and join them after releasing it, so a slow join
 * does not hold up the other methods.
 */
#include "zarp/runtime/thread_set.h"

#include <system_error>

#include "zarp/runtime/contained.h"

namespace zarp::runtime {

bool ThreadSet::start(std::string name, std::function<void()> body, size_t most) {
  join_finished();
  std::lock_guard lock(mutex_);
  // Finished but unjoined threads would count too, hence the join first; with most at 2 and two
  // still running, a third start returns false.
  if (threads_.size() >= most) return false;
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    threads_.push_back({start_thread(std::move(name),
                                     [body = std::move(body), done] {
                                       body();
                                       // Set last, so joining a flagged thread has almost nothing
                                       // left to wait for.
                                       done->store(true);
                                     }),
                        done});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ThreadSet::join_finished() {
  std::list<Entry> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = threads_.begin(); it != threads_.end();) {
      auto next = std::next(it);
      if (it->done->load()) finished.splice(finished.end(), threads_, it);
      it = next;
    }
  }
  for (Entry& e : finished) e.thread.join();
}

void ThreadSet::join_all() {
  std::list<Entry> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(threads_);
  }
  for (Entry& e : all) e.thread.join();
}

size_t ThreadSet::size() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

}  // namespace zarp::runtime
