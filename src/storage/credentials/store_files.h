// File access of the credential store: no-follow reads with a size limit,
// the cross-process store lock and the atomic replacement of one file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "zarp/base/result.h"

namespace zarp::credentials {

struct BoundedRead {
  enum class Outcome { ok, not_found, failed };
  Outcome outcome = Outcome::failed;
  std::string bytes;
};

// Refuses symbolic links and anything but a regular file of at most `limit`
// bytes (as `failed`); a missing file is `not_found`.
BoundedRead read_bounded(const std::filesystem::path& path, size_t limit);

// Creates the folder and its missing parents with 0700, or sets an existing
// folder to 0700. Refuses a relative path and a folder that is a symbolic link.
Status prepare_folder(const std::filesystem::path& folder);

// The exclusive advisory lock on "store.lock", released when destroyed.
class StoreLock {
 public:
  static Result<StoreLock> acquire(const std::filesystem::path& folder);
  StoreLock(StoreLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  StoreLock& operator=(StoreLock&&) = delete;
  ~StoreLock();

 private:
  explicit StoreLock(int fd) : fd_(fd) {}
  int fd_;
};

// Replaces folder/name with `bytes` (mode 0600): a complete, synchronised file
// or nothing. Temporary files that a killed writer left behind are removed
// first; the caller holds the store lock, so no other writer is active.
Status replace_file(const std::filesystem::path& folder, const std::string& name, std::string_view bytes);

// Whether any entry of the folder has the extension "enc".
Result<bool> folder_has_records(const std::filesystem::path& folder);

}  // namespace zarp::credentials
