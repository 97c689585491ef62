/*
 * Opens or creates files that only their owner can use, and takes group and other access away from
 * a whole tree. Existing files keep their contents unless the caller's flags say otherwise, and
 * modes only ever lose bits.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs_error.h"
#include "zarp/base/fs.h"

namespace zarp {
namespace {

namespace fe = fs_errors;

std::string failed(std::string_view pattern, const std::filesystem::path& path, int err, int* os_error) {
  if (os_error) *os_error = err;
  return path_os_error(pattern, path, err);
}

}  // namespace

// On success the caller owns the descriptor. A link as the last path component makes the open
// fail.
Result<int> open_private_file(const std::filesystem::path& path, int flags, int* os_error) {
  const int fd = ::open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(failed(fe::kWriteFailed, path, errno, os_error));
  // A file made now is 0600 already (the umask can only take bits away); one
  // that an earlier version made may be open to others.
  struct stat st {};
  // Masking with 0700 keeps the owner's bits as they are: 0644 becomes 0600 and 0755 becomes 0700.
  if (::fstat(fd, &st) != 0 || ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0)) {
    const int err = errno;
    ::close(fd);
    return fail(failed(fe::kPermissionsFailed, path, err, os_error));
  }
  return fd;
}

Status create_private_file(const std::filesystem::path& path, int* os_error) {
  const int fd = ZARP_TRY(open_private_file(path, O_RDWR, os_error));
  ::close(fd);
  return ok();
}

// Returns how many entries were changed; the folder itself is not among them. The first failure
// stops the walk, and entries narrowed before it stay narrowed.
Result<size_t> narrow_tree(const std::filesystem::path& folder) {
  namespace stdfs = std::filesystem;
  size_t changed = 0;
  std::error_code ec;
  // The iterator does not enter folders through symbolic links.
  stdfs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const stdfs::path& entry = it->path();
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return fail(path_os_error(fe::kPermissionsFailed, entry, errno));
    if (S_ISLNK(st.st_mode) || (st.st_mode & 077) == 0) continue;
    if (::fchmodat(AT_FDCWD, entry.c_str(), st.st_mode & 0700, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(path_os_error(fe::kPermissionsFailed, entry, errno));
    ++changed;
  }
  if (ec) return fail(path_os_error(fe::kPermissionsFailed, folder, ec.value()));
  return changed;
}

}  // namespace zarp
