// System sleep and wake with real plugin views: logind's stand-in
// (python3-dbusmock's template) on a private system bus sends PrepareForSleep,
// the native module's watcher (zarp_plugin_power_install) hands it to the
// host's power queue, as the program's set-up wires them. Sleeping closes
// the running plugins' views and ends their web processes, a blocked plugin
// stays blocked; waking starts them again under new labels and sends
// "plugin-runtime-wake" to main once, after the restarts.
#include <stdlib.h>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <QCoreApplication>
#include <atomic>
#include <filesystem>
#include <thread>

#include "zarp/base/child_process.h"
#include "zarp/checkout/paths.h"
#include "zarp/island/zarp_island.h"
#include "zarp/plugin_webview/plugin_tasks.h"
#include "zarp/plugin_webview/webkit_plugin_engine.h"

namespace zarp::plugin_webview {
namespace {

namespace fs = std::filesystem;

DevPackage package(const std::string& entry_script) {
  return read_package(
             R"({"manifest":{"id":"dev.p","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
             R"("permissions":[],"commands":[]},"files":{"a.js":)" +
             dump_json(Json(entry_script)) + "}}")
      .value();
}

// Turns this thread's main loop (GTK's and Qt's alike) until `done` or
// `seconds` passed.
bool loop_until(const std::function<bool()>& done, int seconds = 20) {
  const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) {
    // Qt's dispatcher turns GLib's default context too, as in the program.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    else g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return done();
}

// Runs `work` on a thread of its own while this thread turns the main loop.
bool while_looping(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  const bool ended = loop_until([&] { return done.load(); });
  worker.join();  // every wait of the engine is bounded
  return ended;
}

RuntimeEntry entry(PluginWebviews& host, const std::string& key) {
  std::lock_guard lock(host.runtimes_mutex);
  return host.runtimes.at(key);
}

bool process_alive(std::int32_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

// A private system bus with logind's stand-in on it.
struct LogindStandIn {
  fs::path dir;
  std::optional<ChildProcess> bus;
  std::optional<ChildProcess> logind;
  GDBusConnection* connection = nullptr;

  Status start() {
    char pattern[] = "/tmp/zarp-power-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return fail("no temporary folder");
    dir = pattern;
    const std::string address = "unix:path=" + (dir / "system_bus").string();
    ChildSpec daemon{"/usr/bin/dbus-daemon", {"--session", "--nofork", "--address=" + address}};
    daemon.input_from_null = true;
    auto started = ChildProcess::start(daemon);
    if (!started.ok()) return started.failure();
    bus.emplace(std::move(*started));
    // Read by GIO, by Qt's system bus and by the stand-in.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    if (!loop_until([&] { return fs::exists(dir / "system_bus"); }, 10)) return fail("no bus");
    ChildSpec mock{"/usr/bin/python3", {"-m", "dbusmock", "--system", "-t", "logind"}};
    mock.input_from_null = true;
    auto mocked = ChildProcess::start(mock);
    if (!mocked.ok()) return mocked.failure();
    logind.emplace(std::move(*mocked));
    // The socket is there from the daemon's bind, before it listens: on a
    // loaded machine the first tries can be refused.
    loop_until(
        [&] {
          connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
          return connection != nullptr;
        },
        10);
    if (connection == nullptr) return fail("no connection to the private system bus");
    const bool owned = loop_until([&] {
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
          g_variant_new("(s)", "org.freedesktop.login1"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
          nullptr);
      gboolean has = FALSE;
      if (reply != nullptr) {
        g_variant_get(reply, "(b)", &has);
        g_variant_unref(reply);
      }
      return has == TRUE;
    });
    return owned ? ok() : Status(fail("logind's stand-in did not come up"));
  }

  Status prepare_for_sleep(bool about_to_sleep) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&args, "v", g_variant_new_boolean(about_to_sleep));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "EmitSignal",
        g_variant_new("(sssav)", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", &args), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply == nullptr) {
      std::string text = error != nullptr ? error->message : "EmitSignal failed";
      g_clear_error(&error);
      return fail(text);
    }
    g_variant_unref(reply);
    return ok();
  }

  ~LogindStandIn() {
    if (connection != nullptr) g_object_unref(connection);
    logind.reset();
    bus.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }
};

WebkitEngineServices engine_services(std::atomic<int>& wakes) {
  WebkitEngineServices services;
  services.post_to_main = [](std::function<void()> task) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  };
  services.emit_to_main = [&wakes](const std::string& event) {
    if (event == kWakeEvent) ++wakes;
  };
  services.background = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };
  services.surfaces_update = [](const std::string&) {};
  services.process_extension_dir = zarp::checkout::build_path(ZARP_PLUGIN_WEB_PROCESS_DIR).string();
  return services;
}

