/*
 * Keeps one process-wide state, guarded by one mutex, of the calls received and the answers to
 * give. The C functions at the end log their call through record, then store a callback, keep a
 * recorder request or hand back a prepared answer. The functions in the namespace are the test's
 * side: they set those answers, read copies of the log and fetch installed callbacks to fire them.
 * Since record takes the mutex itself, it has to run before its caller locks, and callbacks run
 * only after the lock is released.
 */
#include "zarp/island/fake_native.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "zarp/base/json.h"

namespace zarp::native_fake {

namespace {

// The mutex guards the other fields. reset puts each of them back to its initial value, so a field
// added here needs a line there too.
struct FakeState {
  std::mutex mutex;
  std::vector<NativeCall> calls;
  std::optional<std::string> preferences_reply;
  std::optional<std::string> agent_session_reply;
  std::map<std::string, std::int32_t> permission_status;
  ZarpHostCallback island = nullptr;
  ZarpHostCallback tray = nullptr;
  ZarpHostCallback permission = nullptr;
  ZarpHostCallback plugin_surfaces = nullptr;
  ZarpPowerCallback plugin_power = nullptr;
  std::vector<RecorderRequest> recorder_requests;
  bool paused_answer = false;
  std::optional<std::string> chat_speech_reply;
  bool guide_reply = false;
};

// Built on first use, so a call made while another source file's statics are initialised still
// finds it ready; the language makes that construction thread-safe.
FakeState& state() {
  static FakeState s;
  return s;
}

// Must not be called with the mutex held, as std::mutex is not recursive. A null text is stored as
// an empty one, so the log does not tell the two apart.
void record(const char* function, const char* text) {
  std::lock_guard lock(state().mutex);
  state().calls.push_back({function, text == nullptr ? std::string() : std::string(text)});
}

// A module-owned copy, released with zarp_island_free_string.
char* module_text(const std::optional<std::string>& text) {
  // An unset answer gives null, while an empty text gives a one-byte allocation holding just the
  // terminator.
  if (!text) return nullptr;
  // Allocated with malloc because the release functions call std::free. The extra byte is the
  // terminator: the two characters {} take 3 bytes.
  char* copy = static_cast<char*>(std::malloc(text->size() + 1));
  std::memcpy(copy, text->c_str(), text->size() + 1);
  return copy;
}

}  // namespace

// Works field by field, since a FakeState holds a mutex and so cannot be assigned a fresh value.
void reset() {
  std::lock_guard lock(state().mutex);
  state().calls.clear();
  state().preferences_reply.reset();
  state().agent_session_reply.reset();
  state().permission_status.clear();
  state().island = state().tray = state().permission = state().plugin_surfaces = nullptr;
  // Null again, so that the next zarp_plugin_power_install is accepted; it stores a callback only
  // while this is null.
  state().plugin_power = nullptr;
  state().recorder_requests.clear();
  state().paused_answer = false;
  state().chat_speech_reply.reset();
  state().guide_reply = false;
}

// The copy is made under the lock, so the caller can walk it while other threads go on recording.
std::vector<NativeCall> calls() {
  std::lock_guard lock(state().mutex);
  return state().calls;
}

// Filters a copy, so the mutex is free during the loop. A call without text adds an empty string,
// which makes the result's size the number of calls to that function.
std::vector<std::string> texts_of(const std::string& function) {
  std::vector<std::string> out;
  for (const auto& call : calls())
    if (call.function == function) out.push_back(call.text);
  return out;
}

void set_preferences_reply(std::optional<std::string> reply) {
  std::lock_guard lock(state().mutex);
  state().preferences_reply = std::move(reply);
}

void set_agent_session_reply(std::optional<std::string> reply) {
  std::lock_guard lock(state().mutex);
  state().agent_session_reply = std::move(reply);
}

// Replaces an earlier status of the same kind. The permission callback is not told; a test
// announces a change by calling permission_callback's result itself.
void set_permission_status(const std::string& kind, std::int32_t status) {
  std::lock_guard lock(state().mutex);
  state().permission_status[kind] = status;
}

void set_guide_reply(bool opened) {
  std::lock_guard lock(state().mutex);
  state().guide_reply = opened;
}

// Null before an install and after reset. The lock ends on return, so the test calls the pointer
// unlocked and the callback may enter zarp_* functions that lock again.
ZarpHostCallback island_callback() {
  std::lock_guard lock(state().mutex);
  return state().island;
}

ZarpHostCallback tray_callback() {
  std::lock_guard lock(state().mutex);
  return state().tray;
}

ZarpHostCallback permission_callback() {
  std::lock_guard lock(state().mutex);
  return state().permission;
}

ZarpHostCallback plugin_surfaces_callback() {
  std::lock_guard lock(state().mutex);
  return state().plugin_surfaces;
}

ZarpPowerCallback plugin_power_callback() {
  std::lock_guard lock(state().mutex);
  return state().plugin_power;
}

std::vector<RecorderRequest> recorder_requests() {
  std::lock_guard lock(state().mutex);
  return state().recorder_requests;
}

bool answer_recorder(std::uint64_t id, const std::string& json) {
  ZarpRecorderReply reply = nullptr;
  {
    std::lock_guard lock(state().mutex);
    // Runs to the end, so the last request with the id wins: after a start and a stop both
    // numbered 7, the stop's reply is called. The request stays in the list once answered.
    for (const RecorderRequest& request : state().recorder_requests)
      if (request.id == id) reply = request.reply;
  }
  // Also the result when the matching request was made with a null reply.
  if (reply == nullptr) return false;
  // Called after the lock's block, because the reply may call the module again, for instance to
  // stop the recording.
  reply(id, json.c_str());
  return true;
}

void set_recorder_paused_answer(bool answer) {
  std::lock_guard lock(state().mutex);
  state().paused_answer = answer;
}

void set_chat_speech_reply(std::optional<std::string> reply) {
  std::lock_guard lock(state().mutex);
  state().chat_speech_reply = std::move(reply);
}

}  // namespace zarp::native_fake

