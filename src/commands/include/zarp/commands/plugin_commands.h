// The plugin host's commands: the installed and official plugins of the main
// window, the development sessions and the plugin pages' bridge. Arguments
// are read here; the bodies live in src/plugin_webview.
#pragma once

#include <filesystem>
#include <functional>

#include "zarp/base/result.h"
#include "zarp/commands/dispatch/command.h"
#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::commands {

// `data_folder` resolves the application data folder (the scope request
// keeps the owners' plugin stores under it).
void register_plugin_commands(dispatch::CommandRegistry& registry, plugin_webview::PluginWebviews& host,
                              std::function<Result<std::filesystem::path>()> data_folder);

}  // namespace zarp::commands
