// The status of a desktop permission as the core asks for it by kind text:
// 0 not determined, 1 granted, 2 denied, 3 unsupported (an unknown kind, or
// one this desktop cannot read). What decides each kind comes in as probes,
// so the rules are tested without the desktop's services.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zarp::native_island {

// The seven kind texts, matched exactly.
inline constexpr std::string_view kPermissionKinds[] = {
    "accessibility", "screen-recording", "system-audio", "microphone", "location", "reminders", "notifications"};

struct PermissionProbes {
  // An X11 session: any client may read the screen.
  std::function<bool()> x11;
  // The X server offers XTEST: any client may send input.
  std::function<bool()> xtest;
  // 1 the sound server takes us and has a source, 2 it refuses us, 3 none.
  std::function<int32_t()> microphone;
  // GeoClue's answer (places::location_permission_status).
  std::function<int32_t()> location;
  // The calendar store's access to reminders, already mapped.
  std::function<int32_t()> reminders;
};

bool known_permission_kind(std::string_view kind);
// Blocking for the kinds whose probe waits on D-Bus or the sound server.
int32_t permission_status(std::string_view kind, const PermissionProbes& probes);
// {"kind":"location","status":1}: the change reported through the callback.
std::string permission_change_json(std::string_view kind, int32_t status);

// The desktop's own probes (X11, PulseAudio, GeoClue, Evolution Data Server).
PermissionProbes desktop_permission_probes();

}  // namespace zarp::native_island
