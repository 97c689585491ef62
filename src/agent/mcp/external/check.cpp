#include "zarp/external_mcp/check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "zarp/base/child_process.h"
#include "zarp/base/sigpipe_guard.h"
#include "zarp/runtime/contained.h"

namespace zarp::external_mcp {

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kQueueCapacity = 4;

// Parsed reply lines (or kInvalidMcpResponse) from the reader to the
// checking thread; either side notices when the other has gone.
class ReplyQueue {
 public:
  using Element = std::variant<Json, std::string>;

  // False when the checking side has gone away.
  bool put(Element element) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return abandoned_ || items_.size() < kQueueCapacity; });
    if (abandoned_) return false;
    items_.push_back(std::move(element));
    cv_.notify_all();
    return true;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    cv_.notify_all();
  }
  void abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    cv_.notify_all();
  }
  // Nothing when the deadline passes or the queue is closed and empty.
  std::optional<Element> take(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_until(lock, deadline, [&] { return closed_ || !items_.empty(); })) return std::nullopt;
    if (items_.empty()) return std::nullopt;
    Element element = std::move(items_.front());
    items_.pop_front();
    cv_.notify_all();
    return element;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Element> items_;
  bool closed_ = false;
  bool abandoned_ = false;
};

void make_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Lines of the child's output into the queue until the output ends, a line
// is too long or unterminated, or the checking side has gone.
void check_reply_reader(int fd, ReplyQueue& queue) {
  std::string buffer;
  size_t scanned = 0;
  char chunk[8192];
  for (;;) {
    const size_t feed = buffer.find('\n', scanned);
    if (feed == std::string::npos) {
      scanned = buffer.size();
      if (buffer.size() > kMaxReplyLine) break;
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      buffer.append(chunk, static_cast<size_t>(got));
      continue;
    }
    if (feed + 1 > kMaxReplyLine) break;
    auto parsed = parse_json(std::string_view(buffer).substr(0, feed + 1), DuplicateKeys::keep_last);
    buffer.erase(0, feed + 1);
    scanned = 0;
    ReplyQueue::Element element = parsed ? ReplyQueue::Element(std::move(*parsed))
                                         : ReplyQueue::Element(std::string(errors::kInvalidMcpResponse));
    if (!queue.put(std::move(element))) break;
  }
  ::close(fd);
  queue.close();
}

bool write_line(int fd, const std::string& line) {
  SigpipeGuard guard;
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno == EPIPE) guard.note_raised();
      return false;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string message(int id, const char* method, Json params) {
  Json m = Json::object();
  m["id"] = id;
  m["jsonrpc"] = "2.0";
  m["method"] = method;
  m["params"] = std::move(params);
  return dump_json(m) + "\n";
}

const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// Steps shared by every reply: the request's id (same kind and value), no
// error, and no tool result marked as an error.
Status check_common(const Json& reply, int id) {
  const Json* reply_id = member(reply, "id");
  if (!reply_id || !json_equal(*reply_id, Json(id)) || member(reply, "error")) return fail(errors::kConnectionRejected);
  const Json* result = member(reply, "result");
  const Json* is_error = result ? member(*result, "isError") : nullptr;
  if (is_error && is_error->is_boolean() && is_error->get<bool>()) return fail(errors::kConnectionRejected);
  return ok();
}

Result<Json> converse(int input, ReplyQueue& queue) {
  Json initialize_params = Json::object();
  initialize_params["capabilities"] = Json::object();
  initialize_params["clientInfo"] = {{"name", "zarp-connection-check"}, {"version", "1"}};
  initialize_params["protocolVersion"] = "2025-11-25";
  const std::string requests[] = {
      message(1, "initialize", std::move(initialize_params)),
      message(2, "tools/list", Json::object()),
      message(3, "tools/call", Json{{"arguments", {{"source", "device"}}}, {"name", "zarp_get_context"}}),
  };
  size_t tools = 0;
  for (int id = 1; id <= 3; ++id) {
    if (!write_line(input, requests[id - 1])) return fail(errors::kCheckDisconnected);
    auto element = queue.take(Clock::now() + kReplyWait);
    if (!element) return fail(errors::kCheckTimedOut);
    if (auto* text = std::get_if<std::string>(&*element)) return fail(*text);
    const Json& reply = std::get<Json>(*element);
    ZARP_TRY_STATUS(check_common(reply, id));
    const Json* result = member(reply, "result");
    if (id == 1) {
      const Json* info = result ? member(*result, "serverInfo") : nullptr;
      const Json* name = info ? member(*info, "name") : nullptr;
      if (!name || !name->is_string() || name->get<std::string>() != kExpectedServerName)
        return fail(errors::kUnexpectedServer);
      if (!write_line(input, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                             "\n"))
        return fail(errors::kInputUnavailable);
    } else if (id == 2) {
      const Json* list = result ? member(*result, "tools") : nullptr;
      if (!list || !list->is_array()) return fail(errors::kMissingTools);
      if (list->empty()) return fail(errors::kNoTools);
      tools = list->size();
    }
  }
  Json answer = Json::object();
  answer["ok"] = true;
  answer["tools"] = tools;
  return answer;
}

}  // namespace

Result<Json> external_mcp_run_check(const Json& entry) {
  ChildSpec spec;
  const Json* command = member(entry, "command");
  if (!command || !command->is_string()) return fail(errors::kCannotStartLauncher);
  spec.program = command->get<std::string>();
  if (const Json* args = member(entry, "args"); args && args->is_array())
    for (const auto& arg : *args)
      if (arg.is_string()) spec.args.push_back(arg.get<std::string>());
  spec.own_group = true;
  auto started = ChildProcess::start(spec);
  if (!started) return fail(errors::kCannotStartLauncher);
  ChildProcess child = std::move(*started);
  const int input = child.release_input();
  const int output = child.release_output();
  const int error = child.release_error();
  make_blocking(input);
  make_blocking(output);
  make_blocking(error);

  ReplyQueue queue;
  std::thread reader;
  std::thread discard;
  Result<Json> answer = fail(errors::kCheckTimedOut);
  try {
    reader = runtime::start_thread("mcp-check-read", [output, &queue] { check_reply_reader(output, queue); });
    // Standard error is not looked at; it is read so the child never blocks on it.
    discard = runtime::start_thread("mcp-check-err", [error] {
      char sink[4096];
      for (;;) {
        const ssize_t n = ::read(error, sink, sizeof sink);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        break;
      }
      ::close(error);
    });
    answer = converse(input, queue);
  } catch (const std::system_error&) {
    if (!reader.joinable()) ::close(output);
    if (!discard.joinable()) ::close(error);
  }
  ::close(input);
  (void)child.kill_and_reap();
  queue.abandon();
  if (reader.joinable()) reader.join();
  if (discard.joinable()) discard.join();
  return answer;
}

Result<Json> external_mcp_check(const McpServices& services, std::string_view connection_id) {
  const auto dir = ZARP_TRY(external_mcp_dir(services));
  const Json entry = ZARP_TRY(external_mcp_server_entry(services, dir, connection_id));
  return external_mcp_run_check(entry);
}

}  // namespace zarp::external_mcp
