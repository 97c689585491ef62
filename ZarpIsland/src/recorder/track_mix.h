// The mix of a recording's tracks: every source converted to 16 kHz mono
// float, added sample by sample without gain, clipped to [-1, 1] and written
// one second per pass, so memory stays bounded whatever the length. The
// format work (reading, resampling, encoding) is behind MixInput and
// MixOutput; this is the arithmetic and the pass loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::recorder {

inline constexpr int kMixRate = 16000;
inline constexpr std::size_t kMixPassFrames = 16000;  // one second

// One track, read and converted to the mix format on demand.
class MixInput {
 public:
  virtual ~MixInput() = default;
  struct Converted {
    std::size_t frames = 0;
    bool exhausted = false;  // the track has nothing more; `frames` still count
  };
  // Fills `out` (16 kHz mono float) as far as the track goes.
  virtual Converted convert(std::span<float> out) = 0;
};

class MixOutput {
 public:
  virtual ~MixOutput() = default;
  virtual Status write(std::span<const float> samples) = 0;
  virtual Status finish() = 0;
};

// Adds `source` onto `mix` (same length).
void add_samples(std::span<float> mix, std::span<const float> source);
// Clips to [-1, 1]. A sample that is not a number is silence: a NaN that
// became -1 would be a full-scale click in the recording.
void clip_samples(std::span<float> mix);
// Frames at 16 kHz to milliseconds, truncated.
int64_t mix_duration_ms(int64_t frames);

// No input: "录音为空", before any output is made. A mix that produced no
// frame: "录音为空" too. `open_output` runs only when there is something to mix.
Result<int64_t> mix_tracks(std::vector<std::unique_ptr<MixInput>> inputs,
                           const std::function<Result<std::unique_ptr<MixOutput>>()>& open_output);

}  // namespace zarp::recorder
