// The parent folder of a vault path, reached without leaving the vault: each
// folder on the way is opened relative to the one before it, never through a
// symbolic link (a folder swapped for a link between the check and the open
// is refused, not followed), and the folder reached must lie inside the
// canonical root. Commands then act on the target through the returned
// descriptor (openat/renameat2/unlinkat on the parent), never by path again.
#pragma once

#include <sys/stat.h>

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

// The path of an open file or folder, from the kernel's own record of it
// (canonical: no links, no "." or ".."); nothing when it cannot be read.
std::optional<std::filesystem::path> descriptor_path(int fd);

// The parent folder of `segments` (all but the last), nothing when a folder
// on the way is missing and `create` is off, or a vault failure text.
Result<std::optional<VaultFolder>> resolve_vault_parent(const std::filesystem::path& canonical_root,
                                                        const std::vector<std::string>& segments, bool create);

// A file opened for reading, with its metadata; closes on destruction.
class VaultFile {
 public:
  VaultFile(int fd, const struct stat& st) : fd_(fd), st_(st) {}
  VaultFile(VaultFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), st_(other.st_) {}
  VaultFile(const VaultFile&) = delete;
  VaultFile& operator=(const VaultFile&) = delete;
  VaultFile& operator=(VaultFile&&) = delete;
  ~VaultFile();
  int fd() const { return fd_; }
  const struct stat& stat() const { return st_; }

 private:
  int fd_;
  struct stat st_;
};

// Opens the file `name` of `parent` for reading. A symbolic link there is
// followed, but what was opened must be a regular file inside the canonical
// root, checked on the open file from the kernel's record of its path, so a
// link swapped in meanwhile cannot lead outside. Nothing when it is missing,
// not a regular file, or lies outside the root.
std::optional<VaultFile> open_vault_file(const std::filesystem::path& canonical_root, const VaultFolder& parent,
                                         const std::string& name);

// Runs the hook tests set with vault_testing::set_between_check_and_open; nothing otherwise.
void between_check_and_open(const std::filesystem::path& place);

namespace vault_testing {
// Runs between the check of a place (a folder on the way, a note) and its opening: tests swap the
// folder for a link, or the note for a FIFO, there.
void set_between_check_and_open(std::function<void(const std::filesystem::path& place)> hook);
}  // namespace vault_testing

}  // namespace zarp::obsidian_vault
