// The cues' synthesis, sample by sample, and the one-at-a-time player over a
// recording stand-in for the sound system.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "sound/island_audio.h"
#include "sound/island_cues.h"
#include "sound/pitch.h"

namespace zarp::native_island {
namespace {

using testing::pitch;
using testing::power;

TEST(NoteFrequency, NamesOctavesAndFallbacks) {
  struct Case {
    const char* note;
    double hertz;
  } cases[] = {{"A4", 440.0},  {"A5", 880.0},  {"C4", 261.6256}, {"C#5", 554.3653}, {"B3", 246.9417},
               {"A6", 1760.0}, {"A7", 3520.0}, {"H4", 440.0},    {"C", 440.0},      {"Db4", 440.0},
               {"Cx", 440.0},  {"", 440.0},    {"F2", 87.30706}};
  for (const Case& c : cases) EXPECT_NEAR(noteFrequency(c.note), c.hertz, 1e-3) << c.note;
}

TEST(ChipVoicing, LengthsAndFirstSamples) {
  struct Case {
    IslandCue cue;
    std::size_t samples;
  } cases[] = {{IslandCue::done, 43200},   {IslandCue::question, 20160}, {IslandCue::approval, 29760},
               {IslandCue::failed, 26400}, {IslandCue::danger, 33600},   {IslandCue::startup, 129600}};
  for (const Case& c : cases) {
    const auto s = pixelCueSamples(c.cue);
    EXPECT_EQ(s.size(), c.samples) << islandCueName(c.cue);
    // Every voice that starts at 0 opens with a zero envelope.
    EXPECT_EQ(s[0], 0.0f) << islandCueName(c.cue);
    for (float v : s) ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << islandCueName(c.cue);
  }
}

TEST(ChipVoicing, QuestionSecondSampleByHand) {
  // Sample 1 of the question: A4's pulse (phase 440/48000 < ½, so +1) and
  // D3's triangle (phase 146.83/48000, t ≈ 0.98777, stepped to 7/7.5), both
  // at the attack's 1/192 (0.004 s × 48 kHz).
  const auto s = pixelCueSamples(IslandCue::question);
  const double expected = static_cast<float>(0.16 * 1.0 / 192) + static_cast<float>(0.22 * (7.0 / 7.5) / 192);
  EXPECT_NEAR(s[1], expected, 1e-7);
  // Past the attack, before anything else starts: the triangle's levels are
  // 4-bit steps, so the D3 voice alone (from 0.08 s, after A4's end) sits on
  // multiples of 1/7.5 times its envelope, never between.
  const auto d3 = [&](std::size_t i) {
    const double env = 0.5 + 0.5 * std::exp(-(i / 48000.0 - 0.004) / 0.25);
    return s[i] / (0.22 * env) * 7.5;
  };
  for (std::size_t i = 4000; i < 5700; i += 37) EXPECT_NEAR(d3(i), std::round(d3(i)), 1e-4) << i;
}

TEST(ChipVoicing, FailedGlidesDownAnOctave) {
  const auto s = pixelCueSamples(IslandCue::failed);
  // C4's voices at the start; late in their 0.42 s (i / n ≈ 0.87) they
  // sound near 261.63 × 2^-0.87 ≈ 143 Hz, far more than at the start pitch.
  EXPECT_NEAR(pitch(s, 48000, 0, 2400), 261.63, 15);
  const std::vector<float> late(s.begin() + 16500, s.begin() + 18500);
  EXPECT_GT(power(late, 48000, 143), 20 * power(late, 48000, 261.63));
}

TEST(VibeVoicing, SharedSoundsAndBounds) {
  EXPECT_EQ(vibeCueSamples(IslandCue::failed), vibeCueSamples(IslandCue::danger));
  EXPECT_EQ(vibeCueSamples(IslandCue::startup), pixelCueSamples(IslandCue::startup));
  EXPECT_EQ(vibeCueSamples(IslandCue::done).size(), 52800u);
  for (IslandCue cue : kAllIslandCues)
    for (float v : vibeCueSamples(cue)) ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << islandCueName(cue);
  // The done cue's first square alone: 659.25 Hz at 0.2 × 1.5 between its
  // attack (240 samples) and its release.
  const auto done = vibeCueSamples(IslandCue::done);
  EXPECT_NEAR(pitch(done, 48000, 300, 2300), 659.25, 5);
  EXPECT_FLOAT_EQ(done[300], 0.3f);
  // The question's glide rises a major third: 523.25 Hz to about 659 Hz.
  const auto question = vibeCueSamples(IslandCue::question);
  EXPECT_NEAR(pitch(question, 48000, 400, 2000), 540, 25);
}

TEST(Tone, SquareStepsUpAFifthAndTheFloorGain) {
  const auto square = toneSamples(true, 880, 100);
  ASSERT_EQ(square.size(), 9702u);
  EXPECT_NEAR(pitch(square, 44100, 0, 3000), 880, 10);
  EXPECT_NEAR(pitch(square, 44100, 3200, 8000), 1320, 15);
  EXPECT_NEAR(std::abs(square[0]), 0.06, 1e-4);
  const auto sine = toneSamples(false, 660, 100);
  EXPECT_NEAR(pitch(sine, 44100, 0, 8000), 660, 5);
  // Volume 0: the tone still sounds at the floor gain of 0.0001.
  const auto quiet = toneSamples(false, 660, 0);
  float loudest = 0;
  for (float v : quiet) loudest = std::max(loudest, std::abs(v));
  EXPECT_GT(loudest, 0.9e-4f);
  EXPECT_LE(loudest, 1.0e-4f);
}

// The sound system as the player sees it: what was started and stopped,
// with the finish of each sound to be fired by the test.
struct Recording : CueOutput {
  struct Sound {
    Engine engine;
    std::vector<float> samples;
    int rate;
    std::function<void()> finished;
  };
  std::vector<Sound>* sounds;
  std::vector<Engine>* stopped;
  bool refuse = false;
  Engine next = 0;
  std::optional<Engine> start(std::vector<float> samples, int rate, std::function<void()> finished) override {
    if (refuse) return std::nullopt;
    sounds->push_back({++next, std::move(samples), rate, std::move(finished)});
    return next;
  }
  void stop(Engine engine) override { stopped->push_back(engine); }
};

struct PlayerTest : ::testing::Test {
  std::vector<Recording::Sound> sounds;
  std::vector<CueOutput::Engine> stopped;
  std::deque<std::function<void()>> mainQueue;
  Recording* output = nullptr;
  std::unique_ptr<IslandAudio> audio;
  void SetUp() override {
    auto recording = std::make_unique<Recording>();
    recording->sounds = &sounds;
    recording->stopped = &stopped;
    output = recording.get();
    audio = std::make_unique<IslandAudio>(std::move(recording),
                                          [this](std::function<void()> work) { mainQueue.push_back(work); });
  }
  void runMain() {
    while (!mainQueue.empty()) {
      auto work = mainQueue.front();
      mainQueue.pop_front();
      work();
    }
  }
};

TEST_F(PlayerTest, ANewerCueOwnsTheEngine) {
  audio->play(IslandCue::done, false, 100);
  audio->play(IslandCue::question, true, 100);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(stopped, (std::vector<CueOutput::Engine>{1}));
  // The first cue's late completion does not stop the second.
  sounds[0].finished();
  runMain();
  EXPECT_EQ(audio->engine(), CueOutput::Engine{2});
  EXPECT_EQ(stopped.size(), 1u);
  sounds[1].finished();
  runMain();
  EXPECT_FALSE(audio->engine());
  EXPECT_EQ(stopped, (std::vector<CueOutput::Engine>{1, 2}));
}

TEST_F(PlayerTest, GainVolumeAndRates) {
  audio->play(IslandCue::approval, false, 50);
  const auto chip = pixelCueSamples(IslandCue::approval);
  ASSERT_EQ(sounds.back().samples.size(), chip.size());
  EXPECT_EQ(sounds.back().rate, 48000);
  for (std::size_t i = 0; i < chip.size(); i += 101) ASSERT_FLOAT_EQ(sounds.back().samples[i], chip[i] * 0.25f);
  audio->play(IslandCue::approval, true, 0);
  for (float v : sounds.back().samples) ASSERT_EQ(v, 0.0f);
  audio->playTone(false, 784, 60);
  EXPECT_EQ(sounds.back().rate, 44100);
  EXPECT_EQ(sounds.back().samples, toneSamples(false, 784, 60));
  audio->playStartup(100);
  EXPECT_EQ(sounds.back().samples.size(), 129600u);
}

TEST_F(PlayerTest, AFailedStartLeavesTheStoppedEngineRecorded) {
  audio->play(IslandCue::done, false, 100);
  output->refuse = true;
  audio->play(IslandCue::failed, false, 100);
  EXPECT_EQ(stopped, (std::vector<CueOutput::Engine>{1}));
  EXPECT_EQ(audio->engine(), CueOutput::Engine{1});
  // Its completion, should it still come, returns the player to idle.
  sounds[0].finished();
  runMain();
  EXPECT_FALSE(audio->engine());
}

TEST_F(PlayerTest, ACompletionAfterThePlayerIsGoneDoesNothing) {
  audio->play(IslandCue::done, false, 100);
  auto finished = sounds[0].finished;
  audio.reset();
  finished();
  runMain();  // no crash, nothing more stopped than the destructor's stop
  EXPECT_EQ(stopped, (std::vector<CueOutput::Engine>{1}));
}

}  // namespace
}  // namespace zarp::native_island
