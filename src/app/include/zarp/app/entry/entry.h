// The program's entry: chooses once, at process start, between the external
// MCP relay, the in-app MCP server, the development starts and the desktop
// application.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::entry {

namespace errors {
inline constexpr const char* kDevLogPrefix = "无法转发开发日志：";
inline constexpr const char* kDevLogPathMissing = "缺少开发日志路径";
inline constexpr const char* kDevLauncherPrefix = "无法启动开发版托管器：";
}  // namespace errors

enum class Route { mcp_external, mcp_serve, agent_sign_in, desktop };

// Exact, byte-for-byte comparison of the first argument after the program path.
Route route_for(const std::vector<std::string>& args);

// A switch counts as set only when its value is exactly "1".
bool env_switch(const char* name);

// Opens each of the two log files (which must exist) in append mode and moves
// it onto descriptor 1 and then 2.
Status redirect_dev_logs();

// The launcher to run instead of this process when the executable lies in the
// development bundle: <bundle parent>/zarp-dev-launcher, with the bundle folder.
struct DevLauncher {
  std::filesystem::path launcher;
  std::filesystem::path bundle;
};
std::optional<DevLauncher> dev_launcher_for(const std::filesystem::path& executable);

// Makes descriptors 0-2 exist, ignores SIGPIPE and names the thread "main".
void prepare_process();

// Points the QML disk cache of the native views at the application's cache
// folder ($XDG_CACHE_HOME/<application identifier>/qmlcache) unless
// QML_DISK_CACHE_PATH is set. Qt reads it from the environment, so it is set
// while the process has its one thread: set later, a thread of GTK, GLib or
// WebKit reading the environment at that moment may find it half rewritten
// and crash. The native module keeps the same rule for hosts that did not.
void prepare_qml_cache_folder();

// The routine itself; returns the process exit status for the sub-commands and
// failed development starts. `desktop` starts the desktop application and does
// not return.
int dispatch_startup(int argc, char** argv, void (*desktop)(int, char**));

}  // namespace zarp::entry
