// The store under a steady burst of copies, for the crash test: one new
// entry every 10 ms into the folder given, each announced on stdout ("N"),
// until the test kills the process.
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <cstdio>

#include "clipboard/clip_store.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 1;
  zarp::clip::ClipStore store(argv[1]);
  int n = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    zarp::clip::ClipCapture capture;
    capture.string = "copy " + std::to_string(++n);
    capture.reps = {{zarp::clip::kPlainType, *capture.string}};
    store.add(capture, "Burst", "burst", static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    std::printf("%d\n", n);
    std::fflush(stdout);
  });
  timer.start(10);
  return app.exec();
}
