// The shell's own `plugin:` operations, one file per area.
#pragma once

#include "zarp/shell/shell.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarp::shell {

class ShellApp;

inline bool is_shell_operation(std::string_view key) { return key.size() >= 7 && key.starts_with("plugin:"); }

// Runs the operation; false when the shell has no such operation.
bool run_shell_operation(ShellApp& app, Call call);

// Per area: false when the area has no operation of that name.
bool run_window_op(ShellApp& app, std::string_view op, Call& call);
bool run_webview_op(ShellApp& app, std::string_view op, Call& call);
bool run_event_op(ShellApp& app, std::string_view op, Call& call);
bool run_path_op(ShellApp& app, std::string_view op, Call& call);
bool run_app_op(ShellApp& app, std::string_view op, Call& call);
bool run_opener_op(ShellApp& app, std::string_view op, Call& call);
bool run_process_op(ShellApp& app, std::string_view op, Call& call);
bool run_updater_op(ShellApp& app, std::string_view op, Call& call);
bool run_resources_op(ShellApp& app, std::string_view op, Call& call);
bool run_liquid_glass_op(ShellApp& app, std::string_view op, Call& call);

// Hands an address to the desktop's default handler (xdg-open) after the
// opener's URL scope: nullopt when it was started, else the refusal or failure.
std::optional<std::string> open_on_desktop(const ShellApp& app, const std::string& url);

// Drops an update handle (ops_updater.cpp); false when there was none.
bool release_update_handle(std::uint64_t rid);

}  // namespace zarp::shell
