// One JSON line over a connected Unix socket, as the relay and the gateway
// exchange them: one message a connection, each way one line.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::external_mcp {

namespace errors {
inline constexpr const char* kReadFailed = "MCP read failed";
inline constexpr const char* kLineTooLong = "MCP message exceeds limit or is incomplete";
}  // namespace errors

// Receives up to and including the first line feed (the rest of that chunk
// is dropped). kReadFailed when receiving fails (a receive time-out
// included); kLineTooLong when more than `limit` bytes come without a line
// feed or the peer closes before one.
Result<std::string> read_limited_line(int fd, size_t limit);

// Sends every byte; a send that writes nothing, or fails, fails.
Status send_all(int fd, std::string_view bytes);

// Sets the receive (and send) time-out of a socket; zero leaves it unset.
bool set_socket_timeouts(int fd, std::chrono::milliseconds receive, std::chrono::milliseconds send);

}  // namespace zarp::external_mcp
