// Handing work back to the main thread from a worker: `done` runs on the
// main loop with the object, unless the object is gone by then.
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace zarp::native_island {

template <typename Object, typename Done>
void onMain(QPointer<Object> self, Done done) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self, done = std::move(done)]() mutable {
        if (self) done(*self);
      },
      Qt::QueuedConnection);
}

// Runs `work` on `pool` and `done(object, result)` on the main loop, unless
// the object is gone by then.
template <typename Object, typename Work, typename Done>
void offMainThen(Object* object, QThreadPool& pool, Work work, Done done) {
  QPointer<Object> self(object);
  pool.start([self, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    onMain(self,
           [done = std::move(done), result = std::move(result)](Object& o) mutable { done(o, std::move(result)); });
  });
}

}  // namespace zarp::native_island
