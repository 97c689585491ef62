// The stand-in for the native module: it implements every zarp_* function of
// zarp/island/zarp_island.h, records the calls, keeps the installed
// callbacks and answers what a test tells it to. Without instructions it
// behaves as a module that has nothing to show: preferences and agent
// sessions answer null, every permission status is unknown (3), a permission
// prompt completes at once with the kind's status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarp/island/zarp_island.h"

namespace zarp::native_fake {

struct NativeCall {
  std::string function;  // "zarp_island_update", ...
  std::string text;      // the JSON text passed, empty for none
};

// Forgets the calls and answers and the installed callbacks.
void reset();
std::vector<NativeCall> calls();
// The texts passed to one function, in call order.
std::vector<std::string> texts_of(const std::string& function);

// What zarp_island_preferences and zarp_island_agent_session answer; nullopt: null.
void set_preferences_reply(std::optional<std::string> reply);
void set_agent_session_reply(std::optional<std::string> reply);
void set_permission_status(const std::string& kind, std::int32_t status);
// What zarp_permission_guide answers (false until set).
void set_guide_reply(bool opened);

ZarpHostCallback island_callback();
ZarpHostCallback tray_callback();
ZarpHostCallback permission_callback();
ZarpHostCallback plugin_surfaces_callback();
ZarpPowerCallback plugin_power_callback();

// Recorder: starts and stops are kept unanswered until a test answers them
// (with the reply function the caller passed); set_paused answers what the
// test set (false at first). Each call is recorded as
// {"id":n,"path":p,"systemAudio":b} / {"id":n} / {"paused":b} / "".
struct RecorderRequest {
  std::string function;  // "zarp_recorder_start" or "zarp_recorder_stop"
  std::uint64_t id = 0;
  ZarpRecorderReply reply = nullptr;
};
std::vector<RecorderRequest> recorder_requests();
// Answers a kept request through its reply function; false when none has `id`.
bool answer_recorder(std::uint64_t id, const std::string& json);
void set_recorder_paused_answer(bool answer);

// What zarp_chat_speech answers; nullopt: null. Calls are recorded as
// {"command":c,"session":s,"locale":l}.
void set_chat_speech_reply(std::optional<std::string> reply);

}  // namespace zarp::native_fake
