// The host over the WebKitGTK engine: a test plugin started through the real
// scheme, bootstrap and bridge reaches "running" in a never-shown view with
// a web process of its own, in WebKit's sandbox where it can start; a web
// process killed from outside blocks its runtime at the next watchdog pass;
// a page flooding the bridge is refused before its messages cost a job.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "zarp/checkout/paths.h"
#include "zarp/plugin_webview/bridge_gate.h"
#include "zarp/plugin_webview/plugin_bridge.h"
#include "zarp/plugin_webview/web_process_sandbox.h"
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

// The blocking jobs the engine started, and how many ran at once at most.
struct Jobs {
  std::atomic<int> started{0};
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
};
Jobs jobs;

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
    services.background = [](std::function<void()> task) {
      ++jobs.started;
      std::thread([task = std::move(task)] {
        const int running = ++jobs.running;
        for (int most = jobs.most_running.load();
             running > most && !jobs.most_running.compare_exchange_weak(most, running);) {}
        task();
        --jobs.running;
      }).detach();
    };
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

// Where bubblewrap can start (here: as root, and as an ordinary user with
// user namespaces), the page's web process runs in WebKit's sandbox: a PID
// and mount namespace of its own, where this test's files in /tmp are not
// there. The host still finds the process by the id it knows it by.
TEST_F(WebkitEngineFixture, APluginsWebProcessRunsInWebKitsSandbox) {
  const SandboxSupport& support = web_process_sandbox_support();
  if (!support.usable) GTEST_SKIP() << "the sandbox cannot start here: " << support.reason;
  char pattern[] = "/tmp/zarp-outside-XXXXXX";
  const std::filesystem::path outside = mkdtemp(pattern);
  std::ofstream(outside / "secret") << "not for plugins";

  const std::string key = start("setInterval(() => {}, 1000);");
  ASSERT_FALSE(HasFailure());
  Result<ProcessSample> sample = fail("unset");
  ASSERT_TRUE(while_looping([&] { sample = host.engine.sample(entry(host, key).label); }));
  ASSERT_TRUE(sample.ok()) << sample.error();
  const std::string proc = "/proc/" + std::to_string(sample->pid);
  std::ifstream comm(proc + "/comm");
  std::string name;
  std::getline(comm, name);
  EXPECT_EQ(name, "WebKitWebProces");
  for (const char* ns : {"pid", "mnt"}) {
    struct stat theirs {
    }, ours{};
    ASSERT_EQ(::stat((proc + "/ns/" + ns).c_str(), &theirs), 0) << ns;
    ASSERT_EQ(::stat((std::string("/proc/self/ns/") + ns).c_str(), &ours), 0) << ns;
    EXPECT_NE(theirs.st_ino, ours.st_ino) << "the web process shares this process's " << ns << " namespace";
  }
  EXPECT_TRUE(std::filesystem::exists(outside / "secret"));
  EXPECT_FALSE(std::filesystem::exists(proc + "/root" + (outside / "secret").string()))
      << "the web process sees this test's files";
  ASSERT_TRUE(while_looping([&] { close_runtime(host, key); }));
  std::filesystem::remove_all(outside);
}

// A page looping over postMessage, first with 300 messages of 64 KiB, then
// with 3,000 small ones, without waiting for answers. The large ones are
// refused before anything is written out or started for them, and the
// small ones never have more than kMaxBridgeJobs jobs at once (each job
// waits for the main thread, so without that bound they would fill the
// blocking pool). Each phase reports its tally of answers through the
// bridge once it has been answered whole, so the page is served again.
TEST_F(WebkitEngineFixture, APageFloodingTheBridgeIsRefusedBeforeItsMessagesCostAJob) {
  const std::string flood = R"JS(
const bridge = window.webkit.messageHandlers.plugin_bridge;
const send = (sequence, method, params) => bridge.postMessage({ request: { sequence, method, params } });
globalThis.flood = (phase) => {
  const sends = [];
  if (phase === 1) {
    const large = 'x'.repeat(64 * 1024);
    for (let i = 0; i < 300; i++) sends.push(send(100 + i, 'runtime.log', { message: large }));
  } else {
    for (let i = 0; i < 3000; i++) sends.push(send(200000 + i, 'runtime.ping', {}));
  }
  Promise.all(sends.map((s) => s.then(() => 'answered', (e) => e.message))).then((outcomes) => {
    const tally = {};
    for (const o of outcomes) tally[o] = (tally[o] || 0) + 1;
    // After the rate window the flood filled.
    setTimeout(() => send(phase * 100000 + 99999, 'runtime.log', { message: 'phase' + phase + ' ' + JSON.stringify(tally) }), 1100);
  });
};)JS";
  const std::string key = start(flood);
  ASSERT_FALSE(HasFailure());
  const std::string label = entry(host, key).label;
  // The tally a phase reported, parsed.
  auto report = [&](int phase) -> Json {
    const std::string prefix = "phase" + std::to_string(phase) + " ";
    std::string line;
    EXPECT_TRUE(while_looping(
        [&] {
          for (int i = 0; i < 3000 && line.empty(); ++i) {
            for (const std::string& logged : entry(host, key).log)
              if (logged.starts_with(prefix)) line = logged.substr(prefix.size());
            if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        },
        40));
    return line.empty() ? Json() : parse_json(line).value();
  };

  const int before_large = jobs.started.load();
  ASSERT_TRUE(host.engine.run_script(label, "flood(1)").ok());
  const Json large = report(1);
  EXPECT_EQ(large, (Json{{std::string(errors::kMessageTooLarge), 300}}));
  EXPECT_EQ(jobs.started.load() - before_large, 1) << "only the report started a job";

  jobs.most_running = 0;
  ASSERT_TRUE(host.engine.run_script(label, "flood(2)").ok());
  const Json small = report(2);
  ASSERT_TRUE(small.is_object()) << small.dump();
  int answers = 0;
  for (const auto& [outcome, count] : small.items()) {
    EXPECT_TRUE(outcome == "answered" || outcome == errors::kRateLimit || outcome == errors::kStaleRequest) << outcome;
    answers += count.get<int>();
  }
  EXPECT_EQ(answers, 3000);
  EXPECT_GT(small.value("answered", 0), 0) << "the bridge served some of them";
  EXPECT_GT(small.value(std::string(errors::kRateLimit), 0), 0);
  EXPECT_LE(jobs.most_running.load(), static_cast<int>(kMaxBridgeJobs));
  ASSERT_TRUE(while_looping([&] { close_runtime(host, key); }));
}

}  // namespace
}  // namespace zarp::plugin_webview
