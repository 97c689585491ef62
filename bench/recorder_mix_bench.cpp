// The recorder's mix passes over two generated 16 kHz tracks of 10 and 60
// minutes (two tones, produced on demand as the mix asks for them, so
// nothing but the mix holds samples): time per run, and how far each run
// raises the process's peak resident size. The output counts the samples.
// The format work around it (libsndfile, libswresample, libavcodec) is not
// in this build's measurement.
#include <benchmark/benchmark.h>

#include <cmath>

#include "peak_memory.h"
#include "recorder/track_mix.h"

namespace {

using zarp::recorder::MixInput;
using zarp::recorder::MixOutput;

// One second of a tone, handed out again and again: the copy is all the
// input costs, so the figure is the mix's.
class ToneInput final : public MixInput {
 public:
  ToneInput(int64_t frames, double hertz) : left_(frames), second_(zarp::recorder::kMixRate) {
    for (std::size_t i = 0; i < second_.size(); ++i)
      second_[i] =
          static_cast<float>(0.6 * std::sin(2 * M_PI * hertz * static_cast<double>(i) / zarp::recorder::kMixRate));
  }
  Converted convert(std::span<float> out) override {
    const auto n = static_cast<std::size_t>(std::min<int64_t>(left_, static_cast<int64_t>(out.size())));
    for (std::size_t done = 0; done < n;) {
      const std::size_t take = std::min(n - done, second_.size() - at_);
      std::copy_n(second_.begin() + static_cast<std::ptrdiff_t>(at_), take,
                  out.begin() + static_cast<std::ptrdiff_t>(done));
      done += take;
      at_ = (at_ + take) % second_.size();
    }
    left_ -= static_cast<int64_t>(n);
    return {n, left_ == 0};
  }

 private:
  int64_t left_;
  std::vector<float> second_;
  std::size_t at_ = 0;
};

// Counts into the caller's total (the mix owns and ends the output).
struct CountingOutput final : MixOutput {
  explicit CountingOutput(int64_t* total) : samples(total) {}
  int64_t* samples;
  zarp::Status write(std::span<const float> s) override {
    *samples += static_cast<int64_t>(s.size());
    benchmark::DoNotOptimize(s[s.size() / 2]);
    return zarp::ok();
  }
  zarp::Status finish() override { return zarp::ok(); }
};

void BM_MixTwoTracks(benchmark::State& state) {
  const int64_t frames = state.range(0) * 60 * zarp::recorder::kMixRate;
  long before = 0;
  int64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    before = zarp::bench::reset_peak();
    std::vector<std::unique_ptr<MixInput>> inputs;
    inputs.push_back(std::make_unique<ToneInput>(frames, 440));
    inputs.push_back(std::make_unique<ToneInput>(frames, 880));
    written = 0;
    state.ResumeTiming();
    auto duration = zarp::recorder::mix_tracks(std::move(inputs), [&]() -> zarp::Result<std::unique_ptr<MixOutput>> {
      return std::unique_ptr<MixOutput>(std::make_unique<CountingOutput>(&written));
    });
    if (!duration.ok()) state.SkipWithError("mix failed");
    benchmark::DoNotOptimize(duration);
  }
  if (written != frames) state.SkipWithError("not every frame was mixed");
  state.counters["peak_rise_KiB"] = static_cast<double>(zarp::bench::status_kib("VmHWM") - before);
  state.counters["minutes"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_MixTwoTracks)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
