#include "shared/foreign_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace zarp::native_island {

namespace {

// One piece of a bounded read: small enough that the time-out is looked at
// often, large enough that a 4 MiB window takes a handful of calls.
constexpr std::int64_t kPiece = 1 << 20;

}  // namespace

std::optional<ForeignFile> ForeignFile::open(const std::string& path) {
  // O_NONBLOCK: opening a FIFO does not wait for a writer (and it is then
  // refused below); O_NOFOLLOW: a final link is refused, not followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Regular files ignore O_NONBLOCK; clearing it keeps later reads plain.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return ForeignFile(fd, static_cast<std::int64_t>(info.st_size));
}

ForeignFile::ForeignFile(ForeignFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

ForeignFile& ForeignFile::operator=(ForeignFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

ForeignFile::~ForeignFile() {
  if (fd_ >= 0) ::close(fd_);
}

int ForeignFile::release() { return std::exchange(fd_, -1); }

std::int64_t readableLength(int fd, std::int64_t offset, std::int64_t length) {
  struct stat info {};
  if (fd < 0 || offset < 0 || length <= 0 || ::fstat(fd, &info) != 0) return 0;
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(info.st_size) - offset, 0, length);
}

std::int64_t readBoundedInto(int fd, std::int64_t offset, char* out, std::int64_t length,
                             std::chrono::milliseconds timeout) {
  if (fd < 0 || offset < 0 || length <= 0) return 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::int64_t done = 0;
  while (done < length) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    const std::int64_t want = std::min(kPiece, length - done);
    const ssize_t got = ::pread(fd, out + done, static_cast<std::size_t>(want), static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  return done;
}

std::string readBounded(int fd, std::int64_t offset, std::int64_t length, std::chrono::milliseconds timeout) {
  std::string out(static_cast<std::size_t>(readableLength(fd, offset, length)), '\0');
  out.resize(static_cast<std::size_t>(
      readBoundedInto(fd, offset, out.data(), static_cast<std::int64_t>(out.size()), timeout)));
  return out;
}

std::optional<std::string> readForeignFile(const std::string& path, std::int64_t cap,
                                           std::chrono::milliseconds timeout) {
  const std::optional<ForeignFile> file = ForeignFile::open(path);
  if (!file) return std::nullopt;
  const std::int64_t wanted = std::min(cap, file->size());
  std::string bytes = file->read(0, wanted, timeout);
  if (static_cast<std::int64_t>(bytes.size()) < wanted) return std::nullopt;  // timed out or failed
  return bytes;
}

}  // namespace zarp::native_island
