/*
 * Gives the credential store its file operations, built on POSIX calls. Links are refused at the
 * folder, the lock file and the files read, and failures are reduced to a few outcomes, so callers
 * see kUnavailable instead of an errno. StoreLock has to be held around replace_file, because that
 * function deletes temporary files which another writer might still be using.
 */
#include "store_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zarp/base/fs.h"
#include "zarp/credentials/store.h"

namespace zarp::credentials {

namespace fs = std::filesystem;

namespace {

bool is_link(const fs::path& path) {
  struct stat st {};
  // lstat looks at the link itself, not its target; a path that does not exist gives false.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Names that write_file_atomic gives its temporary files: ".<name>.tmp-<hex>".
bool is_temporary_name(std::string_view name) {
  // The lock file, the device key and the records have no leading dot, so they do not match.
  return name.size() > 1 && name[0] == '.' && name.find(".tmp-") != std::string_view::npos;
}

template <typename F>
Status for_each_entry(const fs::path& folder, F&& visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return fail(errors::kUnavailable);
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared before each call because `visit` may set it, for instance by a failed unlink.
  errno = 0;
  while (struct dirent* entry = ::readdir(dir)) {
    visit(std::string_view(entry->d_name));
    errno = 0;
  }
  // Saved before closedir can change it.
  int err = errno;
  ::closedir(dir);
  if (err != 0) return fail(errors::kUnavailable);
  return ok();
}

}  // namespace

BoundedRead read_bounded(const fs::path& path, size_t limit) {
  // The outcome starts as failed, so each early return that does not set it reports a failure.
  BoundedRead result;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) result.outcome = BoundedRead::Outcome::not_found;
    return result;
  }
  if (S_ISLNK(st.st_mode)) return result;
  // O_NOFOLLOW covers a link put in place after the lstat above, and O_NONBLOCK keeps the open
  // from hanging on a FIFO.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) result.outcome = BoundedRead::Outcome::not_found;
    return result;
  }
  // Checks the file that was really opened, as the path may have changed since the lstat.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > limit) {
    ::close(fd);
    return result;
  }
  // One byte more than allowed shows growth: with a limit of 64, a 65th byte read means that the
  // file is too long.
  std::string bytes(limit + 1, '\0');
  size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  if (filled > limit) return result;  // grew while being read
  bytes.resize(filled);
  result.outcome = BoundedRead::Outcome::ok;
  result.bytes = std::move(bytes);
  return result;
}

Status prepare_folder(const fs::path& folder) {
  // A relative path would depend on the working directory of the process.
  if (!folder.is_absolute() || is_link(folder)) return fail(errors::kUnavailable);
  // Made with 0700 (missing parents too), or an existing folder set to 0700.
  if (!ensure_private_dir(folder).ok()) return fail(errors::kUnavailable);
  return ok();
}

Result<StoreLock> StoreLock::acquire(const fs::path& folder) {
  fs::path path = folder / "store.lock";
  if (is_link(path)) return fail(errors::kUnavailable);
  auto opened = open_private_file(path, O_RDWR);
  if (!opened.ok()) return fail(errors::kUnavailable);
  const int fd = *opened;
  // Owns the descriptor before the wait begins, so a failed flock closes it. The wait has no time
  // limit.
  StoreLock lock(fd);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return fail(errors::kUnavailable);
  }
  return lock;
}

StoreLock::~StoreLock() {
  // Closing the descriptor releases the flock; the lock file itself stays in the folder. A
  // moved-from lock holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

Status replace_file(const fs::path& folder, const std::string& name, std::string_view bytes) {
  ZARP_TRY_STATUS(for_each_entry(folder, [&](std::string_view entry) {
    if (is_temporary_name(entry)) ::unlink((folder / entry).c_str());
  }));
  if (!write_file_atomic(folder / name, bytes, 0600).ok()) return fail(errors::kUnavailable);
  return ok();
}

Result<bool> folder_has_records(const fs::path& folder) {
  bool found = false;
  ZARP_TRY_STATUS(for_each_entry(folder, [&](std::string_view entry) {
    // Only the last extension counts: "ab.enc" is a record, while the leftover ".ab.enc.tmp-1f"
    // ends in "tmp-1f" and is not. A folder that cannot be listed is an error, not false, so
    // load_device_key makes no new key on a failed listing.
    size_t dot = entry.rfind('.');
    if (dot != std::string_view::npos && entry.substr(dot + 1) == "enc") found = true;
  }));
  return found;
}

}  // namespace zarp::credentials
