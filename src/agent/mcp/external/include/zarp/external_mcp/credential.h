// The credential of one outside MCP client: a file in the external MCP folder
// holding the connection id, a random token and the gateway socket's path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::external_mcp {

namespace errors {
inline constexpr const char* kInvalidConnectionId = "Invalid connection ID";
inline constexpr const char* kCannotCreateDirectory = "Cannot create MCP directory";
inline constexpr const char* kCannotProtectDirectory = "Cannot protect MCP directory";
inline constexpr const char* kCannotCreateCredential = "Cannot create MCP credential";
inline constexpr const char* kCannotSaveCredential = "Cannot save credential";
}  // namespace errors

inline constexpr const char* kGatewaySocketName = "gateway.sock";

// 1 to 100 characters, each an ASCII letter, digit or "-".
bool valid_connection_id(std::string_view id);

// "zarp-calendar-" and the first 12 characters of the id once "-" is removed.
std::string server_name(std::string_view connection_id);

// Creates the folder with missing ancestors and restricts it to its owner.
Status prepare_mcp_dir(const std::filesystem::path& dir);

struct CreatedCredential {
  std::filesystem::path path;  // <dir>/<connectionId>.json
  std::string token;           // 64 lower-case hex characters
  std::string token_hash;      // SHA-256 of the token text, hex
};

// Writes a new credential file (mode 0600, never over an existing one) and
// flushes it to disk. A file left half-written by a failed write is removed
// again, so that a retry with the same id can succeed.
Result<CreatedCredential> create_credential(const std::filesystem::path& dir, std::string_view connection_id);

}  // namespace zarp::external_mcp
