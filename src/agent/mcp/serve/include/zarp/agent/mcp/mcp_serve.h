// `mcp-serve`: the MCP tool server an agent run's agent program starts from
// the application's executable. It answers over standard input and output
// from the run's snapshot file, appends accepted proposals to the run's
// proposals file and, in approval mode "request", asks the running
// application about each call through approval files in the run folder. One
// thread, no window, no application state.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"

namespace zarp::agent::mcp {

namespace serve_errors {
inline constexpr std::string_view kUsage = "mcp-serve 需要 --snapshot、--out 和 --mode";
inline constexpr std::string_view kUnsupportedMethod = "不支持这个方法";
inline constexpr std::string_view kCannotRecord = "无法记录建议";
}  // namespace serve_errors

inline constexpr std::string_view kServeSubcommand = "mcp-serve";
inline constexpr std::string_view kProtocolVersion = "2024-11-05";
inline constexpr int kUnsupportedMethodCode = -32601;

// Exit statuses.
inline constexpr int kServeEndOfInput = 0;
inline constexpr int kServeFailed = 1;
inline constexpr int kServeBadCommandLine = 2;

// What the command line sets, once, for the life of the server.
struct ServeOptions {
  std::filesystem::path snapshot;
  std::filesystem::path out;  // the proposals file; its folder is the run folder
  std::string mode;           // "ask", "plan" or "agent"
  std::string approval_mode = "auto";
};

// The options after "mcp-serve", in any order, each taking the next argument
// whatever it is, a later one replacing an earlier one, anything else
// ignored. Nothing for a bad command line; `usage` then tells whether the
// usage line is due (a required option missing) or not (a value not allowed).
std::optional<ServeOptions> parse_serve_options(const std::vector<std::string>& arguments, bool& usage);

// The approval request's wait for the application's answer.
struct ApprovalWait {
  std::chrono::milliseconds poll{100};
  std::chrono::seconds limit{124};  // whole seconds past this: not approved
};

struct McpServer {
  ServeOptions options;
  std::string snapshot;  // "{}" when the file could not be read as text
  std::string version;   // serverInfo.version
  ApprovalWait wait;
};

// The server for the options: reads the snapshot and, once per process,
// points semantic search at "search.sock" beside it.
McpServer make_mcp_server(ServeOptions options, std::string version);

// The answer to one message, or nothing (notifications, "initialized").
std::optional<Json> handle_mcp_message(const McpServer& server, const Json& message);

// The request loop over `in_fd` and `out_fd` until the input ends; the exit
// status.
int serve_mcp(const McpServer& server, int in_fd, int out_fd);

// The whole sub-command: `arguments` are those after "mcp-serve". The usage
// line goes to standard error.
int mcp_serve_main(const std::vector<std::string>& arguments, std::string version);

}  // namespace zarp::agent::mcp
