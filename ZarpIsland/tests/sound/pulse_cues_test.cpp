// The cues through PulseAudio: a private daemon with a null sink, its
// monitor recorded while a tone plays; the recording holds the
// tone's length and pitch. A second sound stops the first at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <pulse/error.h>
#include <pulse/simple.h>

#include "sound/pitch.h"
#include "sound/pulse_cue_output.h"
#include "sound/pulse_sink.h"
#include "zarp/base/child_process.h"
#include "zarp/testing/peers.h"

namespace zarp::native_island {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(PulseSink, ACueSoundsForItsLengthAtItsPitch) {
  auto output = makePulseCueOutput();
  // 0.5 s of 660 Hz at a steady 0.5, as a cue would be at 48 kHz.
  std::vector<float> tone(24000);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 660 * i / 48000.0));
  std::atomic<bool> finished{false};
  const auto recorded = record([&] { ASSERT_TRUE(output->start(tone, 48000, [&] { finished = true; })); },
                               [&] { return finished.load(); });
  EXPECT_TRUE(finished);
  const auto [first, last] = span(recorded, 0.05f);
  ASSERT_LT(first, last) << recorded.size();
  // Its length: the idle null sink wakes with the stream, and its monitor
  // misses the first 20 ms or so.
  EXPECT_NEAR(static_cast<double>(last - first) / 48000.0, 0.5, 0.04);
  EXPECT_NEAR(testing::pitch(recorded, 48000, first, last), 660, 3);
}

TEST_F(PulseSink, AStoppedSoundNeverFinishesAndTheNextOnePlays) {
  auto output = makePulseCueOutput();
  auto sine = [](std::size_t n, double hertz) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * hertz * i / 48000.0));
    return s;
  };
  std::atomic<bool> firstFinished{false}, secondFinished{false};
  const auto recorded = record(
      [&] {
        auto first = output->start(sine(96000, 440), 48000, [&] { firstFinished = true; });
        ASSERT_TRUE(first);
        output->stop(*first);
        ASSERT_TRUE(output->start(sine(14400, 880), 48000, [&] { secondFinished = true; }));
      },
      [&] { return secondFinished.load(); });
  EXPECT_TRUE(secondFinished);
  EXPECT_FALSE(firstFinished);
  const auto [first, last] = span(recorded, 0.05f);
  ASSERT_LT(first, last);
  // The second sound's 0.3 s at its pitch, none of the first one's 2 s.
  EXPECT_LT(static_cast<double>(last - first) / 48000.0, 0.4);
  EXPECT_NEAR(testing::pitch(recorded, 48000, first, last), 880, 5);
}

// A server that stops answering (SIGSTOP) while a sound plays: stopping
// it, starting and stopping another, and the output's end all return, for
// the GUI thread calls them; nothing reports a finish.
TEST_F(PulseSink, AStalledServerHoldsNoCaller) {
  auto output = makePulseCueOutput();
  std::atomic<int> finishes{0};
  auto first = output->start(std::vector<float>(96000, 0.2f), 48000, [&] { ++finishes; });
  ASSERT_TRUE(first);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::kill(daemon->pid(), SIGSTOP), 0);
  output->stop(*first);
  auto second = output->start(std::vector<float>(4800, 0.2f), 48000, [&] { ++finishes; });
  ASSERT_TRUE(second);
  std::this_thread::sleep_for(200ms);
  output->stop(*second);
  output.reset();
  EXPECT_EQ(finishes, 0);
  ASSERT_EQ(::kill(daemon->pid(), SIGCONT), 0);
}

TEST(PulseNoServer, ASoundWithoutAServerIsSilentAndSpawnsNone) {
  ::setenv("PULSE_SERVER", "unix:/nonexistent/zarp-no-pulse", 1);
  auto output = makePulseCueOutput();
  std::atomic<bool> finished{false};
  auto engine = output->start(std::vector<float>(4800, 0.1f), 48000, [&] { finished = true; });
  ASSERT_TRUE(engine);
  std::this_thread::sleep_for(300ms);
  output->stop(*engine);
  EXPECT_FALSE(finished);
}

}  // namespace
}  // namespace zarp::native_island
