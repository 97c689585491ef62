#include "main_loop.h"

#include "zarp/shell/qt_start.h"

#include <glib.h>
#include <QApplication>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zarp::shell {
namespace {

struct MainLoop {
  GMainLoop* glib = nullptr;  // the loop until Qt starts
  // Qt keeps a reference to argc for the application's lifetime.
  int argc = 0;
  char** argv = nullptr;
  std::string organization;
  std::unique_ptr<QApplication> qt;
  bool qt_running = false;         // inside QApplication::exec
  std::optional<int> quit_status;  // asked for before Qt's loop ran
  std::vector<std::function<void()>> waiting;
};

MainLoop& state() {
  static MainLoop loop;
  return loop;
}

}  // namespace

int run_main_loop(int argc, char** argv, std::string organization) {
  MainLoop& s = state();
  s.argc = argc;
  s.argv = argv;
  s.organization = std::move(organization);
  s.quit_status.reset();
  s.glib = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(s.glib);
  g_main_loop_unref(s.glib);
  s.glib = nullptr;
  if (!s.qt) return s.quit_status.value_or(0);
  // A quit asked for between Qt's start and its loop: the loop still runs
  // once and ends at once, so that aboutToQuit's handlers (the tray icon's
  // deletion, which the exit needs) run as in every other exit.
  if (s.quit_status)
    QMetaObject::invokeMethod(
        s.qt.get(), [status = *s.quit_status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
  s.qt_running = true;
  const int status = QApplication::exec();
  s.qt_running = false;
  return status;
}

void quit_main_loop(int status) {
  MainLoop& s = state();
  if (s.qt_running) {
    QCoreApplication::exit(status);
    return;
  }
  s.quit_status = status;
  if (s.glib) g_main_loop_quit(s.glib);
}

void start_qt() {
  MainLoop& s = state();
  if (s.qt) return;
  s.qt = std::make_unique<QApplication>(s.argc, s.argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt's own caches (the graphical effects' compiled shaders) go below the
  // application's cache folder ($XDG_CACHE_HOME/<identifier>/<program>), not
  // into a folder named after the program.
  if (!s.organization.empty()) QCoreApplication::setOrganizationName(QString::fromStdString(s.organization));
  // Qt's loop takes over once this turn of GLib's has ended: until then
  // Qt's sources, already on GLib's default context, are served by it.
  if (s.glib) g_main_loop_quit(s.glib);
  auto waiting = std::exchange(s.waiting, {});
  for (auto& fn : waiting) fn();
}

bool qt_started() { return state().qt != nullptr; }

void when_qt_starts(std::function<void()> fn) {
  if (qt_started()) {
    fn();
    return;
  }
  state().waiting.push_back(std::move(fn));
}

void end_qt() {
  MainLoop& s = state();
  s.waiting.clear();
  s.qt.reset();
}

}  // namespace zarp::shell
