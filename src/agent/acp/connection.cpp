// The JSON-RPC layer over the agent's two pipes. Framing is one JSON value a
// line; responses are matched by an integer `id` and the absence of `method`
// (an agent's own request may reuse our id), everything else is routed.
#include "zarp/agent/acp/connection.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "zarp/agent/acp/agent_requests.h"
#include "zarp/agent/acp/updates.h"
#include "zarp/base/utf8.h"
#include "zarp/db/row_fields.h"

namespace zarp::agent::acp {

namespace {

constexpr std::string_view kSessionUpdate = "session/update";

// The runtime hands over the pipes of a started child non-blocking; a pipe
// that is not ready is waited for, like a blocking one.
bool wait_for(int fd, short events) {
  pollfd p{fd, events, 0};
  int r;
  do {
    // A timeout of -1 waits without limit; a signal that interrupts the wait just starts it again.
    r = ::poll(&p, 1, -1);
  } while (r < 0 && errno == EINTR);
  // A closed or broken pipe also makes poll return above 0. The read or write that follows then
  // reports the real condition.
  return r > 0;
}

bool write_all(int fd, std::string_view bytes) {
  // A pipe may accept only part of the data, so the view shrinks by what was written until nothing
  // is left.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(fd, POLLOUT)) return false;
      continue;
    }
    // Zero counts as failure too; carrying on without progress could loop forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The integer value of an `id` that is a JSON integer within i64; floats
// (1.0) and strings never match a request.
std::optional<std::int64_t> integer_id(const Json& id) {
  // Tested first because is_number_integer is also true for unsigned values; without this branch a
  // number above INT64_MAX would be converted to a wrong signed one.
  if (id.is_number_unsigned()) {
    const auto v = id.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (id.is_number_integer()) return id.get<std::int64_t>();
  return std::nullopt;
}

void hand_updates(const Json& message, const AcpClientHooks& hooks) {
  for (const AcpUpdate& update : acp_parse_update(message))
    if (hooks.on_update) hooks.on_update(update);
}

}  // namespace

// The connection owns both descriptors. acp_close sets them to -1, so an explicit close beforehand
// does no harm.
AcpConnection::~AcpConnection() { acp_close(*this); }

// The unused parameter gives it the signature of a PermissionDecision, so it can itself be used as
// one.
Json acp_decide_cancelled(const Json&) { return Json{{"outcome", {{"outcome", "cancelled"}}}}; }

std::string acp_message_line(const Json& message) {
  std::string line;
  line.reserve(128);
  line += dump_json(db::sorted(message));
  line += '\n';
  return line;
}

Status acp_send_message(int write_fd, const Json& message) {
  // A failure can come after part of the line has gone out, so the agent may be left with an
  // unfinished message.
  if (write_fd < 0 || !write_all(write_fd, acp_message_line(message))) return fail(std::string(errors::kWriteFailed));
  return ok();
}

// Takes one line per call and leaves the bytes after it in the buffer, between read_pos and
// filled. If a read brings "{}\n{}\n", the first call moves read_pos to 3 and the second gets its
// line without reading again.
Result<Json> acp_read_message(AcpConnection& c) {
  std::string line;
  bool got_any = false;
  for (;;) {
    // The buffer is refilled only once it is used up, since a read overwrites it from the start.
    if (c.read_pos == c.filled) {
      if (c.read_fd < 0) return fail(std::string(errors::kOutputBroken));
      ssize_t n;
      for (;;) {
        n = ::read(c.read_fd, c.buffer.data(), c.buffer.size());
        if (n >= 0 || errno == EINTR) {
          if (n >= 0) break;
          continue;
        }
        // A pipe that is merely not ready is waited for and read again; any other error leaves the
        // loop with n below 0.
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_for(c.read_fd, POLLIN)) break;
      }
      if (n < 0) return fail(std::string(errors::kOutputBroken));
      c.read_pos = 0;
      c.filled = static_cast<std::size_t>(n);
      // Zero bytes means the agent's side of the pipe is closed. With nothing collected that is
      // the agent's exit.
      if (n == 0) {
        if (!got_any) return fail(std::string(errors::kAgentExited));
        break;  // a last line without its line feed still counts
      }
    }
    const char* start = c.buffer.data() + c.read_pos;
    const std::size_t available = c.filled - c.read_pos;
    const void* newline = std::memchr(start, '\n', available);
    const std::size_t take =
        newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1 : available;
    // The extra byte leaves room for the line feed. Testing before the append keeps an endless
    // line from filling memory.
    if (line.size() + take > kMaxLineBytes + 1) return fail(std::string(errors::kOutputBroken));
    line.append(start, take);
    c.read_pos += take;
    got_any = true;
    if (newline != nullptr) break;
  }
  // Checked on the whole line, because a character of several bytes may be split between two
  // reads.
  if (!is_valid_utf8(line)) return fail(std::string(errors::kOutputBroken));
  auto parsed = parse_json(line);
  if (!parsed.ok()) return fail(std::string(errors::kNotJson));
  return std::move(parsed).value();
}

Result<Json> acp_request(AcpConnection& c, std::string_view method, const Json& params, const AcpClientHooks& hooks) {
  // The id is used up even when sending fails, so a later call does not reuse it.
  const std::uint64_t id = c.next_request_id++;
  Json request = Json::object();
  request["jsonrpc"] = "2.0";
  request["id"] = id;
  request["method"] = std::string(method);
  request["params"] = params;
  ZARP_TRY_STATUS(acp_send_message(c.write_fd, request));
  // Waits without a time limit for the matching response. Messages that arrive meanwhile are
  // dispatched from here, so hooks run inside this call; an agent that needs a permission before
  // it can respond would otherwise wait forever.
  for (;;) {
    Json message = ZARP_TRY(acp_read_message(c));
    if (message.is_object() && !message.contains("method") && message.contains("id")) {
      const auto got = integer_id(message["id"]);
      // The sign test matters because the cast turns -1 into 18446744073709551615.
      if (got && static_cast<std::uint64_t>(*got) == id && *got >= 0) {
        // An error takes precedence over a result in the same response. A response with neither
        // counts as success and gives an empty object.
        if (message.contains("error"))
          return fail(std::string(method) + std::string(errors::kColon) + acp_error_text(message["error"]));
        if (message.contains("result")) return message["result"];
        return Json::object();
      }
    }
    ZARP_TRY_STATUS(acp_dispatch_incoming(c, message, hooks));
  }
}

std::optional<Json> config_option_announcement(const Json& message) {
  if (!message.is_object()) return std::nullopt;
  const auto method = message.find("method");
  if (method == message.end() || *method != kSessionUpdate) return std::nullopt;
  const Json::json_pointer pointer("/params/update");
  if (!message.contains(pointer)) return std::nullopt;
  const Json& update = message.at(pointer);
  if (!update.is_object()) return std::nullopt;
  const auto kind = update.find("sessionUpdate");
  const auto options = update.find("configOptions");
  if (kind == update.end() || *kind != "config_option_update" || options == update.end() || !options->is_array())
    return std::nullopt;
  // Returned as a copy, so it does not depend on the life of the message.
  return *options;
}

Status acp_dispatch_incoming(AcpConnection& c, const Json& message, const AcpClientHooks& hooks) {
  const bool is_object = message.is_object();
  // This branch must stay ahead of the one for agent requests: an update that carries an id would
  // otherwise be answered there as an unknown method.
  if (is_object && message.contains("method") && message["method"] == kSessionUpdate) {
    // A newer announcement replaces one not yet picked up. The message still goes on to the update
    // hook.
    if (auto announced = config_option_announcement(message)) c.pending_config_options = std::move(*announced);
    hand_updates(message, hooks);
    if (message.contains("id")) return acp_answer_update_request(c.write_fd, message);
    return ok();
  }
  if (is_object && message.contains("id") && message.contains("method"))
    return acp_answer_agent_request(c.write_fd, message, hooks.decide_permission);
  // What remains has no method or no id, such as a response to another id. It is offered to the
  // update parser and gets no answer.
  hand_updates(message, hooks);
  return ok();
}

std::string acp_error_text(const Json& error) {
  std::string text(errors::kCallFailed);
  if (error.is_object()) {
    const auto message = error.find("message");
    if (message != error.end() && message->is_string()) text = message->get<std::string>();
  }
  std::optional<std::string> detail;
  if (error.is_object()) {
    const auto data = error.find("data");
    if (data != error.end() && data->is_object()) {
      auto pick = data->find("details");
      // `message` is consulted only when `details` is absent, not when it is empty.
      if (pick == data->end()) pick = data->find("message");
      if (pick != data->end()) detail = pick->is_string() ? pick->get<std::string>() : dump_json(*pick);
    }
  }
  // A detail that repeats the message is left out: "Bad" with details "no key" gives both joined
  // by kColon, while "Bad" with data message "Bad" gives "Bad" once.
  if (detail && !detail->empty() && *detail != text) return text + std::string(errors::kColon) + *detail;
  return text;
}

bool acp_wait_readable(AcpConnection& c, std::int64_t seconds, std::int64_t nanoseconds) {
  // Bytes already in the buffer are invisible to poll, so they have to be checked first.
  if (c.read_pos < c.filled) return true;
  if (c.read_fd < 0) return false;
  const std::int64_t total = seconds * 1000 + nanoseconds / 1000000;
  // poll takes an int, and a negative value would mean no limit, hence the clamp to 0..INT_MAX. 1
  // s and 500000000 ns give 1500; 999999 ns alone rounds down to 0, a check without waiting.
  const int ms = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(total, 0), INT_MAX));
  pollfd p{c.read_fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, ms);
  } while (r < 0 && errno == EINTR);
  // Also true when the agent has closed its end; the next read then reports that.
  return r > 0;
}

