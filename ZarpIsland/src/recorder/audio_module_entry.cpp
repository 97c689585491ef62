// The audio module's entry (audio_module.h): the backend over PulseAudio,
// libsndfile and FFmpeg, handed out as a heap-held shared pointer.
#include <memory>

#include "recorder/recorder_backend.h"

extern "C" __attribute__((visibility("default"))) void* zarp_audio_recorder_backend() {
  return new std::shared_ptr<zarp::recorder::RecorderBackend>(zarp::recorder::pulse_recorder_backend());
}
