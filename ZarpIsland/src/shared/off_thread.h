// Work that would hold the GUI thread (decoding and encoding pictures) runs
// on a thread pool; its result comes back to the main thread.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <utility>

namespace zarp::native_island {

// Runs `work` on `pool`, then `done` with its result on the main thread,
// unless `context` has been destroyed by then.
template <typename Work, typename Done>
void run_off_thread(QThreadPool& pool, QObject* context, Work work, Done done) {
  pool.start([work = std::move(work), done = std::move(done), guard = QPointer<QObject>(context)]() mutable {
    auto result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, done = std::move(done), result = std::move(result)]() mutable {
          if (guard) done(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace zarp::native_island
