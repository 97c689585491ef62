#include "zarp/agent/socket/run_search_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "zarp/base/fs.h"
#include "zarp/base/json.h"
#include "zarp/runtime/contained.h"
#include "zarp/search_index/agent_search.h"

namespace zarp::agent::socket {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The listener is polled, never left blocked in accept, so that the thread
// sees the stop flag: this often while idle, and a pause after a failed
// accept so that a persistent failure does not spin.
constexpr milliseconds kIdlePoll{20};
constexpr milliseconds kFailurePause{100};
// A connection's whole request must arrive within this, and its answer must
// be taken within it too: a client that stalls cannot hold the only serving
// thread.
constexpr milliseconds kConnectionLimit{2000};
// Waits on one connection are cut into slices this long to look at the flag.
constexpr milliseconds kStopSlice{100};
constexpr size_t kReadChunk = 8192;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Server {
  Fd listener;
  std::shared_ptr<std::atomic<bool>> stop;
  search_index::SearchIndexRegistry* search;
  std::string owner;
};

bool stopped(const Server& server) { return server.stop->load(std::memory_order_acquire); }

// Waits for `events` on `fd` until `deadline`, looking at the stop flag
// between slices. False on time-out, stop or failure.
bool wait_ready(const Server& server, int fd, short events, Clock::time_point deadline) {
  for (;;) {
    if (stopped(server)) return false;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kStopSlice).count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// One request line, without its line feed: up to the first line feed or the
// end of the stream. Nothing when the peer is too slow, the line is too long
// or the read fails.
std::optional<std::string> read_request(const Server& server, int fd, Clock::time_point deadline) {
  std::string line;
  char chunk[kReadChunk];
  for (;;) {
    if (!wait_ready(server, fd, POLLIN, deadline)) return std::nullopt;
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    const std::string_view part(chunk, static_cast<size_t>(got));
    const size_t feed = part.find('\n');
    line.append(part.substr(0, feed));
    if (line.size() > kMaxRequestBytes) return std::nullopt;
    if (feed != std::string_view::npos) break;
  }
  return line;
}

void write_answer(const Server& server, int fd, std::string_view answer, Clock::time_point deadline) {
  while (!answer.empty()) {
    if (!wait_ready(server, fd, POLLOUT, deadline)) return;
    const ssize_t sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    answer.remove_prefix(static_cast<size_t>(sent));
  }
}

std::string answer_for(const Server& server, std::string_view line) {
  auto request = parse_json(line);
  if (!request.ok()) return std::string(kUnavailableAnswer);
  return runtime::catch_everything(
      [&]() -> std::string {
        auto found = search_index::search_index_tool_search(*server.search, server.owner, *request);
        return found ? dump_json(*found) : std::string(kUnavailableAnswer);
      },
      [] { return std::string(kUnavailableAnswer); });
}

// Only processes running as this user may ask: the socket's mode and the run
// folder's keep others out already, and this holds even if either is widened.
bool peer_allowed(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  return peer.uid == ::geteuid();
}

void serve_connection(const Server& server, int fd) {
  const auto deadline = Clock::now() + kConnectionLimit;
  auto line = read_request(server, fd, deadline);
  if (!line) return;
  const std::string answer = answer_for(server, *line) + "\n";
  write_answer(server, fd, answer, deadline);
}

void serve(const Server& server) {
  while (!stopped(server)) {
    pollfd entry{server.listener.get(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(kIdlePoll.count()));
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    Fd connection(ready > 0 ? ::accept4(server.listener.get(), nullptr, nullptr, SOCK_CLOEXEC) : -1);
    if (connection.get() < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      std::this_thread::sleep_for(kFailurePause);
      continue;
    }
    if (!peer_allowed(connection.get())) {
      std::this_thread::sleep_for(kFailurePause);
      continue;
    }
    serve_connection(server, connection.get());
  }
}

}  // namespace

RunSearchSocket::~RunSearchSocket() {
  stop_->store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::unique_ptr<RunSearchSocket> run_search_socket_open(search_index::SearchIndexRegistry* search,
                                                        const std::filesystem::path& run_folder) {
  if (search == nullptr) return nullptr;
  auto owner = search_index::active_owner(*search);
  if (!owner || search_index::find_open_index(*search, *owner) == nullptr) return nullptr;

  const std::filesystem::path path = run_folder / kSocketFileName;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return nullptr;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);

  // Non-blocking and closed on exec from the start: the agent and the tool
  // server are children of this process and must not inherit the listener.
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return nullptr;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return nullptr;
  // Removes the file again when anything below fails.
  auto unbind = [&path] {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  };
  if (::listen(listener.get(), SOMAXCONN) != 0) {
    unbind();
    return nullptr;
  }
  // A failure leaves the socket as bound: the run folder (0700) and the peer
  // check keep other users out all the same.
  (void)protect_socket(path);

  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto server = std::make_shared<Server>(Server{std::move(listener), stop, search, std::move(*owner)});
  std::thread thread;
  try {
    thread = runtime::start_thread(std::string(kThreadName), [server] { serve(*server); });
  } catch (const std::system_error&) {
    unbind();
    return nullptr;
  }
  return std::make_unique<RunSearchSocket>(path, std::move(stop), std::move(thread));
}

}  // namespace zarp::agent::socket
