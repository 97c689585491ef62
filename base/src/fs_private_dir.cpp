/*
 * Makes folders that only the current user can enter, and sets a socket's mode to 0600. Two
 * policies exist for a folder that is already there: create_private_dir refuses it unless it is a
 * real folder, owned by this user and closed to others, while ensure_private_dir also makes
 * missing parents and corrects the mode. private_runtime_dir picks a per-user location and hands
 * it to the strict variant. Failures carry a text with the path, and ensure_private_dir can report
 * the errno value too.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <utility>

#include "fs_error.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp {
namespace {

namespace fe = fs_errors;

// Changes nothing, only judges. lstat() looks at the name itself, so a link is refused even when
// its target would pass. For the mode, 0750 & 077 leaves 050 and fails, while 0700 leaves 0.
Status check_existing_private_dir(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(path_os_error(fe::kCreateDirFailed, path, errno));
  if (S_ISLNK(st.st_mode)) return fail(path_error(fe::kSymbolicLink, path));
  if (!S_ISDIR(st.st_mode)) return fail(path_error(fe::kNotADirectory, path));
  if (st.st_uid != ::geteuid()) return fail(path_error(fe::kForeignOwner, path));
  if ((st.st_mode & 077) != 0) return fail(format_text(fe::kNotPrivate, {path.string(), octal_mode(st.st_mode)}));
  return ok();
}

// The identifier becomes part of a single path component: a slash would add components, and a NUL
// would cut the name short in the system call.
bool valid_app_identifier(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

// Missing ancestors of an application folder, each made with 0700; existing
// ones stay as they are.
Status ensure_missing_ancestors(const std::filesystem::path& dir, int& err) {
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return ok();
  // With only /a present, /a/b/c fails with ENOENT, so /a/b is made first and /a/b/c is tried
  // again. The root is its own parent, which ends the recursion.
  if (errno == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
    ZARP_TRY_STATUS(ensure_missing_ancestors(dir.parent_path(), err));
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return ok();
  }
  // Saved first, because building the text may change errno.
  err = errno;
  return fail(path_os_error(fe::kCreateDirFailed, dir, err));
}

}  // namespace

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

Status create_private_dir(const std::filesystem::path& path) {
  // mkdir() itself tells whether the folder is new, so no separate existence test can go stale.
  if (::mkdir(path.c_str(), 0700) == 0) return ok();
  if (errno != EEXIST) return fail(path_os_error(fe::kCreateDirFailed, path, errno));
  return check_existing_private_dir(path);
}

// os_error may be null and is written only on failure.
Result<PrivateDirState> ensure_private_dir(const std::filesystem::path& path, int* os_error) {
  auto failed = [&](std::string text, int err) {
    if (os_error) *os_error = err;
    return fail(std::move(text));
  };
  if (path.empty()) return failed(path_os_error(fe::kCreateDirFailed, path, ENOENT), ENOENT);
  PrivateDirState state;
  int made = ::mkdir(path.c_str(), 0700);
  if (made != 0 && errno == ENOENT && path.has_parent_path() && path.parent_path() != path) {
    int err = 0;
    if (Status up = ensure_missing_ancestors(path.parent_path(), err); !up.ok()) return failed(up.error(), err);
    made = ::mkdir(path.c_str(), 0700);
  }
  if (made == 0) {
    state.created = true;
    return state;
  }
  if (errno != EEXIST) return failed(path_os_error(fe::kCreateDirFailed, path, errno), errno);

  // The mode is read and changed through one descriptor of the folder itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOTDIR) return failed(path_error(fe::kNotADirectory, path), err);
    return failed(path_os_error(fe::kCreateDirFailed, path, err), err);
  }
  struct stat st {};
  // Held back until the descriptor is closed, so every outcome after the open shares one close().
  std::optional<std::pair<std::string, int>> failure;
  if (::fstat(fd, &st) != 0) failure.emplace(path_os_error(fe::kCreateDirFailed, path, errno), errno);
  else if (st.st_uid != ::geteuid()) failure.emplace(path_error(fe::kForeignOwner, path), EPERM);
  else if ((st.st_mode & 07777) != 0700) {
    // Any mode but 0700 gets here, so 0755 is narrowed and 0500 gains the write bit. The old mode
    // is recorded only once the change has succeeded.
    if (::fchmod(fd, 0700) != 0) failure.emplace(path_os_error(fe::kPermissionsFailed, path, errno), errno);
    else state.narrowed_from = st.st_mode & 07777;
  }
  ::close(fd);
  if (failure) return failed(failure->first, failure->second);
  return state;
}

Result<std::filesystem::path> private_runtime_dir(std::string_view app_identifier) {
  if (!valid_app_identifier(app_identifier)) {
    return fail(format_text(fe::kBadAppIdentifier, {app_identifier}));
  }
  const char* runtime = ::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path dir;
  // The XDG rules say to ignore a relative XDG_RUNTIME_DIR.
  if (runtime && runtime[0] == '/') {
    dir = std::filesystem::path(runtime) / std::string(app_identifier);
  } else {
    // /tmp is shared between users, so the user id keeps their folders apart: "app" for user 1000
    // gives /tmp/app-1000.
    dir = std::filesystem::path("/tmp") / (std::string(app_identifier) + "-" + std::to_string(::geteuid()));
  }
  ZARP_TRY_STATUS(create_private_dir(dir));
  return dir;
}

// The socket must already exist at the path. chmod() follows links, hence the link test before it.
Status protect_socket(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(path_os_error(fe::kPermissionsFailed, path, errno));
  if (S_ISLNK(st.st_mode)) return fail(path_error(fe::kSymbolicLink, path));
  if (::chmod(path.c_str(), 0600) != 0) return fail(path_os_error(fe::kPermissionsFailed, path, errno));
  return ok();
}

}  // namespace zarp
