#include "git/git_queue.h"

#include <QThread>

#include <cstdio>
#include <exception>

namespace zarp::native_island {

GitWorkQueue::GitWorkQueue() {
  pool_.setMaxThreadCount(1);
  // The thread stays while the board is used every 2 s, so no thread is
  // started for every refresh.
  pool_.setExpiryTimeout(-1);
  pool_.setObjectName("zarp.island.git");
}

GitWorkQueue::~GitWorkQueue() { pool_.waitForDone(); }

void GitWorkQueue::post(std::function<void()> work) {
  pool_.start([work = std::move(work)] {
    QThread::currentThread()->setObjectName("zarp.island.git");
    // A failure here must not end the process: the work is dropped, the
    // board sees no result and its next refresh asks again.
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "git board: work failed: %s\n", e.what());
    }
  });
}

void GitWorkQueue::waitForIdle() { pool_.waitForDone(); }

}  // namespace zarp::native_island
