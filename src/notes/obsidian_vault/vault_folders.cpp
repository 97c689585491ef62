/*
 * Lists, creates and trashes folders of a granted vault and reads three Obsidian settings from it.
 * Each operation first has check_vault_root turn the given root into a canonical, granted one.
 * Creating and trashing then validate the path, open its parent folder and work on the last
 * segment relative to that descriptor. Conditions a caller may expect, such as a folder that
 * already exists or is gone, come back as a status and not as an error.
 */
#include "zarp/obsidian_vault/vault_folders.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vault_place.h"
#include "zarp/base/utf8.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_paths.h"
#include "zarp/obsidian_vault/vault_resolve.h"
#include "zarp/obsidian_vault/vault_trash.h"
#include "zarp/obsidian_vault/vault_walk.h"

namespace zarp::obsidian_vault {

namespace {

// The configuration file's bytes, opened below the root without following a link at either step.
std::optional<std::string> read_settings_file(const std::filesystem::path& root) {
  int root_fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return std::nullopt;
  // A linked .obsidian fails here. The file is then opened relative to this descriptor, so
  // replacing the folder afterwards has no effect on what is read.
  int dir_fd = ::openat(root_fd, ".obsidian", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ::close(root_fd);
  if (dir_fd < 0) return std::nullopt;
  // O_NONBLOCK keeps the open from hanging when app.json is a named pipe; the test for a regular
  // file then turns it away.
  int fd = ::openat(dir_fd, "app.json", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  ::close(dir_fd);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxSettingsBytes) {
    std::string text;
    char buffer[65536];
    bool good = true;
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        good = n == 0;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
      // The size is counted again while reading, since the file may grow after fstat.
      if (text.size() > kMaxSettingsBytes) {
        good = false;
        break;
      }
    }
    if (good) bytes = std::move(text);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Result<Json> vault_folders(VaultGrantStore& grants, const std::string& root) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  auto folders = ZARP_TRY(walk_vault_folders(canonical));
  return Json(folders);
}

Result<Json> vault_create_folder(VaultGrantStore& grants, const std::string& root, const std::string& path) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  auto segments = ZARP_TRY(validate_vault_path(path, false));
  // Missing folders on the way are created as well, and they stay even if the last step fails.
  auto parent = ZARP_TRY(resolve_vault_parent(canonical, segments, true));
  if (!parent) return fail(errors::kWriteFailed);
  const std::string& name = segments.back();
  struct stat st {};
  // The lookup does not follow links, so a link to a folder is reported as a link and not as an
  // existing folder.
  if (::fstatat(parent->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return fail(errors::kWriteFailed);
    if (::mkdirat(parent->fd(), name.c_str(), 0777) != 0) return fail(errors::kWriteFailed);
    return status_only("created");
  }
  if (S_ISDIR(st.st_mode)) return status_only("exists");
  if (S_ISLNK(st.st_mode)) return fail(errors::kSymlinkTarget);
  return fail(errors::kNotRegular);
}

Result<Json> vault_trash_folder(VaultGrantStore& grants, const std::string& root, const std::string& path) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  auto segments = ZARP_TRY(validate_vault_path(path, false));
  // The result is inspected by hand because one error is no failure here: with a file in place of
  // a folder on the way, the folder asked for cannot exist, so it counts as missing.
  auto parent = resolve_vault_parent(canonical, segments, false);
  if (!parent.ok() && parent.error() == errors::kNotRegular) return status_only("missing");
  if (!parent.ok()) return parent.failure();
  if (!parent->has_value()) return status_only("missing");
  const VaultFolder& dir = **parent;
  const std::string& name = segments.back();
  struct stat st {};
  if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Result<Json>(status_only("missing")) : fail(errors::kTrashFailed);
  if (S_ISLNK(st.st_mode)) return fail(errors::kSymlinkTarget);
  if (!S_ISDIR(st.st_mode)) return fail(errors::kNotRegular);
  // The metadata just checked goes along, so that an entry put in its place since then is refused
  // and not trashed.
  ZARP_TRY_STATUS(move_to_trash(dir, name, st));
  return status_only("trashed");
}

Result<Json> vault_settings(VaultGrantStore& grants, const std::string& root) {
  auto canonical = ZARP_TRY(grants.check_vault_root(root));
  Json out = Json::object();
  // The nulls come first so that all three keys are in the answer whatever follows. An unreadable,
  // oversized or malformed file leaves all of them null, a value that is not a string only its
  // own.
  for (const char* key : {"attachmentFolderPath", "newFileLocation", "newFileFolderPath"}) out[key] = nullptr;
  auto bytes = read_settings_file(canonical);
  if (!bytes || !is_valid_utf8(*bytes)) return out;
  auto json = parse_json(*bytes);
  if (!json.ok() || !json->is_object()) return out;
  for (const char* key : {"attachmentFolderPath", "newFileLocation", "newFileFolderPath"}) {
    auto it = json->find(key);
    if (it != json->end() && it->is_string()) out[key] = *it;
  }
  return out;
}

}  // namespace zarp::obsidian_vault
