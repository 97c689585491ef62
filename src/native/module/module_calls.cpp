// The zarp_* functions of the program, each handing its call to the native UI
// module, which is opened by the first call that needs it.
//
// Why not link the module: linking loads Qt Quick, QML and the recorder's
// audio and codec libraries (about a hundred libraries) before main() runs,
// on the way to `main`'s first paint, although the island and the tray panel
// start only after it.
//
// The set-up installs its callbacks (tray panel, permission changes, sleep
// and wake, plugin cards) before that: they are kept here and handed over, in
// their order, on the main thread, by the first main-thread call that opens
// the module (normally the island's start, zarp_island_install). Tray data
// and plugin cards sent before that are kept, the latest of each, and handed
// over after the installs (the plugin host publishes its cards, often none,
// at every load of `main`'s page: opening the module then held the main
// thread while WebKit waited for the page's first request). The calls that
// stop or hide something do not open the module: before it is open nothing
// records or shows. Without the native surfaces (ZARP_NATIVE_ISLAND=off) the
// island's calls do not open it either: the module would make no island and
// answer them as one with nothing to show, and opening it would load Qt Quick
// and QML into a program that shows none of its views.
//
// A module that cannot be opened (a broken install) is reported once on
// stderr; the calls then answer as a module with nothing to show.
#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "recorder/recorder_texts.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"
#include "zarp/native_module/floatbox_module.h"
#include "zarp/native_module/module_file.h"
#include "zarp/native_module/native_surfaces.h"

