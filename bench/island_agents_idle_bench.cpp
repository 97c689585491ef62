// The installed island on X11 (run under Xvfb), open on the agents tab:
// the process's CPU time per second of wall time while 20 resting
// sessions (their turns ended, reported through the real hook socket) are
// shown and nothing happens, against the same open tab with no session.
// Animation is on (the default), so the marks and carets draw at whatever
// rate their own clocks ask for.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <string>

#include "zarp/island/zarp_island.h"

namespace {

QTemporaryDir* home = nullptr;

QQuickWindow* island_window() {
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->title() == "Zarp Island") return qobject_cast<QQuickWindow*>(window);
  return nullptr;
}

QObject* island_context(const char* name) {
  QQuickWindow* window = island_window();
  if (window == nullptr || window->contentItem()->childItems().isEmpty()) return nullptr;
  QQmlContext* context = QQmlEngine::contextForObject(window->contentItem()->childItems().first());
  return context == nullptr ? nullptr : qvariant_cast<QObject*>(context->contextProperty(name));
}

// The main loop, sleeping while there is nothing to do.
void run_for(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool run_until(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) run_for(20);
  return done();
}

double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One hook envelope on the island's socket, as the hook script sends it.
bool send_envelope(const std::string& event, const std::string& session) {
  const std::string path = home->filePath(".zarp-island/agents.sock").toStdString();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const std::string line = R"({"v":2,"source":"claude","mode":"send","payload":{"hook_event_name":")" + event +
                           R"(","session_id":")" + session + R"(","cwd":"/work/)" + session +
                           R"(","prompt":"Tidy the build","last_assistant_message":"Done."}})" + "\n";
  ok = ok && ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return ok;
}

// The rows the open tab's list holds (it makes only those in sight).
int shown_rows() {
  QQuickWindow* window = island_window();
  if (!window) return 0;
  QQuickItem* list = nullptr;
  std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
    if (list) return;
    if (item->isVisible() && item->objectName() == "agent-list") list = item;
    for (QQuickItem* child : item->childItems()) find(child);
  };
  find(window->contentItem());
  return list ? list->property("count").toInt() : 0;
}

// CPU seconds per wall second, and frames put on screen per second, over
// three-second rounds of an idle open tab.
void measure(benchmark::State& state) {
  int frames = 0;
  auto connection = QObject::connect(island_window(), &QQuickWindow::frameSwapped, [&] { ++frames; });
  double cpuSum = 0, wallSum = 0;
  for (auto _ : state) {
    const double cpu = process_cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    run_for(3000);
    const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    state.SetIterationTime(wall);
    cpuSum += process_cpu_seconds() - cpu;
    wallSum += wall;
  }
  QObject::disconnect(connection);
  state.counters["cpu_per_s"] = cpuSum / wallSum;
  state.counters["frames_per_s"] = frames / wallSum;
  state.counters["rows"] = shown_rows();
}

bool opened = false;

bool open_agents_tab() {
  if (opened) return true;
  QObject* controller = island_context("controller");
  QObject* model = island_context("island");
  QObject* agents = island_context("agents");
  if (!controller || !model || !agents) return false;
  QMetaObject::invokeMethod(controller, "bodyClicked");
  QMetaObject::invokeMethod(model, "clickTab", Q_ARG(int, 4));
  QMetaObject::invokeMethod(agents, "connectAgents");
  opened = run_until([] { return QFile::exists(home->filePath(".zarp-island/agents.sock")); }, 20000);
  run_for(2000);
  return opened;
}

void BM_IdleOpenTabNoSession(benchmark::State& state) {
  if (!open_agents_tab()) {
    state.SkipWithError("the agents tab did not open");
    return;
  }
  measure(state);
}
BENCHMARK(BM_IdleOpenTabNoSession)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_IdleOpenTab20RestingSessions(benchmark::State& state) {
  if (!open_agents_tab()) {
    state.SkipWithError("the agents tab did not open");
    return;
  }
  for (int i = 0; i < 20; ++i) {
    const std::string id = "rest-" + std::to_string(i);
    send_envelope("UserPromptSubmit", id);
    send_envelope("Stop", id);
  }
  if (!run_until([] { return shown_rows() >= 20; }, 20000)) {
    state.SkipWithError("the 20 sessions did not show");
    return;
  }
  run_for(2000);  // the done sounds and reveals are over
  measure(state);
}
BENCHMARK(BM_IdleOpenTab20RestingSessions)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void host_callback(const char*) {}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir folder;  // home and settings, away from the real ones
  home = &folder;
  qputenv("HOME", folder.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", folder.filePath("config").toUtf8());
  QApplication app(argc, argv);
  zarp_island_install(&host_callback);
  zarp_island_update(
      R"({"revision":1,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":false,"rounds":0,)"
      R"("focusMs":0,"events":[],"locale":"en"})");
  run_until([] { return island_window() != nullptr; }, 10000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zarp_island_destroy();
  return 0;
}
