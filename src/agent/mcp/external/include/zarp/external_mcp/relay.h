// The relay `mcp-external`: the MCP server process an outside client starts
// through the launcher. It has no MCP logic of its own: each JSON-RPC line
// from standard input travels, wrapped in a Request with the connection's id
// and token, over a connection of its own to the gateway socket of the
// running program, and the gateway's answer line goes to standard output.
// No Qt, no window, no shell, no asynchronous runtime.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::external_mcp {

namespace errors {
inline constexpr const char* kRelayUsage = "Usage: zarp-calendar mcp-external --connection /absolute/credential.json";
inline constexpr const char* kDesktopNotRunning = "Open Zarp Calendar before connecting MCP";
inline constexpr const char* kCannotSetRelayTimeout = "Cannot set relay timeout";
inline constexpr const char* kCannotEncodeRequest = "Cannot encode relay request";
inline constexpr const char* kDesktopDisconnected = "Desktop disconnected";
inline constexpr const char* kInvalidDesktopResponse = "Invalid desktop response";
inline constexpr const char* kStdoutClosed = "stdout closed";
}  // namespace errors

// One client line, its line feed included.
inline constexpr size_t kMaxClientLine = 2097152;
// One answer line from the gateway, its line feed included.
inline constexpr size_t kMaxAnswerLine = 33554432;
inline constexpr const char* kParseErrorAnswer =
    R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";

// The record sent to the gateway for one client message, written compactly
// in this member order; `rpc` with the members of every object in ascending
// byte order.
struct RelayRequest {
  std::string connection_id;
  std::string token;
  Json rpc;
  bool legacy = false;
};
Result<std::string> encode_relay_request(const RelayRequest& request);

// The relay over the given descriptors; args are the whole command line
// (program, "mcp-external", "--connection", path). Gives the exit status: 0
// at the end of the input, 1 after a usage error or a failure (its text and
// a line feed on `err_fd`).
int external_mcp_relay(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd);

}  // namespace zarp::external_mcp