namespace {

// The module's entry points; all null when it could not be opened.
struct ModuleCalls {
  decltype(&zarp_island_install) island_install = nullptr;
  decltype(&zarp_island_update) island_update = nullptr;
  decltype(&zarp_island_ack) island_ack = nullptr;
  decltype(&zarp_island_preferences) island_preferences = nullptr;
  decltype(&zarp_island_free_string) island_free_string = nullptr;
  decltype(&zarp_island_open_agent) island_open_agent = nullptr;
  decltype(&zarp_island_agent_session) island_agent_session = nullptr;
  decltype(&zarp_island_destroy) island_destroy = nullptr;
  decltype(&zarp_tray_install) tray_install = nullptr;
  decltype(&zarp_tray_update) tray_update = nullptr;
  decltype(&zarp_tray_toggle) tray_toggle = nullptr;
  decltype(&zarp_tray_hide) tray_hide = nullptr;
  decltype(&zarp_permission_install) permission_install = nullptr;
  decltype(&zarp_permission_status) permission_status = nullptr;
  decltype(&zarp_permission_prompt) permission_prompt = nullptr;
  decltype(&zarp_permission_guide) permission_guide = nullptr;
  decltype(&zarp_plugin_power_install) plugin_power_install = nullptr;
  decltype(&zarp_capture_own_windows_install) capture_own_windows_install = nullptr;
  decltype(&zarp_plugin_surfaces_install) plugin_surfaces_install = nullptr;
  decltype(&zarp_plugin_surfaces_update) plugin_surfaces_update = nullptr;
  decltype(&zarp_recorder_start) recorder_start = nullptr;
  decltype(&zarp_recorder_set_paused) recorder_set_paused = nullptr;
  decltype(&zarp_recorder_stop) recorder_stop = nullptr;
  decltype(&zarp_recorder_cancel) recorder_cancel = nullptr;
  decltype(&zarp_chat_speech) chat_speech = nullptr;
  decltype(&zarp_chat_speech_free) chat_speech_free = nullptr;
  decltype(&zarp_clipboard_configure) clipboard_configure = nullptr;
  decltype(&zarp_clipboard_clear) clipboard_clear = nullptr;
  // Optional: a module built without the float box still runs the rest.
  decltype(&zarp_floatbox_install) floatbox_install = nullptr;
  decltype(&zarp_floatbox_update) floatbox_update = nullptr;
  bool complete = false;
};

template <typename Function>
bool resolve(void* module, const char* name, Function& into) {
  into = reinterpret_cast<Function>(dlsym(module, name));
  return into != nullptr;
}

ModuleCalls open_module() {
  ModuleCalls calls;
  auto file = zarp::native_module::this_program_native_module_file();
  if (!file.ok()) {
    std::fprintf(stderr, "zarp-calendar: native module: %s\n", file.error().c_str());
    return calls;
  }
  // Never closed: Qt's objects and threads live in it until the process ends.
  void* module = dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module == nullptr) {
    std::fprintf(stderr, "zarp-calendar: native module: %s\n", dlerror());
    return calls;
  }
  bool all = true;
  all &= resolve(module, "zarp_island_install", calls.island_install);
  all &= resolve(module, "zarp_island_update", calls.island_update);
  all &= resolve(module, "zarp_island_ack", calls.island_ack);
  all &= resolve(module, "zarp_island_preferences", calls.island_preferences);
  all &= resolve(module, "zarp_island_free_string", calls.island_free_string);
  all &= resolve(module, "zarp_island_open_agent", calls.island_open_agent);
  all &= resolve(module, "zarp_island_agent_session", calls.island_agent_session);
  all &= resolve(module, "zarp_island_destroy", calls.island_destroy);
  all &= resolve(module, "zarp_tray_install", calls.tray_install);
  all &= resolve(module, "zarp_tray_update", calls.tray_update);
  all &= resolve(module, "zarp_tray_toggle", calls.tray_toggle);
  all &= resolve(module, "zarp_tray_hide", calls.tray_hide);
  all &= resolve(module, "zarp_permission_install", calls.permission_install);
  all &= resolve(module, "zarp_permission_status", calls.permission_status);
  all &= resolve(module, "zarp_permission_prompt", calls.permission_prompt);
  all &= resolve(module, "zarp_permission_guide", calls.permission_guide);
  all &= resolve(module, "zarp_plugin_power_install", calls.plugin_power_install);
  all &= resolve(module, "zarp_capture_own_windows_install", calls.capture_own_windows_install);
  all &= resolve(module, "zarp_plugin_surfaces_install", calls.plugin_surfaces_install);
  all &= resolve(module, "zarp_plugin_surfaces_update", calls.plugin_surfaces_update);
  all &= resolve(module, "zarp_recorder_start", calls.recorder_start);
  all &= resolve(module, "zarp_recorder_set_paused", calls.recorder_set_paused);
  all &= resolve(module, "zarp_recorder_stop", calls.recorder_stop);
  all &= resolve(module, "zarp_recorder_cancel", calls.recorder_cancel);
  all &= resolve(module, "zarp_chat_speech", calls.chat_speech);
  all &= resolve(module, "zarp_chat_speech_free", calls.chat_speech_free);
  all &= resolve(module, "zarp_clipboard_configure", calls.clipboard_configure);
  all &= resolve(module, "zarp_clipboard_clear", calls.clipboard_clear);
  resolve(module, "zarp_floatbox_install", calls.floatbox_install);
  resolve(module, "zarp_floatbox_update", calls.floatbox_update);
  if (calls.floatbox_install == nullptr || calls.floatbox_update == nullptr) {
    calls.floatbox_install = nullptr;
    calls.floatbox_update = nullptr;
  }
  if (!all) {
    // A module of another version: use none of it rather than half.
    std::fprintf(stderr, "zarp-calendar: native module %s lacks an entry point\n", file->c_str());
    return ModuleCalls{};
  }
  calls.complete = true;
  return calls;
}

// Opens the module once, from whichever thread asks first.
const ModuleCalls& opened() {
  static const ModuleCalls calls = open_module();
  return calls;
}

// The installs made before the module was open, and the latest tray data.
struct Waiting {
  std::mutex lock;
  bool handed_over = false;
  std::vector<std::function<void(const ModuleCalls&)>> installs;
  std::optional<std::string> tray_data;
  std::optional<std::string> plugin_cards;
  // The float box's standing state (the screen assistant's switch, the agent
  // list), the latest of each, for a module opened later.
  std::optional<std::string> floatbox_enabled;
  std::optional<std::string> floatbox_agents;
};

Waiting& waiting() {
  static Waiting held;
  return held;
}

bool is_open() {
  std::lock_guard guard(waiting().lock);
  return waiting().handed_over;
}

// Main thread: the module, open and holding every install made so far.
const ModuleCalls& ready() {
  const ModuleCalls& calls = opened();
  Waiting& held = waiting();
  std::lock_guard guard(held.lock);
  if (held.handed_over) return calls;
  held.handed_over = true;
  if (!calls.complete) return calls;
  for (const auto& install : held.installs) install(calls);
  held.installs.clear();
  if (held.tray_data) calls.tray_update(held.tray_data->c_str());
  if (held.plugin_cards) calls.plugin_surfaces_update(held.plugin_cards->c_str());
  if (calls.floatbox_update != nullptr) {
    if (held.floatbox_agents) calls.floatbox_update(held.floatbox_agents->c_str());
    if (held.floatbox_enabled) calls.floatbox_update(held.floatbox_enabled->c_str());
  }
  held.tray_data.reset();
  held.plugin_cards.reset();
  held.floatbox_agents.reset();
  held.floatbox_enabled.reset();
  return calls;
}

