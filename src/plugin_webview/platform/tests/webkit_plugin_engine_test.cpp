// The host over the WebKitGTK engine: a test plugin started through the real
// scheme, bootstrap and bridge reaches "running" in a never-shown view with
// a web process of its own, and a web process killed from outside blocks its
// runtime at the next watchdog pass.
#include <signal.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <thread>

#include "zarp/checkout/paths.h"
#include "zarp/plugin_webview/webkit_plugin_engine.h"

namespace zarp::plugin_webview {
namespace {

DevPackage package(const std::string& entry_script = "setInterval(() => {}, 1000);") {
  return read_package(
             R"({"manifest":{"id":"dev.k","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
             R"("permissions":[],"commands":[]},"files":{"a.js":)" +
             dump_json(Json(entry_script)) + "}}")
      .value();
}

// Runs `work` on a thread of its own while this (the main) thread turns the
// main loop; false when it did not end within `seconds`.
bool while_looping(const std::function<void()>& work, int seconds = 20) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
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

// The host over the real engine, on this thread's main loop.
struct WebkitEngineFixture : ::testing::Test {
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  static WebkitEngineServices services() {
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
    services.process_extension_dir = zarp::checkout::build_path(ZARP_PLUGIN_WEB_PROCESS_DIR).string();
    return services;
  }

  WebkitEngine webkit = webkit_plugin_engine(services());
  PluginWebviews host{webkit.engine, system_plugin_clock(), true};
  void SetUp() override { attach_plugin_host(*webkit.views, host); }

  // Registers and starts a runtime of `entry_script` and waits until the
  // page reported itself started; its key.
  std::string start(const std::string& entry_script) {
    const std::string key = register_runtime_entry(host, package(entry_script), {}, 1)->id;
    Status started = ok();
    EXPECT_TRUE(while_looping([&] { started = start_runtime(host, key); }));
    EXPECT_TRUE(started.ok()) << started.error();
    EXPECT_TRUE(while_looping([&] {
      for (int i = 0; i < 500 && !entry(host, key).ready; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }));
    EXPECT_EQ(entry(host, key).state, std::string(states::kRunning));
    return key;
  }

  // Watchdog passes a second apart, as the program runs them, until the
  // runtime is blocked (at most `passes`).
  void watch(const std::string& key, int passes) {
    EXPECT_TRUE(while_looping(
        [&] {
          for (int i = 0; i < passes && entry(host, key).state != states::kBlocked; ++i) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            watchdog_pass(host);
          }
        },
        passes + 10));
  }
};

TEST_F(WebkitEngineFixture, AKilledWebProcessBlocksItsRuntime) {
  const std::string key = start("setInterval(() => {}, 1000);");
  ASSERT_FALSE(HasFailure());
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

// The real web process measured from /proc by the watchdog: a page that
// keeps one core busy is blocked "cpu_limit" (three intervals above 80 %)
// before its unanswered liveness ping could make it "unresponsive"; one that
// holds 300 MiB is blocked "memory_limit". Either way its process is ended.
TEST_F(WebkitEngineFixture, TheWatchdogBlocksABusyOrGreedyPageByItsRealProcess) {
  const std::vector<std::pair<std::string, std::string_view>> cases{
      {"setTimeout(() => { globalThis.held = new Uint8Array(300 * 1024 * 1024).fill(1); }, 0);", errors::kMemoryLimit},
      {"setTimeout(() => { for (;;) {} }, 0);", errors::kCpuLimit},
  };
  // The memory case first: a starved busy page skips what follows it.
  for (const auto& [script, reason] : cases) {
    SCOPED_TRACE(reason);
    const std::string key = start(script);
    ASSERT_FALSE(HasFailure());
    const std::string label = entry(host, key).label;
    Result<ProcessSample> sample = fail("unset");
    ASSERT_TRUE(while_looping([&] { sample = host.engine.sample(label); }));
    ASSERT_TRUE(sample.ok()) << sample.error();

    const auto watched_from = std::chrono::steady_clock::now();
    watch(key, 6);
    const RuntimeEntry watched = entry(host, key);
    // The limit is a share of one core: on a machine too loaded to give the
    // page 80 % of one, the host rightly holds back (the ping decides later).
    // CTest runs this case alone, so only a machine busy with other work
    // skips it.
    const double share =
        static_cast<double>(watched.sample.cpu_ns - sample->cpu_ns) /
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - watched_from).count();
    if (reason == errors::kCpuLimit && watched.block_reason != std::string(reason) && share < 0.8)
      GTEST_SKIP() << "the machine gave the busy page only " << share * 100 << " % of a core";
    EXPECT_EQ(entry(host, key).state, std::string(states::kBlocked));
    EXPECT_EQ(entry(host, key).block_reason, std::string(reason));
    if (reason == errors::kMemoryLimit) {
      EXPECT_GT(entry(host, key).sample.memory_bytes, kMemoryLimitBytes);
    }
    EXPECT_TRUE(while_looping([&] {
      for (int i = 0; i < 100 && std::filesystem::exists("/proc/" + std::to_string(sample->pid)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }));
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(sample->pid))) << "the process was not ended";
    ASSERT_TRUE(while_looping([&] { close_runtime(host, key); }));
  }
}

}  // namespace
}  // namespace zarp::plugin_webview
