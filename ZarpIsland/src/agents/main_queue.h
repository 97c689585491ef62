// Handing work back to the main thread from a worker: `done` runs on the
// main loop with the object, unless the object is gone by then.
#pragma once

#include <QCoreApplication>
#include <QPointer>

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

}  // namespace zarp::native_island
