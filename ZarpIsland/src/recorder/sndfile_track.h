// Track files through libsndfile: 16-bit CAF written from float frames, and
// a track read back and converted by libswresample to the mix format.
#pragma once

#include <memory>
#include <string>

#include "recorder/recorder_parts.h"
#include "recorder/track_mix.h"
#include "zarp/base/result.h"

namespace zarp::recorder {

// A new CAF file of 16-bit PCM at `rate` with `channels` interleaved.
Result<std::unique_ptr<TrackFile>> create_caf_track(const std::string& path, int rate, int channels);

// A readable, non-empty track converted to 16 kHz mono float; nothing when
// the file cannot be opened, is empty or cannot be converted.
std::unique_ptr<MixInput> open_mix_input(const std::string& path);

// The mix's output through libavcodec's AAC (32 kbit/s, 16 kHz, mono), in
// the container libavformat picks by the path's extension.
Result<std::unique_ptr<MixOutput>> create_aac_output(const std::string& path);

}  // namespace zarp::recorder
