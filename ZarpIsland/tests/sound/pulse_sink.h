// A private PulseAudio daemon with one null sink "speakers" at 48 kHz for
// the sound suites, and its monitor recorded while a sound plays.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <pulse/error.h>
#include <pulse/simple.h>

#include "pulse_daemon.h"
#include "zarp/base/child_process.h"
#include "zarp/testing/peers.h"

namespace zarp::native_island {

// Gives each test a daemon of its own whose null sink it can play into and listen to. SetUp starts
// the daemon, record captures the sink's monitor on a second thread while the test's callbacks
// play and report the end, and span then finds the audible part. TearDown ends the daemon before
// its directory goes.
struct PulseSink : ::testing::Test {
  std::filesystem::path root;
  std::optional<ChildProcess> daemon;

  void SetUp() override {
    for (const char* program : {"/usr/bin/pulseaudio", "/usr/bin/pactl"})
      ZARP_REQUIRE_PEER(std::filesystem::exists(program)) << program << " (scripts/bootstrap installs it)";
    const std::string info =
        testing_audio::start_private_pulse("/tmp/zarp-cues-XXXXXX",
                                           "load-module module-native-protocol-unix\n"
                                           "load-module module-null-sink sink_name=speakers rate=48000\n"
                                           "set-default-sink speakers\n",
                                           {"Default Sink: speakers"}, root, daemon);
    ASSERT_NE(info.find("Default Sink: speakers"), std::string::npos) << info;
  }
  void TearDown() override {
    // gtest calls this even when SetUp stopped early, so both members may still be unset.
    if (daemon) (void)daemon->kill_and_reap();
    if (!root.empty()) std::filesystem::remove_all(root);
  }

  // Records the sink's monitor (a record stream of this test's own, read
  // from a thread) while `play` runs, until `until` holds.
  std::vector<float> record(const std::function<void()>& play, const std::function<bool()>& until) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = 48000;
    spec.channels = 1;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // 480 mono floats are 1920 bytes, 10 ms at 48 kHz, the same piece the reader takes at a time.
    attr.fragsize = 480 * sizeof(float);
    int error = 0;
    pa_simple* monitor = pa_simple_new(nullptr, "cue test", PA_STREAM_RECORD, "speakers.monitor", "monitor", &spec,
                                       nullptr, &attr, &error);
    EXPECT_NE(monitor, nullptr) << pa_strerror(error);
    if (!monitor) return {};
    std::vector<float> samples;
    std::atomic<bool> done{false};
    // Only this thread touches samples until the join below.
    std::thread reader([&] {
      float piece[480];
      while (!done && pa_simple_read(monitor, piece, sizeof piece, &error) == 0)
        samples.insert(samples.end(), piece, piece + 480);
    });
    // Lets the record stream run before the sound starts, so its opening is not lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    play();
    // Running out of time is not reported here: the caller gets what was recorded and must check
    // its own condition.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && !until())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Catches the tail still on its way through the monitor.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    done = true;
    // The join must precede both freeing the stream and returning samples.
    reader.join();
    pa_simple_free(monitor);
    return samples;
  }
};

// The span of samples louder than `floor`, first to last.
inline std::pair<std::size_t, std::size_t> span(const std::vector<float>& s, float floor) {
  // With nothing above the floor this returns {size, 0}, so callers test first < last. The last
  // index is inclusive: {0, 0.2, -0.3, 0} over 0.05 gives {1, 2}.
  std::size_t first = s.size(), last = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::abs(s[i]) > floor) {
      first = std::min(first, i);
      last = i;
    }
  return {first, last};
}

}  // namespace zarp::native_island
