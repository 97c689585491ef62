/*
 * Makes one process at a time the owner of a data folder and lets a later start reach that owner.
 * own_data_folder holds an exclusive lock on a file in the folder and, under that lock, sets up a
 * listening Unix socket; both descriptors go to the caller in FolderOwnership. When it returns an
 * empty optional, another process holds the lock, and ask_owner_to_reopen can connect to the
 * socket. The connection itself is the request, as no bytes are sent, and one byte back is the
 * answer.
 */
#include "zarp/app/data_dir/folder_owner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::data_dir {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Between taking the lock and listening the owner needs microseconds; a
// second start that finds no socket yet tries again for this long.
constexpr std::chrono::seconds kListenerWait{3};
// Pause between tries, both for the lock and for the connection.
constexpr std::chrono::milliseconds kRetryStep{50};

Failure os_failure(const fs::path& folder, int error) {
  return fail(format_text(errors::kCannotOwnFolder, {folder.string(), os_error_text(error)}));
}

Failure not_answered(const fs::path& folder, std::string_view reason) {
  return fail(format_text(errors::kOwnerDidNotAnswer, {folder.string(), reason}));
}

// The socket's address. A folder too deep for sun_path is reached through
// the descriptor `dir` that the caller keeps open meanwhile.
Result<sockaddr_un> socket_address(const fs::path& folder, int& dir) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (folder / kReopenSocketFile).string();
  // The terminating zero must fit as well: with a 108-byte sun_path, 107 characters fit and 108
  // take the detour through /proc.
  if (path.size() >= sizeof(address.sun_path)) {
    dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fail(os_error_text(errno));
    path = "/proc/self/fd/" + std::to_string(dir) + "/" + kReopenSocketFile;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

struct ClosedOnExit {
  int fd = -1;
  ~ClosedOnExit() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// Tries the lock at least once, even with a wait of zero. An empty optional means it was still
// held at the deadline; a failure means something else went wrong.
Result<std::optional<FolderOwnership>> own_data_folder(const fs::path& folder, std::chrono::milliseconds wait) {
  const int lock = ::open((folder / kOwnerLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return os_failure(folder, errno);
  const auto deadline = Clock::now() + wait;
  while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, because the later calls may change errno.
    const int error = errno;
    if (error == EWOULDBLOCK && Clock::now() < deadline) {
      std::this_thread::sleep_for(kRetryStep);
      continue;
    }
    ::close(lock);
    if (error == EWOULDBLOCK) return std::optional<FolderOwnership>{};
    return os_failure(folder, error);
  }
  // Whatever socket file is there is an ended owner's.
  ClosedOnExit dir;
  // dir must stay open until the socket is set up, since the address may lead through its
  // descriptor.
  auto address = socket_address(folder, dir.fd);
  if (!address.ok()) {
    ::close(lock);
    return fail(format_text(errors::kCannotOwnFolder, {folder.string(), address.error()}));
  }
  ::unlink(address->sun_path);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    const int error = errno;
    if (listener >= 0) ::close(listener);
    ::close(lock);
    return os_failure(folder, error);
  }
  // Done before listen, because until then connection attempts are refused and nobody can get in
  // ahead of the protection.
  Status guarded = protect_socket(address->sun_path);
  if (guarded.ok() && ::listen(listener, 16) != 0) guarded = fail(os_error_text(errno));
  if (!guarded.ok()) {
    ::close(listener);
    ::close(lock);
    return fail(format_text(errors::kCannotOwnFolder, {folder.string(), guarded.error()}));
  }
  return std::optional<FolderOwnership>{FolderOwnership{lock, listener}};
}

Status ask_owner_to_reopen(const fs::path& folder, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // Connecting gets at most three seconds of the limit: with 10 s, connecting may be retried for 3
  // s and the answer awaited until 10 s; with 1 s, both end at 1 s.
  const auto listener_deadline = std::min(deadline, Clock::now() + kListenerWait);
  ClosedOnExit dir;
  auto address = socket_address(folder, dir.fd);
  if (!address.ok()) return not_answered(folder, address.error());
  ClosedOnExit connection;
  for (;;) {
    connection.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection.fd < 0) return not_answered(folder, os_error_text(errno));
    if (::connect(connection.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) break;
    const int error = errno;
    ::close(std::exchange(connection.fd, -1));
    // ENOENT means no socket file yet, ECONNREFUSED one that nobody listens on yet. Both can pass
    // while the owner starts; other errors end the attempt.
    if ((error != ENOENT && error != ECONNREFUSED) || Clock::now() >= listener_deadline)
      return not_answered(folder, os_error_text(error));
    std::this_thread::sleep_for(kRetryStep);
  }
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(connection.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    return not_answered(folder, os_error_text(errno));
  // An answer counts only from a process running as the same user, so this comes before waiting
  // for one.
  if (peer.uid != ::geteuid()) return not_answered(folder, errors::kOwnerOfOtherUser);
  for (;;) {
    // Worked out anew on each pass, so interrupted calls do not extend the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return not_answered(folder, errors::kOwnerTimedOut);
    pollfd wait{connection.fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return not_answered(folder, os_error_text(errno));
    if (ready == 0) return not_answered(folder, errors::kOwnerTimedOut);
    char answer = 0;
    const ssize_t got = ::read(connection.fd, &answer, 1);
    // Any byte will do; its value is not looked at. A read of 0 means the owner closed the
    // connection without answering.
    if (got == 1) return ok();
    if (got < 0 && errno == EINTR) continue;
    return not_answered(folder, got == 0 ? errors::kOwnerClosed : os_error_text(errno));
  }
}

}  // namespace zarp::data_dir
