// The vault folders the user picked ("obsidian-vaults.json" in the data
// folder: a pretty-printed JSON array of canonical paths, only ever added
// to) and the check that turns a command's `root` into a granted folder.
// The file is read once per process; later checks touch only the cache.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::obsidian_vault {

inline constexpr const char* kGrantsFileName = "obsidian-vaults.json";

class VaultGrantStore {
 public:
  explicit VaultGrantStore(std::filesystem::path file) : file_(std::move(file)) {}

  // The canonical root of a granted vault, or "找不到 Obsidian 库文件夹" (not
  // an absolute path of a folder) / "请重新选择 Obsidian 库文件夹" (not granted).
  Result<std::filesystem::path> check_vault_root(const std::string& root);

  // Adds a canonical root and rewrites the file atomically; "无法保存 Obsidian
  // 库授权" leaves file and cache as they were. Only the folder pick calls it.
  Status add_vault_grant(const std::filesystem::path& canonical_root);

 private:
  void load_locked();
  std::filesystem::path file_;
  std::mutex mutex_;
  std::optional<std::vector<std::filesystem::path>> cache_;
};

// The process-wide store in the application's data folder, made on first
// success; "无法保存 Obsidian 库授权" while the data folder is unknown.
Result<VaultGrantStore*> vault_grant_store();

// The grant list as the file holds it.
std::string grants_file_text(const std::vector<std::filesystem::path>& roots);

}  // namespace zarp::obsidian_vault
