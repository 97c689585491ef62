// The development commands of the main window: run a plugin from a package
// the front end hands over, restart, close, list and command it. Every one
// passes the development gate first (the window `main` and a build with
// development features).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview {

// The new runtime's SessionInfo as JSON text. A runtime whose start fails is
// closed, not left blocked.
Result<std::string> plugin_dev_start(PluginWebviews& host, std::string_view caller, const DevPackage& package,
                                     const std::vector<std::string>& grants, std::uint64_t workspace_epoch);
Status plugin_dev_restart(PluginWebviews& host, std::string_view caller, const std::string& id,
                          std::uint64_t workspace_epoch);
Status plugin_dev_close(PluginWebviews& host, std::string_view caller, const std::string& id);
Result<std::string> plugin_dev_status(PluginWebviews& host, std::string_view caller);
Status plugin_dev_command(PluginWebviews& host, std::string_view caller, const std::string& id,
                          const std::string& command, std::uint64_t workspace_epoch);

}  // namespace zarp::plugin_webview
