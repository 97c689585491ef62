#include "permissions/permission_status.h"

#include <algorithm>

#include "zarp/base/json.h"

namespace zarp::native_island {

bool known_permission_kind(std::string_view kind) {
  return std::find(std::begin(kPermissionKinds), std::end(kPermissionKinds), kind) != std::end(kPermissionKinds);
}

int32_t permission_status(std::string_view kind, const PermissionProbes& probes) {
  // On X11 nothing guards the screen or input: granted there, and not
  // determined (never denied) elsewhere, as a trust check answers.
  if (kind == "screen-recording") return probes.x11() ? 1 : 0;
  if (kind == "accessibility") return probes.x11() && probes.xtest() ? 1 : 0;
  if (kind == "microphone") return probes.microphone();
  if (kind == "location") return probes.location();
  if (kind == "reminders") return probes.reminders();
  return 3;  // system audio, notifications, unknown kinds
}

std::string permission_change_json(std::string_view kind, int32_t status) {
  return "{\"kind\":" + dump_json(Json(std::string(kind))) + ",\"status\":" + std::to_string(status) + "}";
}

}  // namespace zarp::native_island
