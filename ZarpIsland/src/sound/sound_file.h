// The user's own sound files, decoded to what the cue output plays: one
// channel of floats at 48 kHz. Decoding is FFmpeg's, which lives in the
// audio module (recorder/audio_module.h) so that the island does not map
// its libraries at every start; the module is opened with the first file.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace zarp::native_island {

inline constexpr int kSoundFileRate = 48000;

struct DecodedSound {
  std::vector<float> samples;  // mono, kSoundFileRate
};

// None for a missing, unreadable or undecodable file (or no audio module).
std::optional<DecodedSound> decodeSoundFile(const std::filesystem::path& file);

// The module's side: FFmpeg's demuxers and decoders, every channel mixed
// down and resampled by libswresample.
std::optional<DecodedSound> decodeSoundFileWithFfmpeg(const std::filesystem::path& file);

// The module's entry: a new DecodedSound on the heap (the caller owns it),
// or null.
inline constexpr const char* kDecodeSoundEntry = "zarp_audio_decode_sound";

}  // namespace zarp::native_island
