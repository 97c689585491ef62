/*
 * Walks from a canonical vault root to a note's parent folder one segment at a time, holding a
 * descriptor for the folder reached. Each step is looked up relative to that descriptor, so
 * renaming a folder higher up cannot redirect it. Links on the way are refused, and at the end the
 * place the kernel reports for the descriptor must lie inside the root. open_vault_file applies
 * the same final test to a file.
 */
#include "zarp/obsidian_vault/vault_resolve.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "zarp/obsidian_vault/vault_errors.h"

namespace zarp::obsidian_vault {

namespace stdfs = std::filesystem;

namespace {

std::mutex hook_mutex;
std::function<void(const stdfs::path&)> check_hook;

// Whether `inner`'s components start with all of `root`'s.
bool lies_inside(const stdfs::path& root, const stdfs::path& inner) {
  // Compares whole components, so "/vault2" does not lie inside "/vault" although the text begins
  // alike.
  auto r = root.begin();
  auto i = inner.begin();
  for (; r != root.end(); ++r, ++i) {
    if (r->empty()) continue;
    if (i == inner.end() || *r != *i) return false;
  }
  return true;
}

}  // namespace

std::optional<stdfs::path> descriptor_path(int fd) {
  std::error_code ec;
  auto path = stdfs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec) return std::nullopt;
  return path;
}

void between_check_and_open(const stdfs::path& place) {
  std::function<void(const stdfs::path&)> hook;
  {
    std::lock_guard lock(hook_mutex);
    // The hook is copied under the lock and called after it is released, so a hook may itself set
    // another without a deadlock.
    hook = check_hook;
  }
  if (hook) hook(place);
}

VaultFolder::~VaultFolder() {
  if (fd_ >= 0) ::close(fd_);
}

VaultFolder& VaultFolder::operator=(VaultFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // Leaving -1 behind keeps the other object's destructor from closing the descriptor that now
    // belongs here.
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

VaultFile::~VaultFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<VaultFile> open_vault_file(const stdfs::path& canonical_root, const VaultFolder& parent,
                                         const std::string& name) {
  // O_NONBLOCK: a FIFO in place of the file must not hold the open; it is refused below.
  int fd = ::openat(parent.fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Links are followed by this open, so the decision rests on where the opened file really is: a
  // link to a file within the vault is accepted, one leading out is not.
  auto opened = descriptor_path(fd);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !opened || !lies_inside(canonical_root, *opened)) {
    ::close(fd);
    return std::nullopt;
  }
  return VaultFile(fd, st);
}

namespace vault_testing {
void set_between_check_and_open(std::function<void(const stdfs::path&)> hook) {
  std::lock_guard lock(hook_mutex);
  check_hook = std::move(hook);
}
}  // namespace vault_testing

Result<std::optional<VaultFolder>> resolve_vault_parent(const stdfs::path& canonical_root,
                                                        const std::vector<std::string>& segments, bool create) {
  const char* io_failure = create ? errors::kWriteFailed : errors::kReadFailed;
  int fd = ::open(canonical_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(io_failure);
  VaultFolder current(fd, canonical_root);
  stdfs::path place = canonical_root;
  // The last segment is the file's own name and is left to the caller. For "a/b/n.md" the loop
  // opens a and b; for "n.md" it does not run and the root is the parent.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const std::string& name = segments[i];
    place /= name;
    struct stat st {};
    if (::fstatat(current.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return fail(io_failure);
      if (!create) return std::optional<VaultFolder>{};
      // EEXIST means that someone else made the entry first. The stat that follows finds out what
      // it is.
      if (::mkdirat(current.fd(), name.c_str(), 0777) != 0 && errno != EEXIST) return fail(errors::kWriteFailed);
      if (::fstatat(current.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errors::kWriteFailed);
    }
    if (S_ISLNK(st.st_mode)) return fail(errors::kOutsideVault);
    if (!S_ISDIR(st.st_mode)) return fail(errors::kNotRegular);
    between_check_and_open(place);
    // O_NOFOLLOW: a folder that became a link since the check is refused here, never followed.
    int next = ::openat(current.fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return fail(errno == ELOOP || errno == ENOTDIR ? errors::kOutsideVault : io_failure);
    // The assignment closes the previous folder's descriptor, so only one is held during the walk.
    current = VaultFolder(next, place);
  }
  // Catches a folder that was moved out of the vault during the walk, which the check of each step
  // cannot notice.
  auto canonical = descriptor_path(current.fd());
  if (!canonical || !lies_inside(canonical_root, *canonical)) return fail(errors::kOutsideVault);
  return std::optional<VaultFolder>(VaultFolder(current.release(), *canonical));
}

}  // namespace zarp::obsidian_vault
