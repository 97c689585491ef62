// The island in a Qt process on X11 (run under Xvfb): the time from a
// snapshot handed to zarp_island_update to the repainted island on screen
// against an empty Qt Quick window's next frame, the frames per second of
// the opening motion against an empty Qt Quick window of the open island's
// size drawing as fast as it can, and the process's resident memory before
// and after the island is shown.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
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

// The floor under the row above: an empty window of the island's size asked
// for its next frame.
void BM_EmptyWindowNextFrame(benchmark::State& state) {
  QQuickWindow* island = island_window();
  if (island == nullptr) {
    state.SkipWithError("no island window");
    return;
  }
  QQuickWindow empty;
  empty.setGeometry(QRect(QPoint(0, 200), island->size()));
  empty.show();
  wait_for_frame(&empty);
  for (auto _ : state) {
    empty.requestUpdate();
    if (!wait_for_frame(&empty)) {
      state.SkipWithError("no frame within 2 s");
      return;
    }
  }
}
BENCHMARK(BM_EmptyWindowNextFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

QObject* island_context(const char* name) {
  QQuickWindow* window = island_window();
  if (window == nullptr || window->contentItem()->childItems().isEmpty()) return nullptr;
  QQmlContext* context = QQmlEngine::contextForObject(window->contentItem()->childItems().first());
  return context == nullptr ? nullptr : qvariant_cast<QObject*>(context->contextProperty(name));
}

bool settled(QObject* controller) {
  return controller->property("shownHeight").toDouble() == controller->property("bodyHeight").toDouble() &&
         controller->property("shownWidth").toDouble() == controller->property("bodyWidth").toDouble();
}

// Runs the loop until the body rests, counting the frames put on screen.
int frames_until_settled(QQuickWindow* window, QObject* controller, double& seconds) {
  int frames = 0;
  auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
  QElapsedTimer clock;
  clock.start();
  // The spring starts on the next turn of the loop.
  while (clock.elapsed() < 30 || (!settled(controller) && clock.elapsed() < 5000))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  QObject::disconnect(connection);
  return frames;
}

QSize open_island_size;

// The island opening (compact bar to the focus tab) and closing again: the
// frames it puts on screen per second of motion.
void BM_OpenAnimationFramesPerSecond(benchmark::State& state) {
  QQuickWindow* window = island_window();
  QObject* controller = island_context("controller");
  QObject* model = island_context("island");
  if (window == nullptr || controller == nullptr || model == nullptr) {
    state.SkipWithError("no island");
    return;
  }
  QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 1));
  int frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    QMetaObject::invokeMethod(controller, "bodyClicked");
    double s = 0;
    frames += frames_until_settled(window, controller, s);
    seconds += s;
    state.PauseTiming();
    open_island_size = window->size();
    bool handled = false;
    QMetaObject::invokeMethod(controller, "handleKey", Q_RETURN_ARG(bool, handled), Q_ARG(int, Qt::Key_Escape),
                              Q_ARG(int, 0), Q_ARG(QString, QString()));
    double ignored = 0;
    frames_until_settled(window, controller, ignored);
    state.ResumeTiming();
  }
  state.counters["fps"] = seconds > 0 ? frames / seconds : 0;
  state.counters["frames"] = frames;
}
BENCHMARK(BM_OpenAnimationFramesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// An empty window of the open island's size asking for a frame after every
// frame, half a second at a time.
void BM_EmptyWindowFramesPerSecond(benchmark::State& state) {
  if (open_island_size.isEmpty()) {
    state.SkipWithError("the island never opened");
    return;
  }
  QQuickWindow empty;
  empty.setGeometry(QRect(QPoint(0, 200), open_island_size));
  empty.show();
  wait_for_frame(&empty);
  int frames = 0;
  QObject::connect(&empty, &QQuickWindow::frameSwapped, &empty, [&] {
    ++frames;
    empty.requestUpdate();
  });
  double seconds = 0;
  for (auto _ : state) {
    const int before = frames;
    QElapsedTimer clock;
    clock.start();
    empty.requestUpdate();
    while (clock.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
    benchmark::DoNotOptimize(frames - before);
  }
  state.counters["fps"] = seconds > 0 ? frames / seconds : 0;
}
BENCHMARK(BM_EmptyWindowFramesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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
