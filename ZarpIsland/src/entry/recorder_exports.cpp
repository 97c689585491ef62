// The recorder's and dictation's C entry points, on the main thread.
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "recorder/recorder.h"
#include "speech/chat_speech.h"
#include "zarp/island/zarp_island.h"

namespace {

// A main-thread timer the answer can call off.
std::function<void()> after(std::chrono::milliseconds delay, std::function<void()> work) {
  // A single-shot timer gives no handle to stop it, so the timer and the returned function share
  // this flag. Calling off clears it; the timer still fires, finds false and skips the work.
  // Calling off late or twice does no harm.
  auto live = std::make_shared<bool>(true);
  QTimer::singleShot(delay, [live, work = std::move(work)] {
    if (*live) work();
  });
  return [live] { *live = false; };
}

zarp::speech::ChatSpeech& dictation() {
  // Made at the first call and kept for the run, so successive commands reach the same object; it
  // schedules its delays through after().
  static zarp::speech::ChatSpeech speech(zarp::speech::unavailable_speech_engine(), after);
  return speech;
}

}  // namespace

extern "C" {

void zarp_recorder_start(uint64_t request_id, const char* output_path, bool system_audio, ZarpRecorderReply reply) {
  // Without a reply function the request is dropped before the recorder is touched.
  if (reply == nullptr) return;
  zarp::recorder::process_recorder().start(request_id, output_path == nullptr ? std::string() : output_path,
                                           system_audio, reply);
}

bool zarp_recorder_set_paused(bool paused) { return zarp::recorder::process_recorder().set_paused(paused); }

void zarp_recorder_stop(uint64_t request_id, ZarpRecorderReply reply) {
  if (reply == nullptr) return;
  zarp::recorder::process_recorder().stop(request_id, reply);
}

void zarp_recorder_cancel(void) { zarp::recorder::process_recorder().cancel(); }

char* zarp_chat_speech(const char* command, const char* session, const char* locale) {
  auto text = [](const char* value) { return std::string(value == nullptr ? "" : value); };
  const std::string status = dictation().call(text(command), text(session), text(locale));
  // The extra byte carries the terminating zero. The caller owns the copy and gives it back
  // through zarp_chat_speech_free, since malloc pairs with free; null means no memory.
  char* copy = static_cast<char*>(std::malloc(status.size() + 1));
  if (copy != nullptr) std::memcpy(copy, status.c_str(), status.size() + 1);
  return copy;
}

void zarp_chat_speech_free(char* text) { std::free(text); }

}  // extern "C"