void acp_close(AcpConnection& c) {
  if (c.write_fd >= 0) ::close(c.write_fd);
  // The -1 marks the descriptor as gone, so a second close does not hit a number the system has
  // since given to something else. Reads and writes after this fail on the same mark.
  c.write_fd = -1;
  c.buffer.clear();
  c.buffer.shrink_to_fit();
  c.read_pos = c.filled = 0;
  if (c.read_fd >= 0) ::close(c.read_fd);
  c.read_fd = -1;
  c.pending_config_options.reset();
}

bool is_model_connection_lost(std::string_view text) {
  // Plain case-sensitive search; the phrase may stand anywhere in the text.
  for (std::string_view needle : {"before secure TLS connection", "tls handshake eof",
                                  "socket connection was closed unexpectedly", "WritableIterable is closed"})
    if (text.find(needle) != std::string_view::npos) return true;
  return false;
}

bool is_retryable_disconnect(std::string_view text) {
  // Has to come first because the lists can overlap: "socket disconnected before secure TLS
  // connection" contains a phrase from each and must not count as retryable.
  if (is_model_connection_lost(text)) return false;
  for (std::string_view needle : {"socket disconnected", "ECONNRESET", "EPIPE", "aborted"})
    if (text.find(needle) != std::string_view::npos) return true;
  return false;
}

}  // namespace zarp::agent::acp