using zarp::native_fake::record;
using zarp::native_fake::state;

extern "C" {

void zarp_island_install(ZarpHostCallback callback) {
  record("zarp_island_install", nullptr);
  std::lock_guard lock(state().mutex);
  // A later install replaces the callback, unlike zarp_plugin_power_install.
  state().island = callback;
}

void zarp_island_update(const char* snapshot_json) { record("zarp_island_update", snapshot_json); }

void zarp_island_ack(const char* ack_json) { record("zarp_island_ack", ack_json); }

char* zarp_island_preferences(const char* request_json) {
  record("zarp_island_preferences", request_json);
  // Held while module_text copies the reply, so a setter on another thread cannot change it
  // midway.
  std::lock_guard lock(state().mutex);
  return zarp::native_fake::module_text(state().preferences_reply);
}

// Pairs with the malloc in module_text; null is fine, as free ignores it. Releases are not
// recorded.
void zarp_island_free_string(char* text) { std::free(text); }

void zarp_island_open_agent(const char* json) { record("zarp_island_open_agent", json); }

char* zarp_island_agent_session(const char* request_json) {
  record("zarp_island_agent_session", request_json);
  std::lock_guard lock(state().mutex);
  return zarp::native_fake::module_text(state().agent_session_reply);
}

// Leaves the installed callbacks and the answers in place; reset is what drops them.
void zarp_island_destroy(void) { record("zarp_island_destroy", nullptr); }

void zarp_tray_install(ZarpHostCallback callback) {
  record("zarp_tray_install", nullptr);
  std::lock_guard lock(state().mutex);
  state().tray = callback;
}

void zarp_tray_update(const char* tray_data_json) { record("zarp_tray_update", tray_data_json); }

// The anchor is recorded as {"x":..,"y":..,"width":..,"height":..}; a null
// anchor as an empty text.
void zarp_tray_toggle(const ZarpScreenRect* anchor) {
  if (anchor == nullptr) {
    record("zarp_tray_toggle", nullptr);
    return;
  }
  // A 24 by 24 rectangle at 10, 0 gives {"x":10,"y":0,"width":24,"height":24}.
  const std::string text = "{\"x\":" + std::to_string(anchor->x) + ",\"y\":" + std::to_string(anchor->y) +
                           ",\"width\":" + std::to_string(anchor->width) +
                           ",\"height\":" + std::to_string(anchor->height) + "}";
  record("zarp_tray_toggle", text.c_str());
}

void zarp_tray_hide(void) { record("zarp_tray_hide", nullptr); }

void zarp_plugin_surfaces_install(ZarpHostCallback callback) {
  record("zarp_plugin_surfaces_install", nullptr);
  std::lock_guard lock(state().mutex);
  state().plugin_surfaces = callback;
}

void zarp_plugin_surfaces_update(const char* cards_json) { record("zarp_plugin_surfaces_update", cards_json); }

void zarp_plugin_power_install(ZarpPowerCallback callback) {
  // Comes before the check, so an ignored install shows up in the log as well.
  record("zarp_plugin_power_install", nullptr);
  std::lock_guard lock(state().mutex);
  if (state().plugin_power == nullptr) state().plugin_power = callback;  // a later install does nothing
}

// The callback is not kept: a test can see the install but cannot fetch the pointer.
void zarp_capture_own_windows_install(ZarpOwnWindowsCallback) { record("zarp_capture_own_windows_install", nullptr); }

void zarp_permission_install(ZarpHostCallback callback) {
  record("zarp_permission_install", nullptr);
  std::lock_guard lock(state().mutex);
  state().permission = callback;
}

// Records "kind texts"; answers what the test set (false unset).
bool zarp_permission_guide(const char* kind, const char* texts_json) {
  // The space is there even when a part is null, so "location" with null texts is logged with a
  // trailing space.
  const std::string text = std::string(kind == nullptr ? "" : kind) + " " + (texts_json == nullptr ? "" : texts_json);
  record("zarp_permission_guide", text.c_str());
  std::lock_guard lock(state().mutex);
  return state().guide_reply;
}

// Completes at once with the status the test set for the kind (3 unset).
void zarp_permission_prompt(const char* kind, void* context, ZarpPermissionCompletion completion) {
  record("zarp_permission_prompt", kind);
  std::int32_t status = 3;
  {
    // Confined to this block so that the completion runs unlocked and may itself call, say,
    // zarp_permission_status.
    std::lock_guard lock(state().mutex);
    auto it = state().permission_status.find(kind == nullptr ? "" : kind);
    if (it != state().permission_status.end()) status = it->second;
  }
  if (completion != nullptr) completion(context, status);
}

int32_t zarp_permission_status(const char* kind) {
  record("zarp_permission_status", kind);
  std::lock_guard lock(state().mutex);
  // A null kind is looked up as the empty one. find adds no entry for an unknown kind, as
  // operator[] would.
  auto it = state().permission_status.find(kind == nullptr ? "" : kind);
  return it == state().permission_status.end() ? 3 : it->second;
}

void zarp_recorder_start(uint64_t request_id, const char* output_path, bool system_audio, ZarpRecorderReply reply) {
  // Built as JSON rather than joined by hand, so quotes and backslashes in the path are escaped.
  zarp::Json call = {
      {"id", request_id}, {"path", output_path == nullptr ? "" : output_path}, {"systemAudio", system_audio}};
  record("zarp_recorder_start", call.dump().c_str());
  std::lock_guard lock(state().mutex);
  // Only queued here; the reply function runs when answer_recorder is called with this id.
  state().recorder_requests.push_back({"zarp_recorder_start", request_id, reply});
}

// The argument reaches the log only; pausing and resuming get the same prepared answer.
bool zarp_recorder_set_paused(bool paused) {
  record("zarp_recorder_set_paused", zarp::Json{{"paused", paused}}.dump().c_str());
  std::lock_guard lock(state().mutex);
  return state().paused_answer;
}

void zarp_recorder_stop(uint64_t request_id, ZarpRecorderReply reply) {
  record("zarp_recorder_stop", zarp::Json{{"id", request_id}}.dump().c_str());
  std::lock_guard lock(state().mutex);
  // A separate entry beside the start's, which remains in the list.
  state().recorder_requests.push_back({"zarp_recorder_stop", request_id, reply});
}

void zarp_recorder_cancel(void) { record("zarp_recorder_cancel", nullptr); }

char* zarp_chat_speech(const char* command, const char* session, const char* locale) {
  // Guards against building a std::string from a null pointer, which is undefined, and keeps the
  // three keys present in each record.
  auto text = [](const char* value) { return std::string(value == nullptr ? "" : value); };
  record("zarp_chat_speech",
         zarp::Json{{"command", text(command)}, {"session", text(session)}, {"locale", text(locale)}}.dump().c_str());
  std::lock_guard lock(state().mutex);
  return zarp::native_fake::module_text(state().chat_speech_reply);
}

void zarp_chat_speech_free(char* text) { std::free(text); }

void zarp_clipboard_configure(const char* config_json) { record("zarp_clipboard_configure", config_json); }
void zarp_clipboard_clear(const char* folder) { record("zarp_clipboard_clear", folder); }

}  // extern "C"
