#include "zarp/obsidian_vault/vault_trash.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "vault_place.h"
#include "zarp/base/encoding.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"
#include "zarp/obsidian_vault/vault_errors.h"

namespace zarp::obsidian_vault {

namespace stdfs = std::filesystem;

namespace {

// Leaves room for ".trashinfo" and a counter within a file name's 255 bytes.
constexpr std::size_t kMaxTrashNameBytes = 200;
constexpr int kMaxNameAttempts = 1000;

struct TrashFolders {
  VaultFolder files;
  VaultFolder info;
  stdfs::path top;  // the folder Path= is relative to; empty for the home Trash (absolute paths)
};

std::optional<VaultFolder> open_folder_at(int parent, const stdfs::path& parent_path, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return VaultFolder(fd, parent_path / name);
}

// The folder `name` in `parent`, made with mode 0700 when missing; it must be a folder of this user
// (never a link), as the specification asks of every Trash folder.
std::optional<VaultFolder> own_folder_at(const VaultFolder& parent, const std::string& name) {
  if (::mkdirat(parent.fd(), name.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  auto folder = open_folder_at(parent.fd(), parent.path(), name);
  struct stat st {};
  if (!folder || ::fstat(folder->fd(), &st) != 0 || st.st_uid != ::geteuid()) return std::nullopt;
  return folder;
}

std::optional<TrashFolders> trash_in(VaultFolder trash, stdfs::path top) {
  auto files = own_folder_at(trash, "files");
  auto info = own_folder_at(trash, "info");
  if (!files || !info) return std::nullopt;
  return TrashFolders{std::move(*files), std::move(*info), std::move(top)};
}

// $XDG_DATA_HOME when it is absolute, else ~/.local/share.
std::optional<stdfs::path> data_home() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return stdfs::path(xdg);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return stdfs::path(home) / ".local" / "share";
}

// The home Trash, when the data home lies on the file system `device`.
std::optional<TrashFolders> home_trash(dev_t device) {
  auto home = data_home();
  if (!home) return std::nullopt;
  // Created as the base directory specification asks (0700), one level at a time.
  stdfs::path made;
  for (const auto& part : *home) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  }
  const int fd = ::open(home->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  VaultFolder base(fd, *home);
  struct stat st {};
  if (::fstat(base.fd(), &st) != 0 || st.st_dev != device) return std::nullopt;
  auto trash = own_folder_at(base, "Trash");
  if (!trash) return std::nullopt;
  return trash_in(std::move(*trash), {});
}

// The top folder of the mount that holds `folder`: its ancestors are climbed through ".." while they
// lie on the same file system.
std::optional<VaultFolder> mount_top(const VaultFolder& folder) {
  int current = ::openat(folder.fd(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat here {};
  if (current < 0 || ::fstat(current, &here) != 0) {
    if (current >= 0) ::close(current);
    return std::nullopt;
  }
  for (;;) {
    const int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat above {};
    if (parent < 0 || ::fstat(parent, &above) != 0) {
      if (parent >= 0) ::close(parent);
      ::close(current);
      return std::nullopt;
    }
    if (above.st_dev != here.st_dev || above.st_ino == here.st_ino) {
      ::close(parent);
      break;
    }
    ::close(current);
    current = parent;
    here = above;
  }
  auto path = descriptor_path(current);
  if (!path) {
    ::close(current);
    return std::nullopt;
  }
  return VaultFolder(current, *path);
}

// $topdir/.Trash/$uid when $topdir/.Trash is a sticky folder (not a link), else $topdir/.Trash-$uid.
std::optional<TrashFolders> top_trash(const VaultFolder& folder) {
  auto top = mount_top(folder);
  if (!top) return std::nullopt;
  const std::string uid = std::to_string(::geteuid());
  struct stat st {};
  if (::fstatat(top->fd(), ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
    if (auto shared = open_folder_at(top->fd(), top->path(), ".Trash"))
      if (auto mine = own_folder_at(*shared, uid)) return trash_in(std::move(*mine), top->path());
  auto own = own_folder_at(*top, ".Trash-" + uid);
  if (!own) return std::nullopt;
  return trash_in(std::move(*own), top->path());
}

// Path= of the info file: relative to the top of the mount for its own Trash (the files come back
// when the disk is mounted elsewhere), absolute otherwise; each segment escaped as in a URL.
std::string recorded_path(const stdfs::path& original, const stdfs::path& top) {
  stdfs::path shown = original;
  if (!top.empty()) {
    stdfs::path relative = original.lexically_relative(top);
    if (!relative.empty() && *relative.begin() != "..") shown = relative;
  }
  std::string out;
  const std::string text = shown.string();
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    out += percent_encode_unreserved(std::string_view(text).substr(start, slash - start));
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

std::string deletion_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether the entry is still the one the caller checked (same file, and no link now).
bool still_checked(const VaultFolder& folder, const std::string& name, const struct stat& checked) {
  struct stat now {};
  return ::fstatat(folder.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(now.st_mode) &&
         now.st_dev == checked.st_dev && now.st_ino == checked.st_ino;
}

}  // namespace

Status move_to_trash(const VaultFolder& folder, const std::string& name, const struct stat& checked) {
  const stdfs::path original = folder.path() / name;
  if (!is_valid_utf8(original.native()) || S_ISLNK(checked.st_mode)) return fail(errors::kTrashFailed);
  struct stat here {};
  if (::fstat(folder.fd(), &here) != 0) return fail(errors::kTrashFailed);
  std::optional<TrashFolders> trash = home_trash(here.st_dev);
  if (!trash) trash = top_trash(folder);
  if (!trash) return fail(errors::kTrashFailed);

  const std::string info_text =
      "[Trash Info]\nPath=" + recorded_path(original, trash->top) + "\nDeletionDate=" + deletion_date() + "\n";
  const std::string stem = cut_to_boundary(name, kMaxTrashNameBytes);
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string trashed = attempt == 1 ? stem : stem + "." + std::to_string(attempt);
    const std::string info_name = trashed + ".trashinfo";
    // The info file claims the name (the specification's lock): made exclusively before the move.
    const int fd =
        ::openat(trash->info.fd(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(errors::kTrashFailed);
    const bool written = write_all(fd, info_text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    auto drop_info = [&] { ::unlinkat(trash->info.fd(), info_name.c_str(), 0); };
    if (!written || !closed || !still_checked(folder, name, checked)) {
      drop_info();
      return fail(errors::kTrashFailed);
    }
    Status moved = rename_no_replace(folder.fd(), name, trash->files.fd(), trashed);
    if (moved.ok()) {
      sync_dir(folder.fd());
      return ok();
    }
    drop_info();
    if (!moved.is(fs_errors::kAlreadyExistsKind)) return fail(errors::kTrashFailed);
  }
  return fail(errors::kTrashFailed);
}

}  // namespace zarp::obsidian_vault
