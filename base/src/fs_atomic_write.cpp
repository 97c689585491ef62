/*
 * Replaces a file in one step: the bytes go to a randomly named file in the same folder, which is
 * flushed, closed and renamed over the target, and then the folder is flushed. A reader that opens
 * the path finds the old content or the new, not a mixture. Temporary files left by an interrupted
 * write share a name prefix, by which they are found and removed.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs_error.h"
#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/fs.h"

namespace zarp {
namespace {

namespace fe = fs_errors;

// ".<name>.tmp-": the temporary files of `path` begin with it.
std::string temp_prefix(const std::filesystem::path& path) { return "." + path.filename().string() + ".tmp-"; }

}  // namespace

// A write may take only part of the bytes, so the loop goes on with the rest. A result of 0 counts
// as failure, which keeps it from looping forever.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

Status write_all(int fd, std::string_view bytes, const std::filesystem::path& shown) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(path_os_error(fe::kWriteFailed, shown, errno));
    }
    done += static_cast<size_t>(n);
  }
  return ok();
}

// Takes over fd and closes it on every path. The first error is the one kept; an error from close
// counts only if all went well before.
Status fill_temp(int fd, std::string_view bytes, mode_t mode, const std::filesystem::path& shown) {
  Status status = ok();
  // open() applies the umask; the mode must be exactly what was asked for.
  if (::fchmod(fd, mode) != 0) status = fail(path_os_error(fe::kWriteFailed, shown, errno));
  if (status.ok()) status = write_all(fd, bytes, shown);
  // Must come before the caller's rename, or after a crash the final name could stand for content
  // that never reached the disk.
  if (status.ok() && ::fsync(fd) != 0) status = fail(path_os_error(fe::kWriteFailed, shown, errno));
  if (::close(fd) != 0 && status.ok()) status = fail(path_os_error(fe::kWriteFailed, shown, errno));
  return status;
}

Result<std::pair<int, std::filesystem::path>> create_temp(const std::filesystem::path& path, const std::string& prefix,
                                                          mode_t mode) {
  std::filesystem::path dir = path.parent_path();
  // The temporary file has to be in the target's own folder, since rename does not work across
  // file systems.
  if (dir.empty()) dir = ".";
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::filesystem::path temp = dir / (prefix + to_hex(ZARP_TRY(random_bytes(8))));
    // O_EXCL makes the open fail if the name exists, even as a symbolic link. Only such a clash is
    // tried again with a new name, up to 8 times in all.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return std::pair{fd, temp};
    if (errno != EEXIST) return fail(path_os_error(fe::kWriteFailed, path, errno));
  }
  return fail(path_os_error(fe::kWriteFailed, path, EEXIST));
}

Status sync_folder(const std::filesystem::path& dir, const std::filesystem::path& shown) {
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return fail(path_os_error(fe::kWriteFailed, shown, errno));
  int rc = ::fsync(dir_fd);
  int err = errno;
  ::close(dir_fd);
  // EINVAL is let pass: it means that this kind of file system cannot sync a folder.
  if (rc != 0 && err != EINVAL) return fail(path_os_error(fe::kWriteFailed, shown, err));
  return ok();
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";

  auto [fd, temp] = ZARP_TRY(create_temp(path, temp_prefix(path), mode));

  Status status = fill_temp(fd, bytes, mode, path);
  if (status.ok() && ::rename(temp.c_str(), path.c_str()) != 0) {
    status = fail(path_os_error(fe::kWriteFailed, path, errno));
  }
  if (!status.ok()) {
    ::unlink(temp.c_str());
    return status;
  }

  // The rename is durable only once the folder entry is on disk.
  return sync_folder(dir, path);
}

// Must not run while a write to the same path is under way, as it would delete that write's
// temporary file too. A missing folder is fine: there is nothing to remove.
Status remove_interrupted_writes(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string prefix = temp_prefix(path);
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec)
    return ec == std::errc::no_such_file_or_directory ? ok() : fail(path_os_error(fe::kWriteFailed, dir, ec.value()));
  for (const auto& entry : it) {
    if (!entry.path().filename().string().starts_with(prefix)) continue;
    // ENOENT means that the file has already gone, which is the wanted result.
    if (::unlink(entry.path().c_str()) != 0 && errno != ENOENT) {
      return fail(path_os_error(fe::kWriteFailed, entry.path(), errno));
    }
  }
  return ok();
}

}  // namespace zarp
