#include "zarp/obsidian_vault/vault_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "zarp/base/utf8.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_paths.h"

namespace zarp::obsidian_vault {

namespace {

struct Pending {
  int fd;  // a readable folder, opened relative to its parent without following links
  std::string prefix;
};

// Visits every entry that survives the skip rules; `visit` gets the folder's descriptor, the name, its
// metadata and its path, and says whether to go on. Folders are descended into when `descend` says so.
template <typename Visit>
Status walk(const std::filesystem::path& root, Visit&& visit) {
  int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return fail(errors::kReadFailed);
  std::vector<Pending> stack{{root_fd, ""}};
  Status status = ok();
  while (!stack.empty()) {
    Pending top = std::move(stack.back());
    stack.pop_back();
    DIR* dir = ::fdopendir(top.fd);
    if (!dir) {
      ::close(top.fd);
      if (top.prefix.empty()) status = fail(errors::kReadFailed);
      if (!status.ok()) break;
      continue;
    }
    while (status.ok()) {
      const dirent* entry = ::readdir(dir);
      if (!entry) break;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (!is_valid_utf8(name) || is_skipped_name(name) || name.find('\\') != std::string_view::npos) continue;
      struct stat st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
      const std::string path = top.prefix + std::string(name);
      if (S_ISDIR(st.st_mode)) {
        status = visit(path, st, true);
        if (!status.ok()) break;
        int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) stack.push_back({child, path + "/"});
      } else if (S_ISREG(st.st_mode)) {
        status = visit(path, st, false);
      }
    }
    ::closedir(dir);
  }
  for (auto& left : stack) ::close(left.fd);
  return status;
}

}  // namespace

Result<std::vector<VaultWalkEntry>> walk_vault_files(const std::filesystem::path& canonical_root, std::size_t limit,
                                                     const std::function<bool(std::string_view)>& accept) {
  std::vector<VaultWalkEntry> found;
  ZARP_TRY_STATUS(walk(canonical_root, [&](const std::string& path, const struct stat& st, bool folder) -> Status {
    if (folder) return ok();
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    if (!accept(name)) return ok();
    if (found.size() >= limit) return fail(errors::kTooManyFiles);
    found.push_back({path, static_cast<std::uint64_t>(st.st_size), modified_ms(st.st_mtim)});
    return ok();
  }));
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return found;
}

Result<std::vector<std::string>> walk_vault_folders(const std::filesystem::path& canonical_root) {
  std::vector<std::string> found;
  ZARP_TRY_STATUS(walk(canonical_root, [&](const std::string& path, const struct stat&, bool folder) -> Status {
    if (!folder) return ok();
    if (found.size() >= kMaxFolders) return fail(errors::kTooManyFiles);
    found.push_back(path);
    return ok();
  }));
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace zarp::obsidian_vault
