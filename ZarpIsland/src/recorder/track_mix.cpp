/*
 * Sums the tracks pass by pass, clips the sum and hands it to the output, then returns the length
 * in milliseconds. Each pass is as long as the longest contribution, so a track that ends early
 * counts as silence from there on.
 */
#include "recorder/track_mix.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "recorder/recorder_texts.h"

namespace zarp::recorder {

void add_samples(std::span<float> mix, std::span<const float> source) {
  const std::size_t n = std::min(mix.size(), source.size());
  for (std::size_t i = 0; i < n; ++i) mix[i] += source[i];
}

void clip_samples(std::span<float> mix) {
  for (float& sample : mix) {
    if (std::isnan(sample)) sample = 0.0f;
    else sample = std::clamp(sample, -1.0f, 1.0f);
  }
}

// 24000 frames give 1500 ms; 8001 give 500.0625, returned as 500.
int64_t mix_duration_ms(int64_t frames) {
  return static_cast<int64_t>(static_cast<double>(frames) / kMixRate * 1000.0);
}

Result<int64_t> mix_tracks(std::vector<std::unique_ptr<MixInput>> inputs,
                           const std::function<Result<std::unique_ptr<MixOutput>>()>& open_output) {
  if (inputs.empty()) return fail(std::string(texts::kEmptyRecording));
  std::vector<float> mix(kMixPassFrames);
  std::vector<float> converted(kMixPassFrames);
  std::vector<bool> exhausted(inputs.size(), false);
  std::unique_ptr<MixOutput> output = ZARP_TRY(open_output());
  int64_t total = 0;
  for (;;) {
    std::fill(mix.begin(), mix.end(), 0.0f);
    std::size_t pass = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (exhausted[i]) continue;
      const MixInput::Converted got = inputs[i]->convert(converted);
      if (got.exhausted) exhausted[i] = true;
      // Only the first k values are fresh; the rest of `converted` may be left from another track
      // or pass.
      const std::size_t k = std::min(got.frames, converted.size());
      if (k == 0) continue;
      add_samples(std::span(mix).first(k), std::span<const float>(converted).first(k));
      pass = std::max(pass, k);
    }
    // Tracks of 1 s and 2.5 s make passes of 16000, 16000 and 8000 frames, then an empty one ends
    // the loop: 40000 frames, 2500 ms.
    if (pass == 0) break;
    const std::span<float> frames = std::span(mix).first(pass);
    clip_samples(frames);
    ZARP_TRY_STATUS(output->write(frames));
    total += static_cast<int64_t>(pass);
  }
  if (total == 0) return fail(std::string(texts::kEmptyRecording));
  ZARP_TRY_STATUS(output->finish());
  return mix_duration_ms(total);
}

}  // namespace zarp::recorder
