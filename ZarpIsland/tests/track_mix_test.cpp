// The mix's pass loop and arithmetic over in-memory tracks already in the mix
// format: durations, clipping, NaN, tracks of different lengths, empty ones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recorder/recorder_texts.h"
#include "recorder/track_mix.h"

namespace zarp::recorder {
namespace {

// A track that hands out its samples in chunks no larger than `chunk`.
class MemoryInput final : public MixInput {
 public:
  // A chunk must be above zero: with zero the loop in convert() would copy nothing and never end.
  explicit MemoryInput(std::vector<float> samples, std::size_t chunk = 8192)
      : samples_(std::move(samples)), chunk_(chunk) {}
  // Fills `out` over as many chunks as it takes, and stops short only when the track ends. With
  // 40000 samples, chunks of 4096 and room for 16000, a call copies 4096 three times and then
  // 3712. The third call returns 8000 samples with the end flag already set, and an empty track
  // gives zero samples and the flag at once.
  Converted convert(std::span<float> out) override {
    std::size_t n = 0;
    while (n < out.size() && next_ < samples_.size()) {
      const std::size_t take = std::min({chunk_, out.size() - n, samples_.size() - next_});
      std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(next_), take,
                  out.begin() + static_cast<std::ptrdiff_t>(n));
      n += take;
      next_ += take;
    }
    return {n, next_ >= samples_.size()};
  }

 private:
  std::vector<float> samples_;
  std::size_t chunk_;
  std::size_t next_ = 0;
};

// Holds pointers to the caller's storage because mix_tracks takes ownership of the output; what
// was written has to be readable after the output is gone. Both pointers must be set before the
// first write.
struct MemoryOutput final : MixOutput {
  std::vector<float>* samples;
  bool* finished;
  Status write(std::span<const float> s) override {
    samples->insert(samples->end(), s.begin(), s.end());
    return ok();
  }
  Status finish() override {
    *finished = true;
    return ok();
  }
};

struct Mixed {
  // Starts as a failure until the result of mix_tracks replaces it.
  Result<int64_t> duration = fail("");
  std::vector<float> samples;
  bool opened = false;
  bool finished = false;
};

Mixed mix(std::vector<std::vector<float>> tracks) {
  Mixed out;
  std::vector<std::unique_ptr<MixInput>> inputs;
  for (auto& track : tracks) inputs.push_back(std::make_unique<MemoryInput>(std::move(track)));
  // The output is made inside the callback, so `opened` tells whether the mix ever asked for one.
  // The captured references point into `out`, which lives through the call.
  out.duration = mix_tracks(std::move(inputs), [&]() -> Result<std::unique_ptr<MixOutput>> {
    out.opened = true;
    auto output = std::make_unique<MemoryOutput>();
    output->samples = &out.samples;
    output->finished = &out.finished;
    return std::unique_ptr<MixOutput>(std::move(output));
  });
  return out;
}

TEST(TrackMix, DurationFollowsTheLongestTrack) {
  struct Case {
    std::vector<std::size_t> lengths;
    int64_t duration_ms;
  };
  // At 16000 samples a second, 16 samples make a millisecond and the rest is dropped: 15 samples
  // give 0 ms and 16001 give 1000. The longest track decides in whichever order the tracks come,
  // so 8000 and 40000 give 2500 both ways.
  for (const Case& c : std::vector<Case>{{{16000}, 1000},
                                         {{24000}, 1500},
                                         {{15}, 0},
                                         {{8000, 40000}, 2500},
                                         {{40000, 8000}, 2500},
                                         {{0, 16001}, 1000}}) {
    std::vector<std::vector<float>> tracks;
    for (std::size_t length : c.lengths) tracks.emplace_back(length, 0.1f);
    Mixed m = mix(std::move(tracks));
    ASSERT_TRUE(m.duration.ok()) << c.lengths.size();
    EXPECT_EQ(*m.duration, c.duration_ms);
    EXPECT_TRUE(m.finished);
  }
}

TEST(TrackMix, AddsWithoutGainAndClips) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The sums are plain additions held to the range -1 to 1: 0.25 + 0.25 stays 0.5, while 0.8 + 0.8
  // = 1.6 becomes 1. Where one track has a NaN the whole sum is zero, even though the other track
  // holds 0.2 or 0.5 there.
  Mixed m = mix({{0.25f, 0.8f, -0.8f, nan, 0.5f, 0.3f}, {0.25f, 0.8f, -0.8f, 0.2f, nan}});
  ASSERT_TRUE(m.duration.ok());
  ASSERT_EQ(m.samples.size(), 6u);
  EXPECT_FLOAT_EQ(m.samples[0], 0.5f);
  EXPECT_FLOAT_EQ(m.samples[1], 1.0f);
  EXPECT_FLOAT_EQ(m.samples[2], -1.0f);
  // A NaN in either track is silence, not a full-scale click.
  EXPECT_FLOAT_EQ(m.samples[3], 0.0f);
  EXPECT_FLOAT_EQ(m.samples[4], 0.0f);
  // The shorter track has ended; the longer one goes on alone.
  EXPECT_FLOAT_EQ(m.samples[5], 0.3f);
}

TEST(TrackMix, NothingToMixIsAnEmptyRecording) {
  Mixed none = mix({});
  EXPECT_EQ(none.duration.error(), texts::kEmptyRecording);
  EXPECT_FALSE(none.opened);  // no output is made for nothing
  // Tracks that exist but hold no samples end in the same error as no tracks at all, and the
  // output is never finished.
  Mixed empty = mix({{}, {}});
  EXPECT_EQ(empty.duration.error(), texts::kEmptyRecording);
  EXPECT_FALSE(empty.finished);
}

TEST(TrackMix, WritesOneSecondPerPass) {
  struct CountingOutput final : MixOutput {
    std::vector<std::size_t>* writes;
    Status write(std::span<const float> s) override {
      writes->push_back(s.size());
      return ok();
    }
    Status finish() override { return ok(); }
  };
  std::vector<std::size_t> writes;
  std::vector<std::unique_ptr<MixInput>> inputs;
  // The input's chunk of 4096 does not divide 16000, so the write sizes show that a pass is filled
  // up whatever chunks the track comes in. The last pass writes just the 8000 samples left, and no
  // empty write follows.
  inputs.push_back(std::make_unique<MemoryInput>(std::vector<float>(40000, 0.1f), 4096));
  auto duration = mix_tracks(std::move(inputs), [&]() -> Result<std::unique_ptr<MixOutput>> {
    auto output = std::make_unique<CountingOutput>();
    output->writes = &writes;
    return std::unique_ptr<MixOutput>(std::move(output));
  });
  ASSERT_TRUE(duration.ok());
  EXPECT_EQ(writes, (std::vector<std::size_t>{16000, 16000, 8000}));
}

// Since finish() would succeed here, the error can come only from write(), and its text must reach
// the caller unchanged.
TEST(TrackMix, AWriteFailureEndsTheMix) {
  struct FailingOutput final : MixOutput {
    Status write(std::span<const float>) override { return fail("disk full"); }
    Status finish() override { return ok(); }
  };
  std::vector<std::unique_ptr<MixInput>> inputs;
  inputs.push_back(std::make_unique<MemoryInput>(std::vector<float>(100, 0.1f)));
  auto duration = mix_tracks(std::move(inputs), []() -> Result<std::unique_ptr<MixOutput>> {
    return std::unique_ptr<MixOutput>(std::make_unique<FailingOutput>());
  });
  EXPECT_EQ(duration.error(), "disk full");
}

}  // namespace
}  // namespace zarp::recorder
