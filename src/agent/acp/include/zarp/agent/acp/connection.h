// The Agent Client Protocol connection: JSON-RPC 2.0 messages, one compact
// JSON object a line, over the two pipes of an agent process (its standard
// input and output). One connection per agent process, used by the one
// thread that runs the protocol session; nothing here is shared or locked.
//
// A request has no time limit of its own: whoever runs the session bounds it
// by killing the agent's process group, which ends the blocked read or write
// with one of the texts below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/agent/stream/io.h"
#include "zarp/agent/stream/stream.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::acp {

namespace errors {
inline constexpr std::string_view kWriteFailed = "无法把消息写给 Agent";
inline constexpr std::string_view kOutputBroken = kAgentOutputBrokenText;
inline constexpr std::string_view kAgentExited = "Agent 提前退出";
inline constexpr std::string_view kNotJson = "Agent 输出不是 JSON";
inline constexpr std::string_view kCallFailed = "ACP 调用失败";
// Between a method name and the agent's error text.
inline constexpr std::string_view kColon = "：";
}  // namespace errors

// The reader takes the agent's output in reads of this size.
inline constexpr std::size_t kReadChunkBytes = 8192;
// The longest line accepted from an agent (the in-app MCP server's bound,
// the one of every agent's output): an agent that writes more without a line
// feed is treated as broken instead of growing this process's memory without
// end.
inline constexpr std::size_t kMaxLineBytes = kMaxAgentLineBytes;

// What the user of a connection does with what the agent sends.
struct AcpClientHooks {
  // Every session update parsed from the agent's messages, in order.
  std::function<void(const AcpUpdate&)> on_update;
  // The `result` of the answer to a permission request (and, for the
  // question requests, of each question).
  std::function<Json(const Json& request)> decide_permission;
};

// {"outcome":{"outcome":"cancelled"}}: the decision of the users that
// never ask anybody (one-shot exchanges, probes).
Json acp_decide_cancelled(const Json& request);

struct AcpConnection {
  // The last configOptions an agent announced with "config_option_update",
  // until the session set-up takes it.
  std::optional<Json> pending_config_options;
  std::uint64_t next_request_id = 1;
  int write_fd = -1;
  int read_fd = -1;
  std::string buffer = std::string(kReadChunkBytes, '\0');
  std::size_t read_pos = 0;
  std::size_t filled = 0;

  // Takes ownership of both descriptors (closed by acp_close, at the latest
  // when the connection goes).
  AcpConnection(int write_descriptor, int read_descriptor) : write_fd(write_descriptor), read_fd(read_descriptor) {}
  ~AcpConnection();
  AcpConnection(const AcpConnection&) = delete;
  AcpConnection& operator=(const AcpConnection&) = delete;
};

// The message as one line: compact JSON, object keys in ascending byte
// order at every depth, then "\n".
std::string acp_message_line(const Json& message);

// Writes the message line completely (a signal-interrupted write is
// retried); any failure is kWriteFailed.
Status acp_send_message(int write_fd, const Json& message);

// The next line of the agent's output as one JSON value.
Result<Json> acp_read_message(AcpConnection& connection);

// Sends a request and waits for its response, handing everything else the
// agent sends to acp_dispatch_incoming. An error response fails with the
// method, "：" and acp_error_text of the error.
Result<Json> acp_request(AcpConnection& connection, std::string_view method, const Json& params,
                         const AcpClientHooks& hooks);

// Handles one message that is not the awaited response: session updates
// (kept configOptions announcements, updates to on_update, an answer when the
// update came as a request), the agent's own requests, and stray messages.
Status acp_dispatch_incoming(AcpConnection& connection, const Json& message, const AcpClientHooks& hooks);

// What a person reads of an error response's `error` member.
std::string acp_error_text(const Json& error);

// True when a message can be read now: buffered bytes, or input within the
// given time.
bool acp_wait_readable(AcpConnection& connection, std::int64_t seconds, std::int64_t nanoseconds);

// Closes the input end first (the agent sees the end of its input), then the
// output end; idempotent.
void acp_close(AcpConnection& connection);

// A lost connection between the agent and its model service (the agent's
// own words), which the run reports as a dropped turn.
bool is_model_connection_lost(std::string_view text);
// The run loop's name for the same test.
inline bool acp_connection_dropped(std::string_view text) { return is_model_connection_lost(text); }
// A dropped connection that is worth a second sign-in attempt.
bool is_retryable_disconnect(std::string_view text);

// A message whose "session/update" parameters announce configOptions: the
// announced array.
std::optional<Json> config_option_announcement(const Json& message);

}  // namespace zarp::agent::acp
