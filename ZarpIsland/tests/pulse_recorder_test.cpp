// The recorder on a private PulseAudio daemon: a null sink with an 880 Hz
// tone playing into it (the computer's sound) and a 440 Hz sine source (the
// microphone). ffprobe reads the result; unloading the source midway makes
// the recording incomplete; a cancel leaves no file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "recorder/recorder.h"
#include "zarp/base/child_process.h"
#include "zarp/base/json.h"

namespace zarp::recorder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::mutex replies_lock;
std::condition_variable replied;
std::map<uint64_t, Json> replies;

void take_reply(uint64_t id, const char* json) {
  std::lock_guard lock(replies_lock);
  replies[id] = parse_json(json).value();
  replied.notify_all();
}

Json wait_reply(uint64_t id) {
  std::unique_lock lock(replies_lock);
  replied.wait_for(lock, 60s, [id] { return replies.count(id) > 0; });
  return replies.count(id) ? replies[id] : Json();
}

struct PulseDaemon : ::testing::Test {
  fs::path root;
  std::optional<ChildProcess> daemon;

  void SetUp() override {
    for (const char* program : {"/usr/bin/pulseaudio", "/usr/bin/pactl", "/usr/bin/ffprobe"})
      if (!fs::exists(program)) GTEST_SKIP() << program << " is not installed (scripts/bootstrap)";
    char pattern[] = "/tmp/zarp-pulse-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    std::ofstream(root / "default.pa") << "load-module module-native-protocol-unix\n"
                                          "load-module module-null-sink sink_name=speakers\n"
                                          "load-module module-sine-source source_name=microphone frequency=440\n"
                                          "load-module module-sine sink=speakers frequency=880\n"
                                          "set-default-sink speakers\n"
                                          "set-default-source microphone\n";
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + (root / "runtime" / "pulse" / "native").string()).c_str(), 1);
    ChildSpec spec;
    spec.program = "/usr/bin/pulseaudio";
    spec.args = {"-n", "-F", (root / "default.pa").string(), "--daemonize=no", "--exit-idle-time=-1"};
    spec.input_from_null = true;
    daemon.emplace(ChildProcess::start(spec).value());
    for (int i = 0; i < 100 && !fs::exists(root / "runtime" / "pulse" / "native"); ++i)
      std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(root / "runtime" / "pulse" / "native"));
  }
  void TearDown() override {
    if (daemon) (void)daemon->kill_and_reap();
    if (!root.empty()) fs::remove_all(root);
  }

  std::string pactl(const std::vector<std::string>& args) {
    auto child = ChildProcess::start("/usr/bin/pactl", args).value();
    return child.finish().value().out;
  }
  Json probe(const fs::path& file) {
    auto child = ChildProcess::start("/usr/bin/ffprobe", {"-v", "error", "-show_entries",
                                                          "stream=codec_name,sample_rate,channels:format=duration",
                                                          "-of", "json", file.string()})
                     .value();
    return parse_json(child.finish().value().out).value();
  }
};

TEST_F(PulseDaemon, RecordsBothSourcesIntoSixteenKilohertzMonoAac) {
  Recorder recorder(system_recorder_backend());
  const std::string output = (root / "rec.m4a").string();
  recorder.start(1, output, true, take_reply);
  EXPECT_EQ(wait_reply(1), Json::parse(R"({"systemAudio":true})"));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(recorder.set_paused(true));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(recorder.set_paused(false));
  std::this_thread::sleep_for(1500ms);
  recorder.stop(2, take_reply);
  const Json stopped = wait_reply(2);
  EXPECT_EQ(stopped["systemAudio"], true);
  EXPECT_EQ(stopped["incomplete"], false);
  const Json info = probe(output);
  EXPECT_EQ(info["streams"][0]["codec_name"], "aac");
  EXPECT_EQ(info["streams"][0]["sample_rate"], "16000");
  EXPECT_EQ(info["streams"][0]["channels"], 1);
  // Three seconds recorded; the paused second is not in the file.
  const double seconds = std::stod(info["format"]["duration"].get<std::string>());
  EXPECT_NEAR(seconds, 3.0, 0.4);
  EXPECT_NEAR(stopped["durationMs"].get<double>(), 3000.0, 400.0);
  EXPECT_FALSE(fs::exists(root / "rec.microphone.caf"));
  EXPECT_FALSE(fs::exists(root / "rec.system.caf"));
}

TEST_F(PulseDaemon, ALostMicrophoneMakesTheRecordingIncomplete) {
  Recorder recorder(system_recorder_backend());
  const std::string output = (root / "lost.m4a").string();
  recorder.start(1, output, true, take_reply);
  ASSERT_EQ(wait_reply(1)["systemAudio"], true);
  std::this_thread::sleep_for(1s);
  pactl({"unload-module", "module-sine-source"});
  std::this_thread::sleep_for(1s);
  recorder.stop(2, take_reply);
  EXPECT_EQ(wait_reply(2)["incomplete"], true);
}

TEST_F(PulseDaemon, WithoutASinkOnlyTheMicrophoneRecords) {
  pactl({"unload-module", "module-sine"});
  pactl({"unload-module", "module-null-sink"});
  Recorder recorder(system_recorder_backend());
  recorder.start(1, (root / "mic.m4a").string(), true, take_reply);
  EXPECT_EQ(wait_reply(1), Json::parse(R"({"systemAudio":false})"));
  recorder.cancel();
}

TEST_F(PulseDaemon, CancelLeavesNoFile) {
  Recorder recorder(system_recorder_backend());
  recorder.start(1, (root / "gone.m4a").string(), true, take_reply);
  ASSERT_EQ(wait_reply(1)["systemAudio"], true);
  std::this_thread::sleep_for(500ms);
  recorder.cancel();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() != ".pa") left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty());
}

}  // namespace
}  // namespace zarp::recorder
