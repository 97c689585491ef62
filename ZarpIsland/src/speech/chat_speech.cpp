/*
 * Runs one dictation as a state machine: a start checks the recogniser, waits for two permission
 * answers, then has the engine listen, and recognition events replace the text until a final one,
 * an error or a time limit ends it. Permission answers and events carry the session they were made
 * for and are dropped once the session or state has moved on. The endings share teardown(), which
 * stops the timer, the audio and the recognition. The level alone is shared with the audio thread,
 * under its own lock.
 */
#include "speech/chat_speech.h"

#include <algorithm>
#include <cmath>

#include "zarp/base/json.h"

namespace zarp::speech {

namespace {

bool running(const std::string& state) {
  return state == "authorizing" || state == "listening" || state == "finishing";
}

}  // namespace

float speech_level(const float* samples, std::size_t frames) {
  if (samples == nullptr || frames == 0) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < frames; ++i) squares += static_cast<double>(samples[i]) * samples[i];
  // The floor keeps log10 away from zero: silence becomes -100 dB and clamps to 0. A mean power of
  // 0.001 is -30 dB, so (-30 + 55) / 45 gives about 0.56.
  const double mean = std::max(squares / static_cast<double>(frames), 1e-10);
  return static_cast<float>(std::clamp((10 * std::log10(mean) + 55) / 45, 0.0, 1.0));
}

ChatSpeech::ChatSpeech(std::unique_ptr<SpeechEngine> engine, Schedule schedule)
    : engine_(std::move(engine)), schedule_(std::move(schedule)) {}

std::string ChatSpeech::call(const std::string& command, const std::string& session, const std::string& locale) {
  if (command == "start") {
    start(session, locale);
  } else if (command == "stop") {
    if (session == session_) stop();
  } else if (command == "cancel") {
    if (session == session_) {
      state_ = "idle";
      teardown();
      text_.clear();
      error_.clear();
    }
  }
  return status();
}

void ChatSpeech::report_level(float level) {
  if (std::isnan(level)) return;
  std::lock_guard lock(level_lock_);
  peak_ = std::max(peak_, level);
}

std::string ChatSpeech::status() {
  float level = 0;
  {
    // Takes the loudest buffer since the last poll, so a short peak between two polls still shows.
    std::lock_guard lock(level_lock_);
    level = peak_;
    peak_ = 0;
  }
  return Json{{"session", session_},
              {"state", state_},
              {"text", text_},
              {"error", error_},
              {"level", static_cast<double>(level)}}
      .dump();
}

void ChatSpeech::fail_with(const char* code) {
  state_ = "error";
  error_ = code;
  teardown();
}

void ChatSpeech::start(const std::string& session, const std::string& locale) {
  // A start during a running dictation changes nothing, even for another session; the status then
  // still names the old one.
  if (running(state_)) return;
  teardown();
  session_ = session;
  text_.clear();
  error_.clear();
  state_ = "authorizing";
  if (!engine_->recognizer_for(locale)) return fail_with("unavailable");
  if (!engine_->host_allowed()) return fail_with("host_permission");
  engine_->request_speech_authorization([this, session, locale](bool authorized) {
    if (session_ != session || state_ != "authorizing") return;
    if (!authorized) return fail_with("speech_permission");
    engine_->request_microphone_access([this, session, locale](bool granted) {
      if (session_ != session || state_ != "authorizing") return;
      if (!granted) return fail_with("microphone_permission");
      begin_listening(session, locale);
    });
  });
}

void ChatSpeech::begin_listening(const std::string& session, const std::string& locale) {
  if (!engine_->recognizer_ready(locale)) return fail_with("unavailable");
  state_ = "listening";
  // Set before the call, so that a failed start also drops the recognition in teardown(). The
  // state is set first too, since on_result() ignores events outside "listening" and "finishing".
  listening_ = true;
  const bool started = engine_->start_listening(
      locale, [this](float level) { report_level(level); },
      [this, session](RecognitionEvent event) { on_result(session, event); });
  if (!started) return fail_with("microphone_unavailable");
  cancel_timeout_ = schedule_(kListeningLimit, [this, session] {
    // The timer has fired, so its canceller is dropped before stop() could call it.
    cancel_timeout_ = nullptr;
    if (session_ == session) stop();
  });
}

void ChatSpeech::on_result(const std::string& session, const RecognitionEvent& event) {
  if (session_ != session || (state_ != "listening" && state_ != "finishing")) return;
  // Text wins over a failure reported in the same event.
  if (event.text) {
    text_ = *event.text;
    if (event.final) {
      state_ = "done";
      teardown();
    }
    return;
  }
  if (event.failed) fail_with("recognition_failed");
}

// While listening, only the audio ends here: the recognition stays open for a final result until
// kFinishingLimit, after which the text so far stands. While authorizing it is done at once, and
// the later permission answers find another state and do nothing.
void ChatSpeech::stop() {
  if (state_ == "listening") {
    state_ = "finishing";
    stop_audio();
    cancel_timeout();
    cancel_timeout_ = schedule_(kFinishingLimit, [this] {
      cancel_timeout_ = nullptr;
      if (state_ != "finishing") return;
      state_ = "done";
      teardown();
    });
  } else if (state_ == "authorizing") {
    state_ = "done";
    teardown();
  }
}

void ChatSpeech::cancel_timeout() {
  // The member is emptied before the call, so a canceller runs at most once.
  if (cancel_timeout_) std::exchange(cancel_timeout_, nullptr)();
}

void ChatSpeech::stop_audio() { engine_->stop_audio(); }

void ChatSpeech::teardown() {
  cancel_timeout();
  stop_audio();
  if (listening_) engine_->cancel_recognition();
  listening_ = false;
}

namespace {

// Its first "no", from recognizer_for(), already ends a start as "unavailable", before a
// permission is asked for.
class UnavailableEngine final : public SpeechEngine {
 public:
  bool recognizer_for(const std::string&) override { return false; }
  bool host_allowed() override { return true; }
  void request_speech_authorization(std::function<void(bool)> answer) override { answer(false); }
  void request_microphone_access(std::function<void(bool)> answer) override { answer(false); }
  bool recognizer_ready(const std::string&) override { return false; }
  bool start_listening(const std::string&, std::function<void(float)>, std::function<void(RecognitionEvent)>) override {
    return false;
  }
  void stop_audio() override {}
  void cancel_recognition() override {}
};

}  // namespace

std::unique_ptr<SpeechEngine> unavailable_speech_engine() { return std::make_unique<UnavailableEngine>(); }

}  // namespace zarp::speech
