// The parent folder of a vault path, reached without leaving the vault: each
// folder on the way is opened relative to the one before it, never through a
// symbolic link (a folder swapped for a link between the check and the open
// is refused, not followed), and the folder reached must lie inside the
// canonical root. Commands then act on the target through the returned
// descriptor (openat/renameat2/unlinkat on the parent), never by path again.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::obsidian_vault {

// An open folder (O_PATH | O_DIRECTORY) and its canonical path; closes on destruction.
class VaultFolder {
 public:
  VaultFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  VaultFolder(VaultFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  VaultFolder& operator=(VaultFolder&& other) noexcept;
  VaultFolder(const VaultFolder&) = delete;
  ~VaultFolder();
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Hands the descriptor over; this object then closes nothing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
  std::filesystem::path path_;
};

// The parent folder of `segments` (all but the last), nothing when a folder
// on the way is missing and `create` is off, or a vault failure text.
Result<std::optional<VaultFolder>> resolve_vault_parent(const std::filesystem::path& canonical_root,
                                                        const std::vector<std::string>& segments, bool create);

namespace vault_testing {
// Runs between the check of a folder segment and its opening (tests swap the folder for a link there).
void set_between_check_and_open(std::function<void(const std::filesystem::path& place)> hook);
}  // namespace vault_testing

}  // namespace zarp::obsidian_vault
