/*
 * Reads whole files into memory up to a limit set by the caller. Both entry points open the file
 * and pass the descriptor to read_fd, which closes it on every return; they differ only in how a
 * missing file is reported.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "fs_error.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp {
namespace {

namespace fe = fs_errors;

// Reads from an open descriptor, closing it; at most max_bytes + 1 bytes are
// read so that an endless or growing file cannot exhaust memory.
Result<std::string> read_fd(int fd, const std::filesystem::path& path, size_t max_bytes) {
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    // The extra byte tells a file of exactly max_bytes from a larger one. With a limit of 10 and 4
    // bytes held, room is 7, and an 11th byte means failure.
    size_t room = max_bytes - std::min(max_bytes, out.size()) + 1;
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, room));
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(path_os_error(fe::kReadFailed, path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > max_bytes) {
      ::close(fd);
      return fail(format_text(fe::kTooLarge, {path.string(), std::to_string(max_bytes)}));
    }
  }
  ::close(fd);
  return out;
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path, size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(path_os_error(fe::kReadFailed, path, errno));
  return read_fd(fd, path, max_bytes);
}

Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path, size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file gives an empty optional, while an empty file gives an optional holding an
    // empty string.
    if (errno == ENOENT) return std::optional<std::string>{};
    return fail(path_os_error(fe::kReadFailed, path, errno));
  }
  std::string bytes = ZARP_TRY(read_fd(fd, path, max_bytes));
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace zarp
