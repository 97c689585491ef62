// The recorder on a private PulseAudio daemon: a null sink with an 880 Hz
// tone playing into it (the computer's sound) and a 440 Hz sine source (the
// microphone). ffprobe reads the result and ffmpeg decodes it for both
// tones; unloading the source midway makes the recording incomplete, and so
// does a daemon that stops answering, without holding the stop; a cancel
// leaves no file; a server that never answers fails the start in time.
// Recording takes real time, so the test sleeps while
// it records; everything it waits for otherwise is an event, with generous
// deadlines for a loaded machine, and durations are bounded by the measured
// wall clock rather than by fixed figures.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>

#include "pulse_daemon.h"
#include "recorder/audio_module.h"
#include "recorder/recorder.h"
#include "zarp/base/child_process.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"
#include "zarp/testing/peers.h"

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
  replied.wait_for(lock, 120s, [id] { return replies.count(id) > 0; });
  Json reply = replies.count(id) ? replies[id] : Json();
  replies.erase(id);
  return reply;
}

double seconds_since(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The power of one frequency in 16 kHz samples (Goertzel's recurrence).
double tone_power(const std::vector<float>& samples, double frequency) {
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / 16000.0);
  double previous = 0.0, before = 0.0;
  for (float sample : samples) {
    const double current = sample + coefficient * previous - before;
    before = previous;
    previous = current;
  }
  return (previous * previous + before * before - coefficient * previous * before) / samples.size();
}

struct PulseDaemon : ::testing::Test {
  fs::path root;
  std::optional<ChildProcess> daemon;

  void SetUp() override {
    for (const char* program : {"/usr/bin/pulseaudio", "/usr/bin/pactl", "/usr/bin/ffprobe"})
      ZARP_REQUIRE_PEER(fs::exists(program)) << program << " (scripts/bootstrap installs it)";
    const std::string info =
        testing_audio::start_private_pulse("/tmp/zarp-pulse-XXXXXX",
                                           "load-module module-native-protocol-unix\n"
                                           "load-module module-null-sink sink_name=speakers\n"
                                           "load-module module-sine-source source_name=microphone frequency=440\n"
                                           "load-module module-sine sink=speakers frequency=880\n"
                                           "set-default-sink speakers\n"
                                           "set-default-source microphone\n",
                                           {"Default Sink: speakers", "Default Source: microphone"}, root, daemon);
    ASSERT_NE(info.find("Default Source: microphone"), std::string::npos) << info;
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
  // Waits until every track holds some audio beyond its header.
  static bool wait_for_audio(const std::vector<fs::path>& tracks) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto has_audio = [](const fs::path& track) {
      std::error_code error;
      const auto size = fs::file_size(track, error);
      return !error && size > 8192;
    };
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::all_of(tracks.begin(), tracks.end(), has_audio)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // The file decoded to 16 kHz mono float.
  std::vector<float> decode(const fs::path& file) {
    auto child = ChildProcess::start("/usr/bin/ffmpeg", {"-v", "error", "-i", file.string(), "-f", "f32le", "-ac", "1",
                                                         "-ar", "16000", "-"})
                     .value();
    const std::string bytes = child.finish().value().out;
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }
};

TEST(AudioModule, AFolderWithoutItNamesTheFileAndTheLoadersReason) {
  char pattern[] = "/tmp/zarp-no-audio-module-XXXXXX";
  const fs::path empty = mkdtemp(pattern);
  auto opened = open_audio_module(empty);
  fs::remove_all(empty);
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find((empty / "libZarpIslandAudio.so").string()), std::string::npos) << opened.error();
  EXPECT_NE(opened.error().find("No such file"), std::string::npos) << opened.error();
}

TEST_F(PulseDaemon, RecordsBothSourcesIntoSixteenKilohertzMonoAacWithoutThePause) {
  // module-sine-source keeps two seconds ahead of the clock (its fixed
  // latency) and hands them over in bursts, so what arrives during a pause
  // says little about the pause. This microphone runs with the clock: a
  // 440 Hz tone into a second null sink whose monitor, remapped, is a
  // source of its own and no monitor.
  pactl({"load-module", "module-null-sink", "sink_name=voice"});
  pactl({"load-module", "module-sine", "sink=voice", "frequency=440"});
  pactl({"load-module", "module-remap-source", "master=voice.monitor", "source_name=voice_microphone"});
  pactl({"set-default-source", "voice_microphone"});
  // The backend as the island gets it: from the audio module in the
  // library folder.
  auto backend = open_audio_module(checkout::build_path(ZARP_INSTALL_LIBDIR));
  ASSERT_TRUE(backend) << backend.error();
  Recorder recorder(std::move(backend).value());
  const std::string output = (root / "rec.m4a").string();
  recorder.start(1, output, true, take_reply);
  EXPECT_EQ(wait_reply(1), Json::parse(R"({"systemAudio":true})"));
  // A null sink renders ahead in long blocks until a low-latency reader
  // asks for less, so audio starts flowing a while after the streams are
  // ready: the clock starts when both track files grow.
  ASSERT_TRUE(wait_for_audio({root / "rec.microphone.caf", root / "rec.system.caf"}));
  // Two seconds either side of the pause: a pause that drops nothing and a
  // resume that records nothing both land a second or more outside the
  // bounds below.
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(recorder.set_paused(true));
  const auto paused = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(recorder.set_paused(false));
  const double pause = seconds_since(paused);
  std::this_thread::sleep_for(2s);
  recorder.stop(2, take_reply);
  const double wall = seconds_since(started);
  const Json stopped = wait_reply(2);
  ASSERT_TRUE(stopped.contains("path")) << stopped.dump();
  EXPECT_EQ(stopped["systemAudio"], true);
  EXPECT_EQ(stopped["incomplete"], false);

  const Json info = probe(output);
  EXPECT_EQ(info["streams"][0]["codec_name"], "aac");
  EXPECT_EQ(info["streams"][0]["sample_rate"], "16000");
  EXPECT_EQ(info["streams"][0]["channels"], 1);
  // The recorded time, without the paused second: at most the unpaused
  // wall time plus a buffer or two, and not much less (audio still on its
  // way at the stop is lost, more of it on a loaded machine).
  const double seconds = std::stod(info["format"]["duration"].get<std::string>());
  const double unpaused = wall - pause;
  EXPECT_LT(seconds, unpaused + 0.5) << "wall " << wall << " s, paused " << pause << " s";
  EXPECT_GT(seconds, unpaused - 1.5) << "wall " << wall << " s, paused " << pause << " s";
  EXPECT_NEAR(stopped["durationMs"].get<double>() / 1000.0, seconds, 0.1);

  // The microphone's 440 Hz and the computer's 880 Hz are both in the mix,
  // far above a frequency nothing plays.
  const std::vector<float> samples = decode(output);
  ASSERT_GT(samples.size(), 16000u);
  const double quiet = tone_power(samples, 660.0);
  EXPECT_GT(tone_power(samples, 440.0), 100.0 * quiet);
  EXPECT_GT(tone_power(samples, 880.0), 100.0 * quiet);
  EXPECT_FALSE(fs::exists(root / "rec.microphone.caf"));
  EXPECT_FALSE(fs::exists(root / "rec.system.caf"));
}

TEST_F(PulseDaemon, ALostMicrophoneMakesTheRecordingIncomplete) {
  Recorder recorder(pulse_recorder_backend());
  const std::string output = (root / "lost.m4a").string();
  recorder.start(1, output, true, take_reply);
  ASSERT_EQ(wait_reply(1)["systemAudio"], true);
  ASSERT_TRUE(wait_for_audio({root / "lost.microphone.caf", root / "lost.system.caf"}));
  std::this_thread::sleep_for(500ms);
  // What is left is the sink's monitor, which is no microphone.
  pactl({"unload-module", "module-sine-source"});
  recorder.stop(2, take_reply);
  const Json stopped = wait_reply(2);
  EXPECT_EQ(stopped["incomplete"], true) << stopped.dump();
  // What the sine source gave before the loss and the computer's sound are
  // both kept.
  EXPECT_GT(stopped["durationMs"].get<int64_t>(), 0);
  const std::vector<float> samples = decode(output);
  ASSERT_GT(samples.size(), 8000u);
  const double quiet = tone_power(samples, 660.0);
  EXPECT_GT(tone_power(samples, 440.0), 100.0 * quiet);
  EXPECT_GT(tone_power(samples, 880.0), 100.0 * quiet);
}

TEST_F(PulseDaemon, WithoutASinkOnlyTheMicrophoneRecords) {
  pactl({"unload-module", "module-sine"});
  pactl({"unload-module", "module-null-sink"});
  Recorder recorder(pulse_recorder_backend());
  recorder.start(1, (root / "mic.m4a").string(), true, take_reply);
  EXPECT_EQ(wait_reply(1), Json::parse(R"({"systemAudio":false})"));
  recorder.cancel();
}

// A sound server that stops answering mid-recording: the stop, on the main
// thread, waits for it only so long and calls the recording incomplete;
// what the track holds is still mixed.
TEST_F(PulseDaemon, AServerThatStopsAnsweringMakesTheStopIncompleteInTime) {
  Recorder recorder(pulse_recorder_backend());
  const std::string output = (root / "wedged.m4a").string();
  recorder.start(1, output, false, take_reply);
  ASSERT_EQ(wait_reply(1)["systemAudio"], false);
  ASSERT_TRUE(wait_for_audio({root / "wedged.microphone.caf"}));
  ASSERT_EQ(::kill(daemon->pid(), SIGSTOP), 0);
  const auto stopping = std::chrono::steady_clock::now();
  recorder.stop(2, take_reply);
  const double waited = seconds_since(stopping);
  ::kill(daemon->pid(), SIGCONT);
  // Well inside the client library's own 30 s for an answer.
  EXPECT_LT(waited, 15.0);
  const Json stopped = wait_reply(2);
  EXPECT_EQ(stopped["incomplete"], true) << stopped.dump();
  EXPECT_GT(stopped["durationMs"].get<int64_t>(), 0);
}

TEST_F(PulseDaemon, CancelLeavesNoFile) {
  Recorder recorder(pulse_recorder_backend());
  recorder.start(1, (root / "gone.m4a").string(), true, take_reply);
  ASSERT_EQ(wait_reply(1)["systemAudio"], true);
  std::this_thread::sleep_for(500ms);
  recorder.cancel();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() != ".pa") left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty());
}

