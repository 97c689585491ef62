// The agents' sound files: a 3-second file decoded by FFmpeg to the cue
// output's 48 kHz mono (what the island does on the main thread before a
// sound plays) against reading the same file's bytes alone. The files are
// made once by the ffmpeg program (44.1 kHz stereo, 880 Hz).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sound/sound_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path& soundFolder() {
  static const fs::path folder = [] {
    char pattern[] = "/tmp/zarp-sound-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    fs::path dir = made ? made : "/tmp";
    for (const char* extension : {"wav", "mp3", "m4a"}) {
      const std::string command =
          "/usr/bin/ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
          "sine=frequency=880:sample_rate=44100:duration=3 -ac 2 " +
          (dir / (std::string("done.") + extension)).string();
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "ffmpeg failed for %s\n", extension);
    }
    // Kept apart from the static, which is gone by the time exit handlers run.
    static const fs::path* removed = new fs::path(dir);
    std::atexit([] { fs::remove_all(*removed); });
    return dir;
  }();
  return folder;
}

void BM_DecodeSoundFile(benchmark::State& state, const char* extension) {
  const fs::path file = soundFolder() / (std::string("done.") + extension);
  for (auto _ : state) {
    auto sound = zarp::native_island::decodeSoundFileWithFfmpeg(file);
    if (!sound) state.SkipWithError("no decode");
    benchmark::DoNotOptimize(sound);
  }
}

void BM_ReadSoundFileBytes(benchmark::State& state, const char* extension) {
  const fs::path file = soundFolder() / (std::string("done.") + extension);
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes);
  }
}

BENCHMARK_CAPTURE(BM_DecodeSoundFile, wav, "wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadSoundFileBytes, wav, "wav")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeSoundFile, mp3, "mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadSoundFileBytes, mp3, "mp3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeSoundFile, m4a, "m4a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadSoundFileBytes, m4a, "m4a")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
