#include "zarp/obsidian_vault/vault_walk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_paths.h"

namespace zarp::obsidian_vault {

namespace {

// Closes on scope exit.
struct Descriptor {
  int fd;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The folder `relative` ("a/b") below the root's descriptor, open for listing. No link is followed
// anywhere on the way: a folder swapped for a link since it was listed is refused (ELOOP).
int open_folder_below(int root_fd, std::string_view relative) {
  return open_below_fd(root_fd, std::string(relative), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A folder that is no longer one since it was listed: removed, or replaced by a file or a link.
bool gone_since_listed(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

struct Listed {
  std::string name;
  struct stat st;
};

// The entries of an open folder (closed here) that survive the skip rules; `complete` is false when
// reading the folder or an entry's metadata failed.
std::vector<Listed> list_folder(int fd, bool& complete) {
  std::vector<Listed> out;
  complete = true;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    complete = false;
    return out;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) complete = false;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!is_valid_utf8(name) || is_skipped_name(name) || name.find('\\') != std::string_view::npos) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) complete = false;  // ENOENT: removed since it was listed
      continue;
    }
    if (S_ISLNK(st.st_mode) || (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))) continue;
    out.push_back({std::string(name), st});
  }
  ::closedir(dir);
  return out;
}

// Visits every entry that survives the skip rules; `visit` gets its path, its metadata and whether it
// is a folder, and says whether to go on. Pending folders are held as paths, never as descriptors.
template <typename Visit>
Status walk(const std::filesystem::path& root, std::vector<std::string>& unreadable, Visit&& visit) {
  const Descriptor root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root_fd.fd < 0) return fail(errors::kReadFailed);
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string prefix = std::move(pending.back());
    pending.pop_back();
    const bool is_root = prefix.empty();
    const int fd = is_root ? ::openat(root_fd.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : open_folder_below(root_fd.fd, std::string_view(prefix).substr(0, prefix.size() - 1));
    if (fd < 0) {
      if (is_root) return fail(errors::kReadFailed);
      if (!gone_since_listed(errno)) unreadable.push_back(prefix);
      continue;
    }
    bool complete = true;
    const std::vector<Listed> entries = list_folder(fd, complete);
    if (!complete) {
      if (is_root) return fail(errors::kReadFailed);
      unreadable.push_back(prefix);
    }
    for (const Listed& entry : entries) {
      std::string path = prefix + entry.name;
      const bool folder = S_ISDIR(entry.st.st_mode);
      ZARP_TRY_STATUS(visit(path, entry.st, folder));
      if (folder) pending.push_back(std::move(path) + "/");
    }
  }
  std::sort(unreadable.begin(), unreadable.end());
  return ok();
}

}  // namespace

Result<VaultFileWalk> walk_vault_files(const std::filesystem::path& canonical_root, std::size_t limit,
                                       const std::function<bool(std::string_view)>& accept) {
  VaultFileWalk found;
  ZARP_TRY_STATUS(walk(canonical_root, found.unreadable_folders,
                       [&](const std::string& path, const struct stat& st, bool folder) -> Status {
                         if (folder) return ok();
                         const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
                         if (!accept(name)) return ok();
                         if (found.files.size() >= limit) return fail(errors::kTooManyFiles);
                         found.files.push_back({path, static_cast<std::uint64_t>(st.st_size), modified_ms(st.st_mtim)});
                         return ok();
                       }));
  std::sort(found.files.begin(), found.files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return found;
}

Result<std::vector<std::string>> walk_vault_folders(const std::filesystem::path& canonical_root) {
  std::vector<std::string> found;
  std::vector<std::string> unreadable;  // listed all the same: the folder is there
  ZARP_TRY_STATUS(
      walk(canonical_root, unreadable, [&](const std::string& path, const struct stat&, bool folder) -> Status {
        if (!folder) return ok();
        if (found.size() >= kMaxFolders) return fail(errors::kTooManyFiles);
        found.push_back(path);
        return ok();
      }));
  std::sort(found.begin(), found.end());
  return found;
}

namespace vault_testing {
void walk_without_openat2(bool on) { fs_testing::open_below_without_openat2(on); }
}  // namespace vault_testing

}  // namespace zarp::obsidian_vault
