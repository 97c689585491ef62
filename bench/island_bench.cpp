// The island in a Qt process on X11 (run under Xvfb): the time from a
// snapshot handed to zarp_island_update to the repainted island on screen,
// and the process's resident memory before and after the island is shown.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <string>

#include "zarp/island/zarp_island.h"

namespace {

QQuickWindow* island_window() {
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->title() == "Zarp Island") return qobject_cast<QQuickWindow*>(window);
  return nullptr;
}

double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

std::string snapshot(int revision) {
  return R"({"revision":)" + std::to_string(revision) +
         R"(,"tasks":[{"id":"t1","title":"Write the report","projectId":"p","project":"","priority":2,"estimate":30,)"
         R"("due":"","done":false,"today":true,"steps":["Outline"],"notes":"","focusMs":0}],"notes":[],"ideas":[],)"
         R"("enabled":true,"calendarGranted":true,"rounds":)" +
         std::to_string(revision % 7) + R"(,"focusMs":0,"events":[],"timer":{"id":"r1","title":"Round )" +
         std::to_string(revision) + R"(","status":"paused","mode":"focus","remainingMs":600000,"durationMs":1500000}})";
}

// Waits for the next frame the window puts on screen.
bool wait_for_frame(QQuickWindow* window) {
  QEventLoop loop;
  bool swapped = false;
  auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
    swapped = true;
    loop.quit();
  });
  QTimer::singleShot(2000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
  return swapped;
}

void host_callback(const char*) {}

int revision = 1;

void BM_SnapshotToRepaintedIsland(benchmark::State& state) {
  QQuickWindow* window = island_window();
  if (window == nullptr) {
    state.SkipWithError("no island window");
    return;
  }
  for (auto _ : state) {
    const std::string text = snapshot(++revision);
    zarp_island_update(text.c_str());
    if (!wait_for_frame(window)) {
      state.SkipWithError("no frame within 2 s");
      return;
    }
  }
}
BENCHMARK(BM_SnapshotToRepaintedIsland)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir config;  // the island's settings file, away from the real home
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  const double before = resident_mib();
  zarp_island_install(&host_callback);
  const std::string first = snapshot(revision);
  zarp_island_update(first.c_str());
  if (QQuickWindow* window = island_window()) wait_for_frame(window);
  const double after = resident_mib();
  benchmark::AddCustomContext("rss_without_island_mib", std::to_string(before));
  benchmark::AddCustomContext("rss_with_island_shown_mib", std::to_string(after));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zarp_island_destroy();
  return 0;
}
