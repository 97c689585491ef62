// The event loop: GTK initialised first and the configured windows created,
// then Qt, whose GLib event dispatcher runs GTK's sources on the default main
// context. The main thread stays in QApplication::exec until the exit flow
// quits it (QApplication rather than QGuiApplication because the tray icon is
// a Qt Widgets class).
#include "automation.h"
#include "desktop_identity.h"
#include "input_method.h"
#include "main_thread.h"
#include "shell_app.h"
#include "shell_schemes.h"
#include "web_context.h"
#include "zarp/base/fs.h"
#include "zarp/updater/updater.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace zarp::shell {
namespace {

gboolean on_quit_signal(gpointer) {
  if (auto* app = current_app()) app->exit_flow(std::nullopt);  // the user quits
  return G_SOURCE_CONTINUE;
}

// Linux has no dock to click: SIGUSR2 stands for "the user reopened the app".
// Not SIGUSR1: WebKit's JavaScript engine suspends this process's threads
// with it while it collects garbage, and a GLib handler on it stalls the
// collector for good.
gboolean on_reopen_signal(gpointer) {
  if (auto* app = current_app()) app->reopen();
  return G_SOURCE_CONTINUE;
}

// A second start of the program asks through the listener: the same as the
// signal, for a peer of this user, answered with one byte when done.
gboolean on_reopen_request(gint listener, GIOCondition, gpointer) {
  for (;;) {
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) break;  // none left (or a failed accept: the next one comes as a new event)
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid()) {
      if (auto* app = current_app()) app->reopen();
      [[maybe_unused]] const ssize_t sent = ::send(connection, "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::close(connection);
  }
  return G_SOURCE_CONTINUE;
}

void create_configured_windows(ShellApp& app) {
  for (const auto& window : app.config.windows) {
    auto created = create_window_entry(app, window);
    if (!created) {
      std::fprintf(stderr, "Failed to setup app: %s\n", created.error().c_str());
      std::abort();
    }
  }
}

gboolean on_ready(gpointer) {
  auto* app = current_app();
  if (!app) return G_SOURCE_REMOVE;
  if (app->config.setup_hook) app->config.setup_hook(*app);
  if (app->config.run_event_handler)
    app->config.run_event_handler(*app, RunEvent{RunEvent::Kind::ready, std::nullopt, false, {}});
  return G_SOURCE_REMOVE;
}

// `program` was read at start: after an update replaced the file,
// /proc/self/exe would start the old, deleted program again.
[[noreturn]] void reexec(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The new program starts as this one did, and takes its own umask from there.
  restore_user_umask();
  execv(program.empty() ? "/proc/self/exe" : program.c_str(), argv.data());
  std::perror("restart");
  std::_Exit(1);
}

}  // namespace

int run(ShellConfig config, int argc, char** argv) {
  mark_main_thread();
  const std::vector<std::string> original_args(argv, argv + argc);
  const std::string program = updater::running_program_path();
  if (config.updater.install_path.empty()) config.updater.install_path = program;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "error while running %s: cannot open the display\n", config.product_name.c_str());
    return 1;
  }
  set_gtk_window_identity(config.identifier, program);
  choose_input_method();
  const bool automation = config.automation;
  auto app = std::make_shared<ShellApp>(std::move(config));
  set_current_app(app.get());
  // Meanwhile GTK, WebKit and Qt start: `main`'s first requests find the
  // entry document and its script ready instead of inflating them.
  if (!app->config.dev_server_url) app->assets.inflate_entry_ahead(embedded_assets());
  app->context = create_web_context(app->config.website_data_dir, app->config.website_cache_dir);
  if (automation) enable_automation(*app);
  register_schemes(*app);
  // The windows and their first loads need only GTK and WebKit: WebKit
  // starts its web process while Qt starts here, and nothing (such as a
  // WebDriver session asking for `main`) sees the loop before they exist.
  create_configured_windows(*app);

  int qt_argc = argc;
  QApplication qt(qt_argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt's own caches (the graphical effects' compiled shaders) go below the
  // application's cache folder ($XDG_CACHE_HOME/<identifier>/<identifier>),
  // not into a folder named after the program.
  if (!app->config.identifier.empty())
    QCoreApplication::setOrganizationName(QString::fromStdString(app->config.identifier));
  set_qt_window_identity(app->config.identifier, program);

  guint sources[] = {
      g_unix_signal_add(SIGTERM, on_quit_signal, nullptr), g_unix_signal_add(SIGINT, on_quit_signal, nullptr),
      g_unix_signal_add(SIGUSR2, on_reopen_signal, nullptr),
      app->config.reopen_listener >= 0 ? g_unix_fd_add(app->config.reopen_listener, G_IO_IN, on_reopen_request, nullptr)
                                       : 0};
  // Ahead of every other source: the set-up hook runs before any call or
  // request is answered.
  g_idle_add_full(G_PRIORITY_HIGH, on_ready, nullptr, nullptr);

  const int status = QApplication::exec();

  for (guint id : sources)
    if (id != 0) g_source_remove(id);
  while (!app->views.empty()) gtk_widget_destroy(GTK_WIDGET(app->views.begin()->second->window));
  const bool restart = app->restart_pending;
  set_current_app(nullptr);
  g_object_unref(app->context);
  app->context = nullptr;
  app.reset();
  if (restart) reexec(program, original_args);
  return status;
}

}  // namespace zarp::shell
