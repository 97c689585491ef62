// Live dictation for the chat input: one dictation at a time, driven by the
// caller's commands and polls, each answered with the status JSON
// {"session","state","text","error","level"}. States: "idle",
// "authorizing", "listening", "finishing", "done", "error". Main thread only,
// except the level, which the audio thread raises.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "speech/speech_engine.h"

namespace zarp::speech {

inline constexpr auto kListeningLimit = std::chrono::seconds(55);
inline constexpr auto kFinishingLimit = std::chrono::seconds(3);

// A buffer's level from 0 to 1: -55 dB of mean power or less reads 0,
// -10 dB or more reads 1.
float speech_level(const float* samples, std::size_t frames);

class ChatSpeech {
 public:
  ChatSpeech(std::unique_ptr<SpeechEngine> engine, Schedule schedule);

  // "start", "stop", "cancel"; any other command only reads. The status,
  // whose level reading resets the level.
  std::string call(const std::string& command, const std::string& session, const std::string& locale);

  // From the audio thread.
  void report_level(float level);

 private:
  void start(const std::string& session, const std::string& locale);
  void stop();
  void begin_listening(const std::string& session, const std::string& locale);
  void on_result(const std::string& session, const RecognitionEvent& event);
  void fail_with(const char* code);
  void teardown();
  void stop_audio();
  void cancel_timeout();
  std::string status();

  std::unique_ptr<SpeechEngine> engine_;
  Schedule schedule_;
  std::string session_;
  std::string state_ = "idle";
  std::string text_;
  std::string error_;
  bool listening_ = false;  // the engine has the microphone and a recognition
  std::function<void()> cancel_timeout_;
  std::mutex level_lock_;
  float peak_ = 0;
};

}  // namespace zarp::speech
