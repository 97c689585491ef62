#include "zarp/external_mcp/gateway.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

#include "zarp/base/crypto.h"
#include "zarp/base/fs.h"
#include "zarp/db/row_fields.h"
#include "zarp/external_mcp/connection.h"
#include "zarp/external_mcp/credential.h"
#include "zarp/external_mcp/line_io.h"
#include "zarp/runtime/contained.h"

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

struct Gateway::State {
  std::shared_ptr<PendingExternalRequests> pending;
  GatewayTimings timings;
  DeliverEvent deliver;
  std::string device_id;
  Fd listener;
  std::atomic<bool> stopping{false};
  std::thread accept_thread;

  Result<Json> hand_over(const ParsedRequest& request) {
    const std::string request_id = ZARP_TRY(random_hex_token());
    auto slot = pending->add(request_id);
    if (!slot) return fail(errors::kResponseLock);
    Result<Json> answer = [&]() -> Result<Json> {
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

  void serve(Fd connection) {
    (void)set_socket_timeouts(connection.get(), timings.receive, timings.send);
    Json answer = gateway_error_reply(nullptr);
    if (auto line = read_limited_line(connection.get(), kMaxRequestLine)) {
      if (auto request = parse_request(*line)) {
        auto handed = hand_over(*request);
        answer = handed ? std::move(*handed) : gateway_error_reply(rpc_id(request->rpc));
      }
    }
    (void)send_all(connection.get(), dump_json(db::sorted(std::move(answer))) + "\n");
  }

  void accept_loop(const std::shared_ptr<State>& self) {
    while (!stopping.load()) {
      Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (connection.get() < 0) {
        if (!stopping.load()) std::this_thread::sleep_for(kAcceptFailurePause);
        continue;
      }
      if (!peer_is_this_user(connection.get())) continue;
      auto waiting = pending->size();
      if (!waiting || *waiting >= kMaxPendingRequests) continue;
      // Shared, so that the connection is closed also when no thread starts.
      auto owned = std::make_shared<Fd>(connection.release());
      try {
        runtime::start_thread("mcp-gateway-conn", [self, owned] { self->serve(std::move(*owned)); }).detach();
      } catch (const std::system_error&) {}
    }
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

Gateway::~Gateway() {
  state_->stopping.store(true);
  if (state_->listener.get() >= 0) ::shutdown(state_->listener.get(), SHUT_RDWR);
  if (state_->accept_thread.joinable()) state_->accept_thread.join();
}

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
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0 || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0)
    return fail(errors::kCannotBindSocket);
  if (!protect_socket(socket_path).ok()) return fail(errors::kCannotProtectSocket);
  auto device = device_identity(services);
  if (!device) return device.failure();

  bool expected = false;
  if (!started_.compare_exchange_strong(expected, true)) return fail(errors::kGatewayAlreadyStarted);
  state_->deliver = std::move(deliver);
  state_->device_id = *device;
  state_->listener.reset(listener.release());
  try {
    state_->accept_thread = runtime::start_thread("mcp-gateway", [state = state_] { state->accept_loop(state); });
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
