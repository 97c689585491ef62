// What dictation needs of a speech recogniser and the microphone. Every
// answer and result is delivered on the main thread; only the input level
// comes from the audio thread. On Linux there is no on-device recogniser for
// the languages the chat offers, so the program's engine has none for any
// locale and every start ends in "unavailable" (README).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zarp::speech {

struct RecognitionEvent {
  std::optional<std::string> text;  // the best transcription so far
  bool final = false;
  bool failed = false;  // the recogniser reported an error
};

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;
  // A recogniser for the locale that runs on this device.
  virtual bool recognizer_for(const std::string& locale) = 0;
  // Whether the program may ask for speech recognition at all.
  virtual bool host_allowed() = 0;
  virtual void request_speech_authorization(std::function<void(bool authorized)> answer) = 0;
  virtual void request_microphone_access(std::function<void(bool granted)> answer) = 0;
  // The recogniser is ready now (checked again when listening begins).
  virtual bool recognizer_ready(const std::string& locale) = 0;
  // Opens the microphone and starts recognising: false when there is no
  // usable input or it cannot start. `level` gets each buffer's samples'
  // level from the audio thread; `result` each recognition event.
  virtual bool start_listening(const std::string& locale, std::function<void(float level)> level,
                               std::function<void(RecognitionEvent)> result) = 0;
  // No more audio: the final result may still come.
  virtual void stop_audio() = 0;
  // Drops the recognition; no event follows.
  virtual void cancel_recognition() = 0;
};

// Runs `work` on the main thread after `delay`; the answer cancels it.
using Schedule = std::function<std::function<void()>(std::chrono::milliseconds delay, std::function<void()> work)>;

// This program's engine on Linux: no recogniser.
std::unique_ptr<SpeechEngine> unavailable_speech_engine();

}  // namespace zarp::speech
