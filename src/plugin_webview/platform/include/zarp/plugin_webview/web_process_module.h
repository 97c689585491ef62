// Where the program finds the module WebKit loads into each plugin view's
// web process (it announces the process's id to its view): the folder
// "plugin-web-process" beside the program's executable, in the build tree
// and once installed alike, as calrelay is found beside it. WebKit loads
// every module of that folder, so it holds this one only.
#pragma once

#include <filesystem>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::plugin_webview {

inline constexpr std::string_view kWebProcessModuleFolder = "plugin-web-process";

std::filesystem::path web_process_module_dir(const std::filesystem::path& executable);
// The folder beside this process's own executable (/proc/self/exe).
Result<std::filesystem::path> this_program_web_process_module_dir();

}  // namespace zarp::plugin_webview
