// What a slow clock costs in a shown Qt Quick window: the process's CPU over
// a span while a small picture changes every 0.5 s (as the island's
// hourglass blinks its grain), driven by a QML Timer (`timer`) or by the
// island's C++ FrameClock (`clock`), against the same window with nothing
// ticking (`none`). A running QML Timer keeps Qt Quick's animation driver
// going, which wakes the main thread at every frame of the display. Run
// under an X server:
//   xvfb-run -a build/bench/quick_clock_idle_bench timer 120
#include <sys/resource.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "controller/frame_clock.h"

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
  const char* mode = argv[1];
  const int seconds = std::atoi(argv[2]);
  qmlRegisterType<zarp::native_island::FrameClock>("ZarpIsland", 1, 0, "FrameClock");
  QByteArray ticking;
  if (std::strcmp(mode, "timer") == 0)
    ticking = "Timer { interval: 500; repeat: true; running: true; onTriggered: root.on = !root.on }";
  else if (std::strcmp(mode, "clock") == 0)
    ticking = "FrameClock { interval: 500; running: true; onSecondsChanged: root.on = !root.on }";
  const QByteArray source =
      "import QtQuick\nimport ZarpIsland\nRectangle { id: root; property bool on: false; "
      "width: 60; height: 60; color: 'black'; Rectangle { x: 20; y: 20; width: 20; height: 20; "
      "color: root.on ? 'orange' : 'gray' } " +
      ticking + " }";
  QQuickView view;
  QQmlComponent component(view.engine());
  component.setData(source, QUrl());
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (root == nullptr) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  view.setContent(QUrl(), &component, root);
  view.show();
  // The window's first frames are not counted.
  QTimer::singleShot(2000, &app, [&] {
    const double start = cpu_seconds();
    QTimer::singleShot(seconds * 1000, &app, [&, start] {
      std::printf("%s %d s: %.3f s CPU\n", mode, seconds, cpu_seconds() - start);
      app.quit();
    });
  });
  return app.exec();
}
