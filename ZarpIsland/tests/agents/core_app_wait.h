// For suites over the launcher's and the jumps' Qt objects without a view:
// one core application for the whole process, and a wait that serves its
// event loop (main-thread hand-offs) until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace zarp::native_island {

inline void ensureCoreApp() {
  static int argc = 1;
  static char name[] = "island_agents_suite";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Serves the event loop until `done`, for at most `limitMs`; whether it holds.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace zarp::native_island
