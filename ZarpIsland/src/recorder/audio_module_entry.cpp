// The audio module's entry (audio_module.h): the backend over PulseAudio,
// libsndfile and FFmpeg, handed out as a heap-held shared pointer, and the
// sound-file decoder.
#include <memory>

#include "recorder/recorder_backend.h"
#include "sound/sound_file.h"

extern "C" __attribute__((visibility("default"))) void* zarp_audio_recorder_backend() {
  return new std::shared_ptr<zarp::recorder::RecorderBackend>(zarp::recorder::pulse_recorder_backend());
}

// The user's sound files, decoded by FFmpeg (sound/sound_file.h).
extern "C" __attribute__((visibility("default"))) void* zarp_audio_decode_sound(const char* path) {
  auto decoded = zarp::native_island::decodeSoundFileWithFfmpeg(path);
  return decoded ? new zarp::native_island::DecodedSound(std::move(*decoded)) : nullptr;
}
