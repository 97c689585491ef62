// Files that other programs name or write (an agent's transcript path, the
// Claude desktop app's Local Storage files, a tray item's icon): any of
// them may be a FIFO that never answers, a link to /dev/zero or a file of
// gigabytes. They are opened without following a final link and without
// waiting (O_NOFOLLOW | O_NONBLOCK), only regular files are read, and every
// read is bounded in bytes and in time. Plain POSIX, so the Qt-free
// Local Storage reader uses it too. Call these off the GUI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zarp::native_island {

// How long one bounded read may take before it gives up with what it has
// not: a file on a stalled network or FUSE mount must not hold a worker.
inline constexpr std::chrono::milliseconds kForeignReadTimeout{10000};

// At most `length` bytes of an open descriptor from `offset` (no more than
// the file holds now), read in pieces; stops early at the end of the file,
// on an error, or when `timeout` has passed (what was read by then is
// returned).
std::string readBounded(int fd, std::int64_t offset, std::int64_t length,
                        std::chrono::milliseconds timeout = kForeignReadTimeout);
// The same into a buffer of the caller's, `length` bytes long: the count
// read. readableLength: how many of `length` bytes from `offset` the file
// holds now, the size to give such a buffer.
std::int64_t readBoundedInto(int fd, std::int64_t offset, char* out, std::int64_t length,
                             std::chrono::milliseconds timeout = kForeignReadTimeout);
std::int64_t readableLength(int fd, std::int64_t offset, std::int64_t length);

// An open regular file; closes itself.
class ForeignFile {
 public:
  // Nothing when the path cannot be opened, is a link, or is not a regular
  // file (FIFO, socket, device, folder).
  static std::optional<ForeignFile> open(const std::string& path);

  ForeignFile(ForeignFile&& other) noexcept;
  ForeignFile& operator=(ForeignFile&& other) noexcept;
  ForeignFile(const ForeignFile&) = delete;
  ForeignFile& operator=(const ForeignFile&) = delete;
  ~ForeignFile();

  int fd() const { return fd_; }
  // The size when opened.
  std::int64_t size() const { return size_; }
  // Hands the descriptor over (to a QFile, say); the object then owns none.
  int release();

  // readBounded on this file.
  std::string read(std::int64_t offset, std::int64_t length,
                   std::chrono::milliseconds timeout = kForeignReadTimeout) const {
    return readBounded(fd_, offset, length, timeout);
  }

 private:
  ForeignFile(int fd, std::int64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::int64_t size_ = 0;
};

// The first `cap` bytes of a regular file, nothing when it cannot be
// opened as one or the read ran out of time before its end.
std::optional<std::string> readForeignFile(const std::string& path, std::int64_t cap,
                                           std::chrono::milliseconds timeout = kForeignReadTimeout);

}  // namespace zarp::native_island
