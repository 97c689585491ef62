#include "zarp/external_mcp/gateway.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <thread>
#include <vector>

#include "zarp/base/crypto.h"
#include "zarp/base/fs.h"
#include "zarp/db/row_fields.h"
#include "zarp/external_mcp/connection.h"
#include "zarp/external_mcp/credential.h"
#include "zarp/external_mcp/line_io.h"
#include "zarp/runtime/contained.h"
#include "zarp/runtime/thread_set.h"

namespace zarp::external_mcp {

namespace fs = std::filesystem;

namespace {

// After a failed accept (out of descriptors, say) the loop waits this long,
// so that a lasting failure does not spin.
constexpr std::chrono::milliseconds kAcceptFailurePause{10};

// Marks the table unusable should an exception leave its lock held.
class TableGuard {
 public:
  TableGuard(std::mutex& mutex, bool& poisoned)
      : lock_(mutex), poisoned_(poisoned), exceptions_(std::uncaught_exceptions()) {}
  ~TableGuard() {
    if (std::uncaught_exceptions() > exceptions_) poisoned_ = true;
  }
  bool poisoned() const { return poisoned_; }

 private:
  std::lock_guard<std::mutex> lock_;
  bool& poisoned_;
  int exceptions_;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool unix_address(const fs::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

// Whether a live process answers on the socket path.
bool someone_listens(const fs::path& path) {
  sockaddr_un address{};
  if (!unix_address(path, address)) return false;
  Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (probe.get() < 0) return false;
  return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Only processes of the user the program runs as may hand requests over.
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == ::geteuid();
}

// The relay's Request: connectionId, token and rpc required, legacy a
// boolean when present; other members ignored, repeated ones refused.
struct ParsedRequest {
  std::string connection_id;
  std::string token;
  Json rpc;
  bool legacy = false;
};

std::optional<ParsedRequest> parse_request(std::string_view line) {
  auto parsed = parse_json(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto id = parsed->find("connectionId");
  auto token = parsed->find("token");
  auto rpc = parsed->find("rpc");
  auto legacy = parsed->find("legacy");
  if (id == parsed->end() || !id->is_string() || token == parsed->end() || !token->is_string() || rpc == parsed->end())
    return std::nullopt;
  if (legacy != parsed->end() && !legacy->is_boolean()) return std::nullopt;
  return ParsedRequest{id->get<std::string>(), token->get<std::string>(), *rpc,
                       legacy != parsed->end() && legacy->get<bool>()};
}

Json rpc_id(const Json& rpc) {
  if (rpc.is_object()) {
    auto it = rpc.find("id");
    if (it != rpc.end()) return *it;
  }
  return nullptr;
}

}  // namespace

// A connection whose Request line is still coming in.
struct Reading {
  Fd fd;
  std::string line;
  std::chrono::steady_clock::time_point deadline;
};

struct Gateway::State {
  std::shared_ptr<PendingExternalRequests> pending;
  GatewayTimings timings;
  DeliverEvent deliver;
  std::string device_id;
  Fd listener;
  Fd wake_read, wake_write;  // a byte here ends the serving loop
  std::atomic<bool> stopping{false};
  std::thread serve_thread;
  runtime::ThreadSet workers;  // the hand-overs to the front end

  Result<Json> hand_over(const ParsedRequest& request) {
    const std::string request_id = ZARP_TRY(random_hex_token());
    auto slot = pending->add(request_id);
    if (!slot) return fail(errors::kResponseLock);
    Result<Json> answer = [&]() -> Result<Json> {
      // Stopping abandons the waiting slots; one added after that is not waited on.
      if (stopping.load()) return fail(errors::kGatewayUnavailable);
      Json payload = Json::object();
      payload["connectionId"] = request.connection_id;
      payload["credentialHash"] = sha256_hex(request.token);
      payload["deviceId"] = device_id;
      payload["legacy"] = request.legacy;
      payload["requestId"] = request_id;
      payload["rpc"] = request.rpc;
      ZARP_TRY_STATUS(deliver(payload));
      if (slot->wait_for(timings.answer) != std::future_status::ready) return fail(errors::kGatewayUnavailable);
      try {
        return slot->get();
      } catch (const std::future_error&) {  // the slot was closed without a value
        return fail(errors::kGatewayUnavailable);
      }
    }();
    pending->remove(request_id);
    return answer;
  }

  void answer(const Fd& connection, const ParsedRequest& request) {
    // Read without waiting by the serving thread, written here with waiting.
    if (const int flags = ::fcntl(connection.get(), F_GETFL); flags >= 0)
      (void)::fcntl(connection.get(), F_SETFL, flags & ~O_NONBLOCK);
    (void)set_socket_timeouts(connection.get(), {}, timings.send);
    auto handed = hand_over(request);
    Json reply = handed ? std::move(*handed) : gateway_error_reply(rpc_id(request.rpc));
    (void)send_all(connection.get(), dump_json(db::sorted(std::move(reply))) + "\n");
  }

  // The gateway's own error for a line that is no Request, or never came:
  // a few bytes, which a socket's buffer always takes, sent without waiting.
  static void refuse(const Fd& connection) {
    const std::string reply = dump_json(db::sorted(gateway_error_reply(nullptr))) + "\n";
    (void)::send(connection.get(), reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // A complete line: a Request goes to a worker while fewer than
  // kMaxPendingRequests are out; anything else gets the gateway's error.
  void dispatch(Reading reading) {
    auto request = parse_request(reading.line);
    if (!request) return refuse(reading.fd);
    auto waiting = pending->size();
    if (stopping.load() || !waiting || *waiting >= kMaxPendingRequests) return;  // closed unanswered, as at the door
    // Shared, so that the connection is closed also when no thread starts.
    auto owned = std::make_shared<Fd>(std::move(reading.fd));
    (void)workers.start(
        "mcp-gateway-conn",
        [this, owned, request = std::move(*request)] {
          answer(*owned, request);
          owned->reset();
        },
        kMaxPendingRequests);
  }

  // Takes what has arrived on a reading connection; true when it is done
  // with (dispatched, refused or closed).
  bool take_input(Reading& reading) {
    char chunk[8192];
    for (;;) {
      const size_t want = std::min(sizeof chunk, kMaxRequestLine + 1 - reading.line.size());
      const ssize_t got = ::recv(reading.fd.get(), chunk, want, MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      if (got <= 0) {  // the peer closed before a line feed, or the read failed
        refuse(reading.fd);
        return true;
      }
      const char* end = static_cast<const char*>(std::memchr(chunk, '\n', static_cast<size_t>(got)));
      reading.line.append(chunk, end ? static_cast<size_t>(end - chunk) + 1 : static_cast<size_t>(got));
      if (reading.line.size() > kMaxRequestLine) {
        refuse(reading.fd);
        return true;
      }
      if (end != nullptr) {
        dispatch(std::move(reading));
        return true;
      }
    }
  }

  // Takes every waiting connection. A newcomer takes the place of the
  // connection that has been read longest when all places are taken, so that
  // clients which connect and say nothing cannot keep others out.
  void accept_waiting(std::deque<Reading>& readings) {
    for (;;) {
      Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (connection.get() < 0) {
        if (errno == EINTR) continue;
        // Out of descriptors, say: waits a little, so that a lasting failure does not spin.
        if (errno != EAGAIN && errno != EWOULDBLOCK) std::this_thread::sleep_for(kAcceptFailurePause);
        return;
      }
      if (!peer_is_this_user(connection.get())) continue;
      auto waiting = pending->size();
      if (!waiting || *waiting >= kMaxPendingRequests) continue;
      if (readings.size() >= kMaxReadingConnections) readings.pop_front();
      Reading reading{std::move(connection), {}, std::chrono::steady_clock::now() + timings.receive};
      // A client usually sends its line with the connection: read it now.
      if (!take_input(reading)) readings.push_back(std::move(reading));
    }
  }

  void serve_loop() {
    std::deque<Reading> readings;
    std::vector<pollfd> polled;
    while (!stopping.load()) {
      polled.assign({pollfd{wake_read.get(), POLLIN, 0}, pollfd{listener.get(), POLLIN, 0}});
      auto now = std::chrono::steady_clock::now();
      auto next = now + std::chrono::seconds(1);  // also reaps finished workers
      for (const Reading& r : readings) {
        polled.push_back(pollfd{r.fd.get(), POLLIN, 0});
        next = std::min(next, r.deadline);
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
      if (::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait, 0))) < 0 && errno != EINTR)
        std::this_thread::sleep_for(kAcceptFailurePause);
      if (stopping.load() || polled[0].revents != 0) break;
      now = std::chrono::steady_clock::now();
      std::deque<Reading> still;
      for (size_t i = 0; i < readings.size(); ++i) {
        Reading& r = readings[i];
        if (polled[i + 2].revents != 0 && take_input(r)) continue;
        // The whole line has its time, however slowly it trickles in.
        if (now >= r.deadline) {
          refuse(r.fd);
          continue;
        }
        still.push_back(std::move(r));
      }
      readings = std::move(still);
      if (polled[1].revents != 0) accept_waiting(readings);
      workers.join_finished();
    }
  }

  // Ends the serving loop, abandons what waits for the front end and joins
  // every thread: nothing of the gateway runs afterwards.
  void stop() {
    stopping.store(true);
    if (wake_write.get() >= 0) (void)::write(wake_write.get(), "x", 1);
    if (serve_thread.joinable()) serve_thread.join();
    listener.reset();  // later clients are refused at once
    pending->abandon_all();
    workers.join_all();
  }
};

Json gateway_error_reply(const Json& id) {
  Json error = Json::object();
  error["code"] = -32000;
  error["message"] = errors::kGatewayUnavailable;
  Json reply = Json::object();
  reply["error"] = std::move(error);
  reply["id"] = id;
  reply["jsonrpc"] = "2.0";
  return reply;
}

std::optional<size_t> PendingExternalRequests::size() {
  TableGuard guard(mutex_, poisoned_);
  if (guard.poisoned()) return std::nullopt;
  return slots_.size();
}

std::optional<std::future<Json>> PendingExternalRequests::add(const std::string& id) {
  TableGuard guard(mutex_, poisoned_);
  if (guard.poisoned()) return std::nullopt;
  std::promise<Json> slot;
  auto future = slot.get_future();
  slots_.insert_or_assign(id, std::move(slot));
  return future;
}

void PendingExternalRequests::remove(const std::string& id) {
  TableGuard guard(mutex_, poisoned_);
  if (guard.poisoned()) return;
  slots_.erase(id);
}

void PendingExternalRequests::abandon_all() {
  TableGuard guard(mutex_, poisoned_);
  // Dropping a promise wakes its waiter with a broken promise.
  slots_.clear();
}

Status PendingExternalRequests::respond(const std::string& id, Json response) {
  TableGuard guard(mutex_, poisoned_);
  if (guard.poisoned()) return fail(errors::kResponseLock);
  auto it = slots_.find(id);
  if (it == slots_.end()) return ok();
  it->second.set_value(std::move(response));
  slots_.erase(it);
  return ok();
}

namespace {

// Never destroyed: detached connection threads may still use it at exit.
const std::shared_ptr<PendingExternalRequests>& process_table() {
  static auto* table = new std::shared_ptr<PendingExternalRequests>(std::make_shared<PendingExternalRequests>());
  return *table;
}

}  // namespace

PendingExternalRequests& pending_external_requests() { return *process_table(); }

Gateway::Gateway(std::shared_ptr<PendingExternalRequests> pending, GatewayTimings timings)
    : state_(std::make_shared<State>()) {
  state_->pending = std::move(pending);
  state_->timings = timings;
}

Gateway::~Gateway() { stop(); }

void Gateway::stop() { state_->stop(); }

Status Gateway::start(const McpServices& services, DeliverEvent deliver) {
  if (started_.load()) return ok();
  const fs::path dir = ZARP_TRY(external_mcp_dir(services));
  ZARP_TRY_STATUS(prepare_mcp_dir(dir));
  auto executable = services.executable();
  if (!executable) return fail(errors::kExecutableUnavailable);
  auto launcher = write_mcp_launcher(dir, executable->string());
  if (!launcher) return launcher.failure();
  const fs::path socket_path = dir / kGatewaySocketName;

  if (someone_listens(socket_path)) return fail(errors::kGatewayAlreadyRunning);
  std::error_code ec;
  if (fs::exists(socket_path, ec) && ::unlink(socket_path.c_str()) != 0) return fail(errors::kCannotRemoveStaleSocket);

  sockaddr_un address{};
  if (!unix_address(socket_path, address)) return fail(errors::kCannotBindSocket);
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0 || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0)
    return fail(errors::kCannotBindSocket);
  if (!protect_socket(socket_path).ok()) return fail(errors::kCannotProtectSocket);
  auto device = device_identity(services);
  if (!device) return device.failure();

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail(errors::kCannotBindSocket);
  Fd wake_read(wake[0]), wake_write(wake[1]);

  bool expected = false;
  if (!started_.compare_exchange_strong(expected, true)) return fail(errors::kGatewayAlreadyStarted);
  if (state_->stopping.load()) return fail(errors::kGatewayUnavailable);
  state_->deliver = std::move(deliver);
  state_->device_id = *device;
  state_->listener.reset(listener.release());
  state_->wake_read.reset(wake_read.release());
  state_->wake_write.reset(wake_write.release());
  try {
    state_->serve_thread = runtime::start_thread("mcp-gateway", [state = state_.get()] { state->serve_loop(); });
  } catch (const std::system_error&) {
    state_->listener.reset();
    started_.store(false);
    return fail(errors::kCannotBindSocket);
  }
  return ok();
}

Gateway& process_gateway() {
  // Never destroyed: it serves for the life of the process.
  static auto* gateway = new Gateway(process_table());
  return *gateway;
}

Status external_mcp_respond(PendingExternalRequests& pending, const std::string& request_id, Json response) {
  return pending.respond(request_id, std::move(response));
}

}  // namespace zarp::external_mcp
