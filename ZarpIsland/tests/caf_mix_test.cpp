// The mix over real track files: 16-bit CAF written and read back through
// libsndfile and libswresample (durations, clipping, NaN kept out of the
// file, a stereo track folded to mono, empty tracks), into a memory output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "recorder/recorder_texts.h"
#include "recorder/sndfile_track.h"

namespace zarp::recorder {
namespace {

namespace fs = std::filesystem;

struct Collected final : MixOutput {
  std::vector<float>* samples;
  Status write(std::span<const float> s) override {
    samples->insert(samples->end(), s.begin(), s.end());
    return ok();
  }
  Status finish() override { return ok(); }
};

struct CafMix : ::testing::Test {
  fs::path root;
  CafMix() {
    char pattern[] = "/tmp/zarp-caf-mix-XXXXXX";
    root = mkdtemp(pattern);
  }
  ~CafMix() override { fs::remove_all(root); }

  std::string track(const std::string& name, int rate, int channels, const std::vector<float>& frames) {
    const std::string path = (root / name).string();
    auto file = create_caf_track(path, rate, channels).value();
    if (!frames.empty()) {
      EXPECT_TRUE(file->write(frames, static_cast<int64_t>(frames.size()) / channels));
    }
    file->close();
    return path;
  }
  Result<int64_t> mix(const std::vector<std::string>& paths, std::vector<float>& out) {
    std::vector<std::unique_ptr<MixInput>> inputs;
    for (const auto& path : paths)
      if (auto input = open_mix_input(path)) inputs.push_back(std::move(input));
    return mix_tracks(std::move(inputs), [&out]() -> Result<std::unique_ptr<MixOutput>> {
      auto output = std::make_unique<Collected>();
      output->samples = &out;
      return std::unique_ptr<MixOutput>(std::move(output));
    });
  }
};

TEST_F(CafMix, DurationsOfSixteenKilohertzTracks) {
  for (const auto& [frames, duration] :
       std::vector<std::pair<std::size_t, int64_t>>{{16000, 1000}, {24000, 1500}, {15, 0}}) {
    std::vector<float> out;
    auto mixed = mix({track("t" + std::to_string(frames) + ".caf", 16000, 1, std::vector<float>(frames, 0.1f))}, out);
    ASSERT_TRUE(mixed.ok()) << frames;
    EXPECT_EQ(*mixed, duration);
    EXPECT_EQ(out.size(), frames);
  }
}

TEST_F(CafMix, LoudTracksClipAndNanIsSilence) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> out;
  auto mixed = mix(
      {track("a.caf", 16000, 1, {0.8f, -0.8f, nan, 0.25f}), track("b.caf", 16000, 1, {0.8f, -0.8f, 0.0f, 0.25f})}, out);
  ASSERT_TRUE(mixed.ok());
  ASSERT_EQ(out.size(), 4u);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], -1.0f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  EXPECT_NEAR(out[3], 0.5f, 1e-3);
}

TEST_F(CafMix, AStereoTrackIsFoldedToMono) {
  std::vector<float> frames;
  for (int i = 0; i < 48000; ++i) frames.insert(frames.end(), {0.5f, 0.5f});
  std::vector<float> out;
  auto mixed = mix({track("stereo.caf", 48000, 2, frames)}, out);
  ASSERT_TRUE(mixed.ok());
  EXPECT_NEAR(static_cast<double>(*mixed), 1000.0, 2.0);
  EXPECT_NEAR(out[out.size() / 2], 0.5f, 0.02);
}

TEST_F(CafMix, OnlyEmptyTracksAreAnEmptyRecording) {
  std::vector<float> out;
  auto mixed =
      mix({track("e1.caf", 16000, 1, {}), track("e2.caf", 48000, 2, {}), (root / "missing.caf").string()}, out);
  EXPECT_EQ(mixed.error(), texts::kEmptyRecording);
}

}  // namespace
}  // namespace zarp::recorder
