// The clipboard history's idle cost: the process's CPU time over a span with
// the controller watching an unchanged X clipboard (its store holding 500
// entries), against the same span of an empty Qt event loop. Run under an X server:
//   xvfb-run -a build/bench/clipboard_idle_bench controller 600
//   xvfb-run -a build/bench/clipboard_idle_bench empty 600
#include <sys/resource.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "clipboard/clipboard_controller.h"

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 3) return 1;
  const bool controller_mode = std::strcmp(argv[1], "controller") == 0;
  const int seconds = std::atoi(argv[2]);
  QTemporaryDir temp;
  std::unique_ptr<zarp::clip::ClipboardController> controller;
  if (controller_mode) {
    controller = std::make_unique<zarp::clip::ClipboardController>(temp.filePath("h").toStdString(),
                                                                   zarp::clip::ControllerOptions{});
    for (int i = 0; i < 500; ++i) {
      zarp::clip::ClipCapture capture;
      capture.string = "entry " + std::to_string(i);
      capture.reps = {{zarp::clip::kPlainType, *capture.string}};
      controller->store().add(capture, "Editor", "editor", static_cast<double>(QDateTime::currentSecsSinceEpoch()));
    }
    controller->store().shut_down();
  }
  const double start = cpu_seconds();
  QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
  app.exec();
  std::printf("%s %d s: %.3f s CPU\n", argv[1], seconds, cpu_seconds() - start);
  return 0;
}
