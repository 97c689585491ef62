// Changes of a desktop permission that the native module noticed (after the
// permission guide closed, say) reach the front end as "permission-changed"
// with the kind's current status.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/shell/shell.h"

namespace zarp::services {

inline constexpr std::string_view kPermissionKinds[] = {
    "accessibility", "screen-recording", "system-audio", "microphone", "location", "reminders", "notifications"};

// The status text of a native status number: 0 "notDetermined", 1 "granted",
// 2 "denied", anything else "unknown".
std::string permission_status_text(int status);

struct PermissionChanges {
  // Reads a kind's current status; none when it cannot be read. Runs off
  // the calling thread (see `spawn`).
  std::function<std::optional<std::string>(const std::string& kind)> read_status;
  // Runs a task without making the caller wait.
  std::function<void(std::function<void()>)> spawn;
};

// Set-up: remembers the application (once) and installs `permission_callback`
// with zarp_permission_install.
void install_permission_callback(shell::App& app, PermissionChanges changes);

// The callback the native module calls with {"kind", "status"}.
extern "C" void permission_callback(const char* json);

}  // namespace zarp::services
