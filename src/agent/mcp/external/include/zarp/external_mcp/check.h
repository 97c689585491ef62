// The connection check: the way an MCP client would use a connection, end to
// end. The launcher is started as a child and spoken to over its standard
// input and output (one JSON line each way): initialize, the initialized
// notification, tools/list and one tools/call. Success means the connection
// file, launcher, program, gateway, page and grant all agree.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/external_mcp/launcher.h"

namespace zarp::external_mcp {

namespace errors {
inline constexpr const char* kCheckInterrupted = "MCP check interrupted";
inline constexpr const char* kCannotStartLauncher = "Cannot start MCP launcher";
inline constexpr const char* kInputUnavailable = "MCP input unavailable";
inline constexpr const char* kCheckDisconnected = "Desktop disconnected; open Zarp Calendar";
inline constexpr const char* kCheckTimedOut = "MCP timed out or desktop is closed";
inline constexpr const char* kInvalidMcpResponse = "Invalid MCP response";
inline constexpr const char* kConnectionRejected =
    "Connection rejected; check active account, workspace and revocation status";
inline constexpr const char* kUnexpectedServer = "Unexpected MCP server";
inline constexpr const char* kMissingTools = "Missing MCP tools";
inline constexpr const char* kNoTools = "No MCP tools discovered";
}  // namespace errors

// One reply line, its line feed included.
inline constexpr size_t kMaxReplyLine = 2097152;
inline constexpr std::chrono::seconds kReplyWait{16};
inline constexpr const char* kExpectedServerName = "zarp-calendar-external";

// Runs the client entry ({command, args}) as a child and checks it; answers
// {"ok": true, "tools": n}. The child and the reader thread are gone when it
// answers, whatever the answer.
Result<Json> external_mcp_run_check(const Json& entry);

// The check of a connection: its entry (which checks the file and refreshes
// the launcher), then the run.
Result<Json> external_mcp_check(const McpServices& services, std::string_view connection_id);

}  // namespace zarp::external_mcp
