// Files in folders that someone else can write too (an agent's home folders,
// the shared Cursor folder): whatever is planted there, a link to the data
// folder, a FIFO, /dev/zero or a huge file, is refused instead of followed,
// waited on or read whole.
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "fs_error.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp {
namespace {

namespace fe = fs_errors;

std::atomic<bool> openat2_refused{false};

// One segment at a time, each opened relative to the one before with
// O_NOFOLLOW; ".." and empty segments are refused as openat2 would.
int open_by_segments(int base_fd, const std::string& relative, int flags) {
  int current = base_fd;
  std::string_view rest = relative;
  for (;;) {
    const size_t slash = rest.find('/');
    const std::string segment(rest.substr(0, slash));
    const bool last = slash == std::string_view::npos;
    if (segment.empty() || segment == "." || segment == "..") {
      if (current != base_fd) ::close(current);
      errno = EXDEV;
      return -1;
    }
    const int next =
        ::openat(current, segment.c_str(), last ? flags | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    if (current != base_fd) ::close(current);
    errno = saved;
    if (next < 0 || last) return next;
    current = next;
    rest.remove_prefix(slash + 1);
  }
}

struct Descriptor {
  int fd;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

int open_below_fd(int base_fd, const std::string& relative, int flags) {
  if (!openat2_refused.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, base_fd, relative.c_str(), &how, sizeof how);
    // Kernels before 5.6 lack the call; some sandboxes filter it.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    openat2_refused.store(true, std::memory_order_relaxed);
  }
  return open_by_segments(base_fd, relative, flags);
}

namespace fs_testing {
void open_below_without_openat2(bool on) { openat2_refused.store(on, std::memory_order_relaxed); }
}  // namespace fs_testing

Result<int> open_beneath(const std::filesystem::path& base, const std::filesystem::path& relative, int flags) {
  const std::filesystem::path shown = base / relative;
  if (relative.empty() || relative.is_absolute()) return fail(path_os_error(fe::kReadFailed, shown, EXDEV));
  Descriptor folder(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return fail(path_os_error(fe::kReadFailed, shown, errno));
  const int fd = open_below_fd(folder.fd, relative.string(), flags | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP) return fail(path_error(fe::kSymbolicLink, shown));
    return fail(path_os_error(fe::kReadFailed, shown, err));
  }
  return fd;
}

Result<std::string> read_file_beneath(const std::filesystem::path& base, const std::filesystem::path& relative,
                                      size_t max_bytes) {
  const std::filesystem::path shown = base / relative;
  // O_NONBLOCK: a FIFO planted under the name must not hold the reader.
  Descriptor file(ZARP_TRY(open_beneath(base, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY)));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return fail(path_os_error(fe::kReadFailed, shown, errno));
  if (!S_ISREG(info.st_mode)) return fail(path_error(fe::kNotARegularFile, shown));
  if (static_cast<unsigned long long>(info.st_size) > max_bytes)
    return fail(format_text(fe::kTooLarge, {shown.string(), std::to_string(max_bytes)}));
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    const size_t room = max_bytes - std::min(max_bytes, out.size()) + 1;
    const ssize_t n = ::read(file.fd, buffer, std::min(sizeof buffer, room));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(path_os_error(fe::kReadFailed, shown, errno));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (out.size() > max_bytes) return fail(format_text(fe::kTooLarge, {shown.string(), std::to_string(max_bytes)}));
  }
  return out;
}

Result<std::string> read_file_in_shared_folder(const std::filesystem::path& path, size_t max_bytes) {
  const std::filesystem::path folder = path.parent_path();
  if (folder.empty() || !folder.has_filename())
    return read_file_beneath(folder.empty() ? "." : folder, path.filename(), max_bytes);
  const std::filesystem::path base = folder.parent_path().empty() ? std::filesystem::path(".") : folder.parent_path();
  return read_file_beneath(base, folder.filename() / path.filename(), max_bytes);
}

Status private_dir_beneath(const std::filesystem::path& base, const std::filesystem::path& relative) {
  std::filesystem::path so_far;
  for (const std::filesystem::path& segment : relative) {
    so_far /= segment;
    const std::filesystem::path shown = base / so_far;
    Descriptor folder(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) return fail(path_os_error(fe::kCreateDirFailed, shown, errno));
    // The parent, opened without links, is where the new folder goes.
    int parent = folder.fd;
    Descriptor parent_owner(-1);
    if (so_far.has_parent_path() && !so_far.parent_path().empty()) {
      parent_owner.fd = open_below_fd(folder.fd, so_far.parent_path().string(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (parent_owner.fd < 0) return fail(path_os_error(fe::kCreateDirFailed, shown, errno));
      parent = parent_owner.fd;
    }
    if (::mkdirat(parent, segment.c_str(), 0700) != 0 && errno != EEXIST)
      return fail(path_os_error(fe::kCreateDirFailed, shown, errno));
    Descriptor made(::openat(parent, segment.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made.fd < 0) {
      const int err = errno;
      if (err == ELOOP) return fail(path_error(fe::kSymbolicLink, shown));
      if (err == ENOTDIR) return fail(path_error(fe::kNotADirectory, shown));
      return fail(path_os_error(fe::kCreateDirFailed, shown, err));
    }
    struct stat info {};
    if (::fstat(made.fd, &info) != 0) return fail(path_os_error(fe::kCreateDirFailed, shown, errno));
    if (info.st_uid != ::geteuid()) return fail(path_error(fe::kForeignOwner, shown));
    // On the descriptor: the mode goes to the folder that was checked, not
    // to whatever a name swapped in since points to.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(made.fd, 0700) != 0)
      return fail(path_os_error(fe::kPermissionsFailed, shown, errno));
  }
  return ok();
}

}  // namespace zarp
