// Files written once, and the rename that never replaces.
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "fs_error.h"
#include "zarp/base/fs.h"

namespace zarp {
namespace {

namespace fe = fs_errors;

std::atomic<bool> no_rename_noreplace{false};

int renameat2_noreplace(int from_dir, const char* from, int to_dir, const char* to) {
  if (no_rename_noreplace.load()) {
    errno = EINVAL;
    return -1;
  }
  // Through syscall(): glibc's wrapper is newer than some of the C libraries we meet.
  return static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, RENAME_NOREPLACE));
}

Status taken(const std::string& to, int* os_error) {
  if (os_error) *os_error = EEXIST;
  return fail(fe::kAlreadyExistsKind, path_error(fe::kAlreadyExists, to));
}

Status os_failure(const std::string& shown, int err, int* os_error) {
  if (os_error) *os_error = err;
  return fail(path_os_error(fe::kWriteFailed, shown, err));
}

}  // namespace

namespace fs_testing {
void pretend_no_rename_noreplace(bool on) { no_rename_noreplace.store(on); }
}  // namespace fs_testing

Status rename_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to, int* os_error) {
  if (renameat2_noreplace(from_dir, from.c_str(), to_dir, to.c_str()) == 0) return ok();
  const int err = errno;
  if (err == EEXIST) return taken(to, os_error);
  if (err != EINVAL && err != ENOTSUP && err != ENOSYS) return os_failure(to, err, os_error);

  struct stat st {};
  if (::fstatat(from_dir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return os_failure(from, errno, os_error);
  if (S_ISREG(st.st_mode)) {
    // link() never replaces: the new name appears whole or not at all.
    if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0)
      return errno == EEXIST ? taken(to, os_error) : os_failure(to, errno, os_error);
    if (::unlinkat(from_dir, from.c_str(), 0) != 0) return os_failure(from, errno, os_error);
    return ok();
  }
  if (::fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return taken(to, os_error);
  if (errno != ENOENT) return os_failure(to, errno, os_error);
  if (::renameat(from_dir, from.c_str(), to_dir, to.c_str()) != 0) return os_failure(to, errno, os_error);
  return ok();
}

Status write_file_once(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";

  auto [fd, temp] = ZARP_TRY(create_temp(path, "." + path.filename().string() + ".partial-", mode));

  Status status = fill_temp(fd, bytes, mode, path);
  if (status.ok()) status = rename_no_replace(AT_FDCWD, temp.string(), AT_FDCWD, path.string());
  if (!status.ok()) {
    ::unlink(temp.c_str());
    return status;
  }

  // The new name is durable only once the folder entry is on disk.
  return sync_folder(dir, path);
}

}  // namespace zarp
