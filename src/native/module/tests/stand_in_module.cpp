// A native module that only notes each call it gets, in order, for the
// program's side of the seam (native_module_test.cpp): built as the
// libZarpIsland.so that the test program finds beside itself.
#include <cstdlib>
#include <string>

#include "zarp/island/zarp_island.h"

namespace {

// Never cleared, so a later check in the same process must expect the earlier calls as a prefix.
std::string& calls() {
  static std::string noted;
  return noted;
}

// The `;` closes each entry: two calls read `tray_hide;recorder_cancel;`. No lock guards the text,
// so calls must not overlap.
void note(const std::string& call) { calls() += call + ";"; }

}  // namespace

extern "C" {

// Found by dlsym under its plain C name. The pointer leads into the live text, and the next noted
// call may invalidate it: copy it first.
ZARP_NATIVE_EXPORT const char* stand_in_calls(void) { return calls().c_str(); }

// Apart from the float box pair, each entry point must exist even if no test calls it: one failed
// lookup makes the program refuse the whole module.
void zarp_island_install(ZarpHostCallback) { note("island_install"); }
void zarp_island_update(const char* json) { note(std::string("island_update ") + json); }
void zarp_island_ack(const char*) { note("island_ack"); }
char* zarp_island_preferences(const char*) { return nullptr; }
void zarp_island_free_string(char* text) { std::free(text); }
void zarp_island_open_agent(const char*) { note("island_open_agent"); }
char* zarp_island_agent_session(const char*) { return nullptr; }
void zarp_island_destroy(void) { note("island_destroy"); }
void zarp_tray_install(ZarpHostCallback) { note("tray_install"); }
void zarp_tray_update(const char* json) { note(std::string("tray_update ") + json); }
void zarp_tray_toggle(const ZarpScreenRect*) { note("tray_toggle"); }
void zarp_tray_hide(void) { note("tray_hide"); }
void zarp_permission_install(ZarpHostCallback) { note("permission_install"); }
// Differs from the 3 the program answers without a usable module, so a 1 shows that the call got
// through.
int32_t zarp_permission_status(const char*) { return 1; }
void zarp_permission_prompt(const char*, void* context, ZarpPermissionCompletion completion) { completion(context, 1); }
bool zarp_permission_guide(const char*, const char*) { return false; }
void zarp_plugin_power_install(ZarpPowerCallback) { note("plugin_power_install"); }
void zarp_capture_own_windows_install(ZarpOwnWindowsCallback) { note("capture_own_windows_install"); }
void zarp_plugin_surfaces_install(ZarpHostCallback) { note("plugin_surfaces_install"); }
void zarp_plugin_surfaces_update(const char* json) { note(std::string("plugin_surfaces_update ") + json); }
// The reply is never called, so a test must not wait for one.
void zarp_recorder_start(uint64_t, const char*, bool, ZarpRecorderReply) { note("recorder_start"); }
// True, because the program itself answers false while the module is closed.
bool zarp_recorder_set_paused(bool) {
  note("recorder_set_paused");
  return true;
}
void zarp_recorder_stop(uint64_t, ZarpRecorderReply) { note("recorder_stop"); }
void zarp_recorder_cancel(void) { note("recorder_cancel"); }
char* zarp_chat_speech(const char*, const char*, const char*) { return nullptr; }
void zarp_chat_speech_free(char* text) { std::free(text); }
void zarp_clipboard_configure(const char* json) { note(std::string("clipboard_configure ") + json); }
void zarp_clipboard_clear(const char* folder) { note(std::string("clipboard_clear ") + folder); }
#ifndef ZARP_STAND_IN_WITHOUT_FLOATBOX
// Left out when ZARP_STAND_IN_WITHOUT_FLOATBOX is defined: the program still accepts the module,
// and its float box calls then do nothing.
ZARP_NATIVE_EXPORT void zarp_floatbox_install(ZarpHostCallback) { note("floatbox_install"); }
ZARP_NATIVE_EXPORT void zarp_floatbox_update(const char* json) { note(std::string("floatbox_update ") + json); }
#endif

}  // extern "C"