TEST(WebkitPower, SleepClosesTheRunningViewsAndWakeRestartsThemAndTellsMainOnce) {
  LogindStandIn logind;
  const Status up = logind.start();
  ASSERT_TRUE(up.ok()) << up.error();
  static int argc = 1;
  static char name[] = "webkit_power_test";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";

  std::atomic<int> wakes{0};
  WebkitEngine webkit = webkit_plugin_engine(engine_services(wakes));
  PluginWebviews host(webkit.engine, system_plugin_clock(), true);
  attach_plugin_host(*webkit.views, host);
  PowerQueue power(host);
  set_plugin_callback_targets(&host, &power);
  zarp_plugin_power_install(plugin_power_callback);

  // Two running plugins and one that the watchdog blocks for the memory it holds.
  std::vector<std::string> keys;
  for (const char* script :
       {"setInterval(() => {}, 1000);", "setInterval(() => {}, 1000);",
        "setTimeout(() => { globalThis.held = new Uint8Array(300 * 1024 * 1024).fill(1); }, 0);"}) {
    const std::string key = register_runtime_entry(host, package(script), {}, 1)->id;
    Status started = ok();
    ASSERT_TRUE(while_looping([&] { started = start_runtime(host, key); }));
    ASSERT_TRUE(started.ok()) << started.error();
    keys.push_back(key);
  }
  std::map<std::string, std::int32_t> pids;
  for (const auto& key : keys) {
    Result<ProcessSample> sample = fail("unset");
    ASSERT_TRUE(while_looping([&] { sample = host.engine.sample(entry(host, key).label); }));
    ASSERT_TRUE(sample.ok()) << sample.error();
    pids[key] = sample->pid;
  }
  const std::string blocked = keys.back();
  ASSERT_TRUE(while_looping([&] {
    for (int i = 0; i < 50 && entry(host, blocked).state != states::kBlocked; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      watchdog_pass(host);
    }
  }));
  ASSERT_EQ(entry(host, blocked).block_reason, std::string(errors::kMemoryLimit));
  const std::vector<std::string> running{keys[0], keys[1]};
  std::map<std::string, std::string> old_labels;
  for (const auto& key : running) {
    ASSERT_EQ(entry(host, key).state, std::string(states::kRunning)) << entry(host, key).block_reason.value_or("");
    old_labels[key] = entry(host, key).label;
  }

  ASSERT_TRUE(logind.prepare_for_sleep(true).ok());
  ASSERT_TRUE(loop_until([&] {
    for (const auto& key : running)
      if (entry(host, key).state != states::kSleeping || host.engine.exists(old_labels[key]) ||
          process_alive(pids[key]))
        return false;
    return true;
  })) << "the running plugins were not put to sleep with their views and processes: "
      << entry(host, running[0]).state << host.engine.exists(old_labels[running[0]]) << process_alive(pids[running[0]]);
  EXPECT_EQ(entry(host, blocked).state, std::string(states::kBlocked));
  EXPECT_EQ(wakes.load(), 0);

  ASSERT_TRUE(logind.prepare_for_sleep(false).ok());
  ASSERT_TRUE(loop_until([&] { return wakes.load() > 0; })) << "no wake event";
  // The event follows the restarts: both are running again by then.
  for (const auto& key : running) {
    SCOPED_TRACE(key);
    const RuntimeEntry woken = entry(host, key);
    EXPECT_EQ(woken.state, std::string(states::kRunning));
    EXPECT_NE(woken.label, old_labels[key]);
    EXPECT_EQ(woken.generation, 2u);
    EXPECT_TRUE(host.engine.exists(woken.label));
    EXPECT_FALSE(host.engine.exists(old_labels[key]));
  }
  EXPECT_EQ(entry(host, blocked).state, std::string(states::kBlocked));
  // Given time, nothing more comes.
  loop_until([] { return false; }, 1);
  EXPECT_EQ(wakes.load(), 1);

  set_plugin_callback_targets(nullptr, nullptr);
  for (const auto& key : keys) ASSERT_TRUE(while_looping([&] { close_runtime(host, key); }));
}

}  // namespace
}  // namespace zarp::plugin_webview
