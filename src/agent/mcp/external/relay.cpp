/*
 * Carries JSON-RPC lines between standard input and output and the gateway's socket, strictly one
 * at a time: the next line is read after the last answer has arrived. The credential file is read
 * once at the start and its id and token go with each message. A line that is not JSON is answered
 * here and the loop goes on; a failure on the way to or from the gateway ends the relay with
 * status 1.
 */
#include "zarp/external_mcp/relay.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "zarp/base/fs.h"
#include "zarp/db/row_fields.h"
#include "zarp/external_mcp/credential.h"
#include "zarp/external_mcp/line_io.h"

namespace zarp::external_mcp {

namespace {

// Bounds each wait for bytes of an answer, not the whole answer; when it runs out the read fails
// and the relay ends.
constexpr std::chrono::seconds kAnswerWait{15};

// Reads standard input line by line through one buffer.
class InputLines {
 public:
  explicit InputLines(int fd) : fd_(fd) {}

  // The next line with its line feed; nothing at the end of the input, on a
  // read failure, for a line longer than the limit or a last line without a
  // line feed (the relay then ends without a word).
  std::optional<std::string> next() {
    for (;;) {
      // One read may bring several lines, so the buffer is searched before more is read. The
      // search resumes at scanned_, so a long line arriving in pieces is not searched from its
      // start each time.
      const size_t feed = buffer_.find('\n', scanned_);
      if (feed != std::string::npos) {
        if (feed + 1 > kMaxClientLine) return std::nullopt;
        std::string line = buffer_.substr(0, feed + 1);
        buffer_.erase(0, feed + 1);
        // The rest has moved to the front and may already hold a whole line.
        scanned_ = 0;
        return line;
      }
      scanned_ = buffer_.size();
      if (buffer_.size() >= kMaxClientLine + 1) return std::nullopt;
      char chunk[8192];
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;  // end, EBADF and every other failure
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

 private:
  int fd_;
  std::string buffer_;
  // Bytes at the front of buffer_ known to hold no line feed.
  size_t scanned_ = 0;
};

// Owns the descriptor and closes it on every way out of forward. Copying is barred, as two owners
// would close it twice; a negative value means no connection and is left alone.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int connect_unix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path is refused too, leaving room for the terminating zero that the
  // cleared address supplies.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    ::close(fd);
    return -1;
  }
  return fd;
}

bool is_initialize(const Json& message) {
  if (!message.is_object()) return false;
  auto method = message.find("method");
  return method != message.end() && method->is_string() && method->get<std::string>() == "initialize";
}

// What is not an object, a list included, counts as a notification, and its answer is not printed.
// An id of null still counts as an id.
bool is_notification(const Json& message) { return !message.is_object() || !message.contains("id"); }

// One client message through the gateway: its answer line, or the failure
// that ends the relay.
Result<std::string> forward(const Credential& credential, const Json& message, bool legacy) {
  Socket socket(connect_unix(credential.socket));
  if (socket.get() < 0) return fail(errors::kDesktopNotRunning);
  if (!set_socket_timeouts(socket.get(), kAnswerWait, std::chrono::milliseconds{0}))
    return fail(errors::kCannotSetRelayTimeout);
  auto encoded = encode_relay_request({credential.connection_id, credential.token, message, legacy});
  if (!encoded) return fail(errors::kCannotEncodeRequest);
  if (!send_all(socket.get(), *encoded + "\n").ok()) return fail(errors::kDesktopDisconnected);
  return read_limited_line(socket.get(), kMaxAnswerLine);
}

// A failure to write the text is ignored: the exit status still tells of the error.
int failed(int err_fd, const std::string& text) {
  (void)write_all(err_fd, text + "\n");
  return 1;
}

}  // namespace

Result<std::string> encode_relay_request(const RelayRequest& request) {
  Json record = Json::object();
  record["connectionId"] = request.connection_id;
  record["token"] = request.token;
  record["rpc"] = db::sorted(request.rpc);
  record["legacy"] = request.legacy;
  std::string text;
  text.reserve(128);
  text += dump_json(record);
  return text;
}

int external_mcp_relay(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd) {
  if (args.size() != 4 || args[2] != "--connection") return failed(err_fd, errors::kRelayUsage);
  const std::string& path = args[3];
  struct stat st {};
  // Tested before the form of the path, so a missing file gives the read error even when its path
  // is relative.
  if (::lstat(path.c_str(), &st) != 0) return failed(err_fd, errors::kCannotReadConnectionFile);
  if (path.empty() || path[0] != '/') return failed(err_fd, errors::kConnectionFileNotPrivate);
  auto text = read_connection_file(path, errors::kCannotReadConnectionFile);
  if (!text) return failed(err_fd, text.error());
  auto credential = parse_credential(*text);
  if (!credential) return failed(err_fd, credential.error());

  // Turns true once an initialize was answered with a result and stays so; the initialize itself
  // still travels with false.
  bool legacy = false;
  InputLines input(in_fd);
  while (auto line = input.next()) {
    auto message = parse_json(*line, DuplicateKeys::keep_last);
    if (!message) {
      if (!write_all(out_fd, std::string(kParseErrorAnswer) + "\n")) return failed(err_fd, errors::kStdoutClosed);
      continue;
    }
    auto answer = forward(*credential, *message, legacy);
    if (!answer) return failed(err_fd, answer.error());
    // Parsed to check it and to look for a result; what goes out is the gateway's own line,
    // unchanged. A notification waits for a valid answer too, although that is not printed.
    auto parsed = parse_json(*answer, DuplicateKeys::keep_last);
    if (!parsed) return failed(err_fd, errors::kInvalidDesktopResponse);
    if (is_initialize(*message) && parsed->is_object() && parsed->contains("result")) legacy = true;
    if (!is_notification(*message) && !write_all(out_fd, *answer)) return failed(err_fd, errors::kStdoutClosed);
  }
  // Also reached when the input ends in a line that is too long or has no line feed, as InputLines
  // does not tell these apart.
  return 0;
}

}  // namespace zarp::external_mcp
