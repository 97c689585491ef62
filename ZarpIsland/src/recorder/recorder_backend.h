// What the recorder needs of the audio system. On Linux: PulseAudio for the
// microphone (the default source) and the system's sound (the default sink's
// monitor), 16-bit CAF track files, and the mix into AAC; a backend without
// those libraries answers that no microphone is there. Tests give their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recorder/recorder_parts.h"
#include "zarp/base/result.h"

namespace zarp::recorder {

enum class MicrophoneAccess { not_determined, authorized, denied };

class RecorderBackend {
 public:
  virtual ~RecorderBackend() = default;

  virtual MicrophoneAccess microphone_access() = 0;
  // Asks the user; `answer` runs on the main thread, once.
  virtual void request_microphone_access(std::function<void(bool granted)> answer) = 0;

  // A running capture writing `track_path`, or the step's failure text.
  virtual Result<std::unique_ptr<CaptureTrack>> start_microphone(const std::string& track_path,
                                                                 std::shared_ptr<RecordingGate> gate) = 0;
  virtual Result<std::unique_ptr<CaptureTrack>> start_system_audio(const std::string& track_path,
                                                                   std::shared_ptr<RecordingGate> gate) = 0;

  // Mixes the closed track files into `output` (container by its
  // extension): the length in milliseconds. Runs on a worker thread.
  virtual Result<int64_t> mix(const std::vector<std::string>& sources, const std::string& output) = 0;
};

// The backend of this program: the real one, opened from the audio module
// (audio_module.h) with the first recording, where the build has the audio
// libraries; else one whose microphone start fails with "没有可用的麦克风".
std::shared_ptr<RecorderBackend> system_recorder_backend();

// The backend over PulseAudio, libsndfile and FFmpeg: the audio module's, and
// what the tests and benchmarks of the audio system call directly.
std::shared_ptr<RecorderBackend> pulse_recorder_backend();

// No audio system: every start answers "没有可用的麦克风", nothing is written.
std::shared_ptr<RecorderBackend> unavailable_recorder_backend();

}  // namespace zarp::recorder
