// The host over the WebKitGTK engine: a test plugin started through the real
// scheme, bootstrap and bridge reaches "running" in a never-shown view with
// a web process of its own, and a web process killed from outside blocks its
// runtime at the next watchdog pass.
#include <signal.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <thread>

#include "zarp/plugin_webview/webkit_plugin_engine.h"

namespace zarp::plugin_webview {
namespace {

DevPackage package() {
  return read_package(
             R"({"manifest":{"id":"dev.k","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
             R"("permissions":[],"commands":[]},"files":{"a.js":"setInterval(() => {}, 1000);"}})")
      .value();
}

// Runs `work` on a thread of its own while this (the main) thread turns the
// main loop; false when it did not end within 20 seconds.
bool while_looping(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  worker.join();  // every wait of the engine is bounded
  return done;
}

RuntimeEntry entry(PluginWebviews& host, const std::string& key) {
  std::lock_guard lock(host.runtimes_mutex);
  return host.runtimes.at(key);
}

TEST(WebkitEngine, AKilledWebProcessBlocksItsRuntime) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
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
  services.emit_to_main = [](const std::string&) {};
  services.background = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };
  services.surfaces_update = [](const std::string&) {};
  services.process_extension_dir = ZARP_PLUGIN_WEB_PROCESS_DIR;
  WebkitEngine webkit = webkit_plugin_engine(std::move(services));
  PluginWebviews host(webkit.engine, system_plugin_clock(), true);
  attach_plugin_host(*webkit.views, host);

  const std::string key = register_runtime_entry(host, package(), {}, 1)->id;
  Status started = ok();
  ASSERT_TRUE(while_looping([&] { started = start_runtime(host, key); }));
  ASSERT_TRUE(started.ok()) << started.error();
  ASSERT_TRUE(while_looping([&] {
    for (int i = 0; i < 500 && !entry(host, key).ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }));
  ASSERT_EQ(entry(host, key).state, std::string(states::kRunning));
  const std::string label = entry(host, key).label;
  Result<ProcessSample> sample = fail("unset");
  ASSERT_TRUE(while_looping([&] { sample = host.engine.sample(label); }));
  ASSERT_TRUE(sample.ok()) << sample.error();
  EXPECT_NE(sample->pid, getpid());

  ASSERT_EQ(kill(sample->pid, SIGKILL), 0);
  ASSERT_TRUE(while_looping([&] {
    for (int i = 0; i < 100 && entry(host, key).state != states::kBlocked; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      watchdog_pass(host);
    }
  }));
  EXPECT_EQ(entry(host, key).state, std::string(states::kBlocked));
  EXPECT_EQ(entry(host, key).block_reason, std::string(errors::kProcessUnavailableReason));
  ASSERT_TRUE(while_looping([&] { close_runtime(host, key); }));
}

}  // namespace
}  // namespace zarp::plugin_webview