// Keeps a text for the module in `slot` (the latest only) while it is not
// open; false when it is, and the caller hands the text over itself.
bool kept_until_open(std::optional<std::string> Waiting::*slot, const char* text) {
  Waiting& held = waiting();
  std::lock_guard guard(held.lock);
  if (held.handed_over) return false;
  held.*slot = text;
  return true;
}

// An install: handed over at once when the module is open, else kept.
void install_or_keep(std::function<void(const ModuleCalls&)> install) {
  Waiting& held = waiting();
  {
    std::lock_guard guard(held.lock);
    if (!held.handed_over) {
      held.installs.push_back(std::move(install));
      return;
    }
  }
  if (const ModuleCalls& calls = opened(); calls.complete) install(calls);
}

// The module for one of the island's calls; none when the native surfaces are off.
const ModuleCalls& island_module() {
  static const ModuleCalls none;
  return zarp::native_module::native_surfaces_off() ? none : ready();
}

void answer_recorder(uint64_t request_id, ZarpRecorderReply reply, std::string_view text) {
  if (reply != nullptr) reply(request_id, zarp::Json{{"error", std::string(text)}}.dump().c_str());
}

}  // namespace

extern "C" {

void zarp_island_install(ZarpHostCallback callback) {
  if (const ModuleCalls& m = island_module(); m.complete) m.island_install(callback);
}
void zarp_island_update(const char* snapshot_json) {
  if (const ModuleCalls& m = island_module(); m.complete) m.island_update(snapshot_json);
}
void zarp_island_ack(const char* ack_json) {
  if (const ModuleCalls& m = island_module(); m.complete) m.island_ack(ack_json);
}
char* zarp_island_preferences(const char* request_json) {
  const ModuleCalls& m = island_module();
  return m.complete ? m.island_preferences(request_json) : nullptr;
}
void zarp_island_free_string(char* text) {
  // Only a module that is open hands out texts.
  if (text != nullptr) opened().island_free_string(text);
}
void zarp_island_open_agent(const char* json) {
  if (const ModuleCalls& m = island_module(); m.complete) m.island_open_agent(json);
}
char* zarp_island_agent_session(const char* request_json) {
  if (zarp::native_module::native_surfaces_off()) return nullptr;
  const ModuleCalls& m = opened();
  return m.complete ? m.island_agent_session(request_json) : nullptr;
}
void zarp_island_destroy(void) {
  if (!is_open()) return;
  if (const ModuleCalls& m = opened(); m.complete) m.island_destroy();
}

void zarp_tray_install(ZarpHostCallback callback) {
  install_or_keep([callback](const ModuleCalls& m) { m.tray_install(callback); });
}
void zarp_tray_update(const char* tray_data_json) {
  if (tray_data_json == nullptr || kept_until_open(&Waiting::tray_data, tray_data_json)) return;
  if (const ModuleCalls& m = opened(); m.complete) m.tray_update(tray_data_json);
}
void zarp_tray_toggle(const ZarpScreenRect* anchor) {
  if (const ModuleCalls& m = ready(); m.complete) m.tray_toggle(anchor);
}
void zarp_tray_hide(void) {
  if (!is_open()) return;
  if (const ModuleCalls& m = opened(); m.complete) m.tray_hide();
}

void zarp_permission_install(ZarpHostCallback callback) {
  install_or_keep([callback](const ModuleCalls& m) { m.permission_install(callback); });
}
int32_t zarp_permission_status(const char* kind) {
  const ModuleCalls& m = opened();
  return m.complete ? m.permission_status(kind) : 3;
}
void zarp_permission_prompt(const char* kind, void* context, ZarpPermissionCompletion completion) {
  const ModuleCalls& m = ready();
  if (m.complete) {
    m.permission_prompt(kind, context, completion);
  } else if (completion != nullptr) {
    completion(context, 3);
  }
}
bool zarp_permission_guide(const char* kind, const char* texts_json) {
  const ModuleCalls& m = ready();
  return m.complete && m.permission_guide(kind, texts_json);
}

void zarp_plugin_power_install(ZarpPowerCallback callback) {
  install_or_keep([callback](const ModuleCalls& m) { m.plugin_power_install(callback); });
}
void zarp_capture_own_windows_install(ZarpOwnWindowsCallback callback) {
  install_or_keep([callback](const ModuleCalls& m) { m.capture_own_windows_install(callback); });
}
void zarp_plugin_surfaces_install(ZarpHostCallback callback) {
  install_or_keep([callback](const ModuleCalls& m) { m.plugin_surfaces_install(callback); });
}
void zarp_plugin_surfaces_update(const char* cards_json) {
  if (cards_json == nullptr || kept_until_open(&Waiting::plugin_cards, cards_json)) return;
  if (const ModuleCalls& m = opened(); m.complete) m.plugin_surfaces_update(cards_json);
}

void zarp_recorder_start(uint64_t request_id, const char* output_path, bool system_audio, ZarpRecorderReply reply) {
  const ModuleCalls& m = ready();
  if (m.complete) {
    m.recorder_start(request_id, output_path, system_audio, reply);
  } else {
    answer_recorder(request_id, reply, zarp::recorder::texts::kNoMicrophone);
  }
}
bool zarp_recorder_set_paused(bool paused) {
  if (!is_open()) return false;  // nothing records before the module is open
  const ModuleCalls& m = opened();
  return m.complete && m.recorder_set_paused(paused);
}
void zarp_recorder_stop(uint64_t request_id, ZarpRecorderReply reply) {
  const ModuleCalls& m = ready();
  if (m.complete) {
    m.recorder_stop(request_id, reply);
  } else {
    answer_recorder(request_id, reply, zarp::recorder::texts::kNothingRecording);
  }
}
void zarp_recorder_cancel(void) {
  if (!is_open()) return;
  if (const ModuleCalls& m = opened(); m.complete) m.recorder_cancel();
}

char* zarp_chat_speech(const char* command, const char* session, const char* locale) {
  const ModuleCalls& m = ready();
  return m.complete ? m.chat_speech(command, session, locale) : nullptr;
}
void zarp_chat_speech_free(char* text) {
  if (text != nullptr) opened().chat_speech_free(text);
}

// The core calls these on the main thread. A history switched off needs no
// module that is not open yet: before it opens nothing records. A clear opens
// it, so that the folder's files go even when nothing recorded this run.
void zarp_clipboard_configure(const char* config_json) {
  if (config_json == nullptr || zarp::native_module::native_surfaces_off()) return;
  if (!is_open()) {
    auto config = zarp::parse_json(config_json);
    const zarp::Json* active =
        config.ok() && config->is_object() && config->contains("active") ? &(*config)["active"] : nullptr;
    if (active == nullptr || !active->is_boolean() || !active->get<bool>()) return;
  }
  if (const ModuleCalls& m = ready(); m.complete) m.clipboard_configure(config_json);
}
void zarp_clipboard_clear(const char* folder) {
  if (folder == nullptr || zarp::native_module::native_surfaces_off()) return;
  if (const ModuleCalls& m = ready(); m.complete) m.clipboard_clear(folder);
}

// The install waits for the module like the others. Before the module is
// open no float box shows, so no question runs: the only updates then are
// the agent list and the screen assistant's switch, kept (the latest of
// each) for when it opens; any other is dropped.
void zarp_floatbox_install(ZarpHostCallback callback) {
  install_or_keep([callback](const ModuleCalls& m) {
    if (m.floatbox_install != nullptr) m.floatbox_install(callback);
  });
}
void zarp_floatbox_update(const char* update_json) {
  if (update_json == nullptr) return;
  if (!is_open()) {
    auto update = zarp::parse_json(update_json);
    const zarp::Json* type =
        update.ok() && update->is_object() && update->contains("type") ? &(*update)["type"] : nullptr;
    if (type != nullptr && type->is_string()) {
      if (*type == "agents" && kept_until_open(&Waiting::floatbox_agents, update_json)) return;
      if (*type == "enabled" && kept_until_open(&Waiting::floatbox_enabled, update_json)) return;
    }
    if (!is_open()) return;
  }
  if (const ModuleCalls& m = opened(); m.complete && m.floatbox_update != nullptr) m.floatbox_update(update_json);
}

}  // extern "C"
