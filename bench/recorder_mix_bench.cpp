// The recorder's mix of two tracks of 10 and 60 minutes, time and how far
// each run raises the process's peak resident size:
// - the pass loop alone, over two tones produced on demand, the output only
//   counting samples;
// - the whole mix as the program makes it (two 48 kHz 16-bit CAF tracks read
//   through libsndfile, resampled by libswresample, encoded by libavcodec's
//   AAC into .m4a), against the ffmpeg program doing the same mix from the
//   same files (its peak resident size as time(1) reports it).
// The CAF fixtures are written before the timing and removed after each size.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "peak_memory.h"
#include "recorder/recorder_backend.h"
#include "recorder/sndfile_track.h"
#include "recorder/track_mix.h"
#include "zarp/base/child_process.h"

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

namespace fs = std::filesystem;

constexpr int kTrackRate = 48000;

// Two mono tracks of `minutes` at 48 kHz: the microphone's 440 Hz and the
// computer's 880 Hz, written a second at a time.
struct CafFixture {
  fs::path root;
  std::string microphone, system;
  explicit CafFixture(int64_t minutes) {
    char pattern[] = "/tmp/zarp-mix-bench-XXXXXX";
    root = mkdtemp(pattern);
    microphone = (root / "rec.microphone.caf").string();
    system = (root / "rec.system.caf").string();
    write(microphone, minutes, 440);
    write(system, minutes, 880);
  }
  ~CafFixture() { fs::remove_all(root); }
  static void write(const std::string& path, int64_t minutes, double hertz) {
    auto file = zarp::recorder::create_caf_track(path, kTrackRate, 1).value();
    std::vector<float> second(kTrackRate);
    for (std::size_t i = 0; i < second.size(); ++i)
      second[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * hertz * static_cast<double>(i) / kTrackRate));
    for (int64_t s = 0; s < minutes * 60; ++s) file->write(second, kTrackRate);
    file->close();
  }
};

void BM_MixCafTracksToAac(benchmark::State& state) {
  const CafFixture fixture(state.range(0));
  const std::string output = (fixture.root / "rec.m4a").string();
  auto backend = zarp::recorder::pulse_recorder_backend();
  long before = 0;
  int64_t duration_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(output);
    before = zarp::bench::reset_peak();
    state.ResumeTiming();
    auto mixed = backend->mix({fixture.microphone, fixture.system}, output);
    if (!mixed.ok()) state.SkipWithError("mix failed");
    else duration_ms = *mixed;
  }
  if (duration_ms != state.range(0) * 60 * 1000) state.SkipWithError("the mix is not as long as the tracks");
  state.counters["peak_rise_KiB"] = static_cast<double>(zarp::bench::status_kib("VmHWM") - before);
  state.counters["output_KiB"] = static_cast<double>(fs::file_size(output)) / 1024.0;
}
BENCHMARK(BM_MixCafTracksToAac)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same mix by the ffmpeg program: both tracks to 16 kHz, added without
// gain or normalisation, mono AAC at 32 kbit/s.
void BM_FfmpegProgramMix(benchmark::State& state) {
  const CafFixture fixture(state.range(0));
  const std::string output = (fixture.root / "ffmpeg.m4a").string();
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    // time(1) reports the program's own peak resident size, in KiB.
    auto child = zarp::ChildProcess::start("/usr/bin/time", {"-f",
                                                             "%M",
                                                             "/usr/bin/ffmpeg",
                                                             "-v",
                                                             "error",
                                                             "-y",
                                                             "-i",
                                                             fixture.microphone,
                                                             "-i",
                                                             fixture.system,
                                                             "-filter_complex",
                                                             "amix=inputs=2:normalize=0:duration=longest",
                                                             "-ac",
                                                             "1",
                                                             "-ar",
                                                             "16000",
                                                             "-c:a",
                                                             "aac",
                                                             "-b:a",
                                                             "32k",
                                                             output});
    if (!child.ok()) {
      state.SkipWithError("ffmpeg did not start");
      break;
    }
    auto finished = child->finish();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!finished.ok() || !finished->succeeded()) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    // The last line of its error output is time(1)'s figure.
    const std::string& report = finished->err;
    const std::size_t line = report.find_last_of('\n', report.size() - 2);
    state.counters["peak_KiB"] = std::stod(report.substr(line == std::string::npos ? 0 : line + 1));
  }
}
BENCHMARK(BM_FfmpegProgramMix)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
