// The byte stream of the run's tool server: requests arrive on standard input
// either as one JSON object per line or as a header block with a
// Content-Length and a body of that many bytes; answers always leave as one
// JSON object per line.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::mcp {

namespace framing_errors {
inline constexpr std::string_view kMessageTooLarge = "mcp message too large";
inline constexpr std::string_view kHeaderTooLarge = "mcp header too large";
inline constexpr std::string_view kInvalidHeader = "invalid mcp header";
inline constexpr std::string_view kInvalidContentLength = "invalid mcp content length";
inline constexpr std::string_view kMissingContentLength = "missing mcp content length";
inline constexpr std::string_view kInvalidJson = "invalid mcp JSON";
inline constexpr std::string_view kNotAnObject = "mcp message must be an object";
inline constexpr std::string_view kTruncatedFrame = "truncated mcp frame";
}  // namespace framing_errors

// The largest message (a JSON line without its line feed, or a Content-Length).
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024 * 1024;
// The largest header block, its terminating blank line included.
inline constexpr std::size_t kMaxHeaderBytes = 8192;
inline constexpr std::size_t kReadChunkBytes = 4096;

// Fills `into` with at most `room` bytes; 0 at the end of input.
using ReadChunk = std::function<Result<std::size_t>(char* into, std::size_t room)>;

// Reads a descriptor, retrying interrupted reads; a descriptor that is not
// open counts as the end of input.
ReadChunk descriptor_reader(int fd);

// What the reader keeps between frames for the life of the server. `scanned`
// remembers how far a JSON line still without its line feed was searched.
struct McpInput {
  std::string buffer;
  std::size_t scanned = 0;
};

// The next message; nothing at a clean end of input; a framing error (one of
// framing_errors) or the read error otherwise. The frame's bytes leave the
// buffer, what follows stays for the next call.
Result<std::optional<Json>> read_mcp_frame(const ReadChunk& read, McpInput& input);

// Writes `value` as compact JSON (object keys in byte order at every depth)
// and one line feed to `fd`, whole, under a lock so two answers never
// interleave. The system's error text when the write fails.
Status write_mcp_message(int fd, const Json& value);

// The compact text write_mcp_message writes, without the line feed.
std::string mcp_message_text(const Json& value);

}  // namespace zarp::agent::mcp
