// An outside MCP client's connection: a file in the external MCP folder
// ("external-mcp" in the data folder) holding the connection id, a random
// token and the gateway socket's path. The token stays in that file: the
// front end only ever sees its SHA-256.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::external_mcp {

namespace errors {
inline constexpr const char* kInvalidConnectionId = "Invalid connection ID";
inline constexpr const char* kCannotCreateDirectory = "Cannot create MCP directory";
inline constexpr const char* kCannotProtectDirectory = "Cannot protect MCP directory";
inline constexpr const char* kCannotCreateCredential = "Cannot create MCP credential";
inline constexpr const char* kCannotSaveCredential = "Cannot save credential";
inline constexpr const char* kConnectionFileMissing = "Connection file missing; create a new connection";
inline constexpr const char* kConnectionFileNotPrivate = "Connection file must be owned by this OS user and mode 0600";
inline constexpr const char* kCannotReadConnectionFile = "Cannot read connection file";
inline constexpr const char* kInvalidConnectionFile = "Invalid connection file";
inline constexpr const char* kDeviceIdentityUnavailable = "Device identity unavailable";
}  // namespace errors

inline constexpr const char* kFolderName = "external-mcp";
inline constexpr const char* kGatewaySocketName = "gateway.sock";
inline constexpr size_t kMaxConnectionFileBytes = 4096;

// 1 to 100 bytes, each an ASCII letter, digit or "-".
Status check_connection_id(std::string_view id);

// "zarp-calendar-" and the first 12 characters of the id once every "-" is
// removed: the key of the entry in every client's settings.
std::string external_mcp_server_name(std::string_view connection_id);

// 32 bytes of the kernel's random generator as 64 lower-case hex digits.
Result<std::string> random_hex_token();

// Creates the folder with missing ancestors and restricts it to its owner.
Status prepare_mcp_dir(const std::filesystem::path& dir);

// The connection file's record, written once with its keys in this order.
struct Credential {
  std::string connection_id;
  std::string token;
  std::string socket;
};
std::string encode_credential(const Credential& credential);
// The three keys present, each once and a string; others are ignored.
Result<Credential> parse_credential(std::string_view text);

// Reads a connection file after checking it is a regular file (not a link)
// of this user with exactly the permission bits 0600 and at most 4096
// bytes. A path whose status cannot be read gives `missing_text`.
Result<std::string> read_connection_file(const std::filesystem::path& path, const char* missing_text);

struct CreatedCredential {
  std::filesystem::path path;  // <dir>/<connectionId>.json
  std::string token;           // 64 lower-case hex characters
  std::string token_hash;      // SHA-256 of the token text, hex
};

// Writes a new connection file (mode 0600, never over an existing one) and
// flushes it to disk. A file left half-written by a failed write is removed
// again, so that a retry with the same id can succeed.
Result<CreatedCredential> create_credential(const std::filesystem::path& dir, std::string_view connection_id);

}  // namespace zarp::external_mcp
