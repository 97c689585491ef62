// What an MCP client is given: the launcher script "zarp-calendar-mcp" in the
// external MCP folder, which reads the program's current path from
// "executable-path" and starts it as the relay, and the client entry
// {command: launcher, args: ["--connection", connection file]}. Every entry
// built rewrites both files, so the launcher follows the program when it is
// moved or updated.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::external_mcp {

namespace errors {
inline constexpr const char* kExecutableUnavailable = "Executable unavailable";
inline constexpr const char* kInvalidExecutablePath = "Invalid executable path";
inline constexpr const char* kRefusesLinks = "MCP setup refuses links or non-files";
inline constexpr const char* kCannotSaveMcpFile = "Cannot save MCP file";
}  // namespace errors

inline constexpr const char* kExecutablePathFile = "executable-path";
inline constexpr const char* kLauncherName = "zarp-calendar-mcp";
inline constexpr const char* kMovedMessage =
    "Open Zarp Calendar to refresh its MCP launcher after moving or upgrading the app.";

// What the connection files' operations need from the process: its data
// folder and the path of the running program. Tests give their own.
struct McpServices {
  std::function<Result<std::filesystem::path>()> data_folder;
  std::function<Result<std::filesystem::path>()> executable;
};
// The data folder's resolver and /proc/self/exe.
McpServices process_services();

// The data folder's "external-mcp" (nothing is created), or the data
// folder's failure text.
Result<std::filesystem::path> external_mcp_dir(const McpServices& services);

// Replaces a file in one step (written beside it, flushed, renamed over it,
// mode exactly `mode`); refuses a target that is a link or not a regular
// file. The target holds its old content or the new one, never half of it.
Status write_mcp_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// The launcher's text for the given "executable-path" file: that path
// quoted for /bin/sh.
std::string launcher_script(const std::filesystem::path& executable_path_file);

// Writes "executable-path" (0600) and the launcher (0700) in `dir` and
// returns the launcher's path.
Result<std::filesystem::path> write_mcp_launcher(const std::filesystem::path& dir, const std::string& executable);

// {"args": ["--connection", file], "command": launcher}.
Json mcp_server_entry_json(const std::filesystem::path& launcher, const std::filesystem::path& connection_file);

// Checks the connection file of `connection_id` in `dir` (owner, mode, size,
// its id and its socket path), rewrites the launcher for the running program
// and returns the client entry.
Result<Json> external_mcp_server_entry(const McpServices& services, const std::filesystem::path& dir,
                                       std::string_view connection_id);

}  // namespace zarp::external_mcp
