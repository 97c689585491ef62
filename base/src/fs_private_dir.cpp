#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "fs_error.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp {
namespace {

namespace fe = fs_errors;

Status check_existing_private_dir(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(path_os_error(fe::kCreateDirFailed, path, errno));
  if (S_ISLNK(st.st_mode)) return fail(path_error(fe::kSymbolicLink, path));
  if (!S_ISDIR(st.st_mode)) return fail(path_error(fe::kNotADirectory, path));
  if (st.st_uid != ::geteuid()) return fail(path_error(fe::kForeignOwner, path));
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return fail(format_text(fe::kNotPrivate, {path.string(), mode}));
  }
  return ok();
}

bool valid_app_identifier(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

}  // namespace

Status create_private_dir(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return ok();
  if (errno != EEXIST) return fail(path_os_error(fe::kCreateDirFailed, path, errno));
  return check_existing_private_dir(path);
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
    dir = std::filesystem::path("/tmp") / (std::string(app_identifier) + "-" + std::to_string(::geteuid()));
  }
  ZARP_TRY_STATUS(create_private_dir(dir));
  return dir;
}

Status protect_socket(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(path_os_error(fe::kPermissionsFailed, path, errno));
  if (S_ISLNK(st.st_mode)) return fail(path_error(fe::kSymbolicLink, path));
  if (::chmod(path.c_str(), 0600) != 0) return fail(path_os_error(fe::kPermissionsFailed, path, errno));
  return ok();
}

}  // namespace zarp
