#include "zarp/speech/chat_speech.h"

#include <array>

#include "zarp/island/zarp_island.h"

namespace zarp::speech {

Status check_speech_request(const SpeechRequest& request) {
  static constexpr std::array<std::string_view, 4> kActions = {"start", "status", "stop", "cancel"};
  const bool known = std::find(kActions.begin(), kActions.end(), request.action) != kActions.end();
  if (!known || request.session.size() > kMaxSessionBytes || request.locale.size() > kMaxLocaleBytes)
    return fail(std::string(errors::kInvalidRequest));
  // A C text would end at the NUL: a different request than the caller's.
  if (request.action.find('\0') != std::string::npos) return fail(std::string(errors::kInvalidAction));
  if (request.session.find('\0') != std::string::npos) return fail(std::string(errors::kInvalidSession));
  if (request.locale.find('\0') != std::string::npos) return fail(std::string(errors::kInvalidLocale));
  return ok();
}

SpeechNative module_speech() { return {zarp_chat_speech, zarp_chat_speech_free}; }

Result<Json> run_chat_speech(const SpeechNative& native, const SpeechRequest& request) {
  char* answer = native.speech(request.action.c_str(), request.session.c_str(), request.locale.c_str());
  if (answer == nullptr) return fail(std::string(errors::kNoResponse));
  Result<Json> status = parse_json(answer);
  native.release(answer);
  return status;
}

}  // namespace zarp::speech