// A sound server that takes the connection and never answers (a wedged
// daemon): the start, on the main thread, ends within its bound with the
// recorder's failure and leaves no track behind.
TEST(WedgedServer, TheStartEndsInTimeWithNoMicrophone) {
  char pattern[] = "/tmp/zarp-wedged-pulse-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const fs::path socket_path = root / "native";
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(server, 8), 0);
  std::atomic<int> accepted{0};
  std::vector<int> held;
  std::thread acceptor([&] {
    for (;;) {
      const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      held.push_back(client);  // read nothing, answer nothing
      ++accepted;
    }
  });
  ::setenv("PULSE_SERVER", ("unix:" + socket_path.string()).c_str(), 1);
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);

  Recorder recorder(pulse_recorder_backend());
  const auto started = std::chrono::steady_clock::now();
  recorder.start(1, (root / "rec.m4a").string(), true, take_reply);
  const double waited = seconds_since(started);
  EXPECT_EQ(wait_reply(1), Json::parse(R"({"error":"没有可用的麦克风"})"));
  EXPECT_GE(accepted.load(), 1);
  // Well inside the client library's own 30 s for the server's first answer.
  EXPECT_LT(waited, 15.0);
  EXPECT_FALSE(fs::exists(root / "rec.microphone.caf"));

  ::shutdown(server, SHUT_RDWR);
  ::close(server);
  acceptor.join();
  for (int client : held) ::close(client);
  fs::remove_all(root);
}

}  // namespace
}  // namespace zarp::recorder
