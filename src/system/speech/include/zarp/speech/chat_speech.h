// `chat_speech`: one dictation request ("start", "status", "stop",
// "cancel"), checked here and answered by the native dictation on the main
// thread with its status, passed on as it came. The core keeps no state.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::speech {

namespace errors {
inline constexpr std::string_view kInvalidRequest = "Invalid speech request";
inline constexpr std::string_view kInvalidAction = "Invalid action";
inline constexpr std::string_view kInvalidSession = "Invalid session";
inline constexpr std::string_view kInvalidLocale = "Invalid locale";
inline constexpr std::string_view kNoResponse = "Speech response unavailable";
}  // namespace errors

inline constexpr std::size_t kMaxSessionBytes = 128;
inline constexpr std::size_t kMaxLocaleBytes = 64;

struct SpeechRequest {
  std::string action;
  std::string session;
  std::string locale;
};

// The four actions, the byte limits, then no NUL in any text (in that order).
Status check_speech_request(const SpeechRequest& request);

// The native entry point and its release; the program's are the module's.
struct SpeechNative {
  char* (*speech)(const char* command, const char* session, const char* locale);
  void (*release)(char* text);
};
SpeechNative module_speech();

// On the main thread: the native answer as JSON. Null: "Speech response
// unavailable"; not JSON: the reader's text.
Result<Json> run_chat_speech(const SpeechNative& native, const SpeechRequest& request);

}  // namespace zarp::speech
