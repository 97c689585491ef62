// The recorder's backend without the audio system: a build without its
// libraries (PulseAudio, libsndfile, FFmpeg; scripts/bootstrap installs
// them) or an audio module that would not open. No microphone can be opened,
// so every start answers "没有可用的麦克风" and nothing is written.
#include <string>

#include "recorder/recorder_backend.h"
#include "recorder/recorder_texts.h"

namespace zarp::recorder {

namespace {

class UnavailableBackend final : public RecorderBackend {
 public:
  MicrophoneAccess microphone_access() override { return MicrophoneAccess::authorized; }
  void request_microphone_access(std::function<void(bool)> answer) override { answer(true); }
  Result<std::unique_ptr<CaptureTrack>> start_microphone(const std::string&, std::shared_ptr<RecordingGate>) override {
    return fail(std::string(texts::kNoMicrophone));
  }
  Result<std::unique_ptr<CaptureTrack>> start_system_audio(const std::string&,
                                                           std::shared_ptr<RecordingGate>) override {
    return fail(std::string(texts::kNoSystemCapture));
  }
  Result<int64_t> mix(const std::vector<std::string>&, const std::string&) override {
    return fail(std::string(texts::kNoMixFormat));
  }
};

}  // namespace

std::shared_ptr<RecorderBackend> unavailable_recorder_backend() { return std::make_shared<UnavailableBackend>(); }

}  // namespace zarp::recorder
