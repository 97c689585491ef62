// The walks over a vault: its files (of accepted names) or its folders,
// iterative, skipping hidden names, node_modules, names with "\" or not in
// UTF-8 and every symbolic link; sorted by path as bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::obsidian_vault {

struct VaultWalkEntry {
  std::string path;  // "/" between segments, no leading "/"
  std::uint64_t size = 0;
  std::uint64_t modified_ms = 0;
};

inline constexpr std::size_t kMaxNotes = 20000;
inline constexpr std::size_t kMaxMedia = 50000;
inline constexpr std::size_t kMaxFolders = 20000;

// More than `limit` accepted files fail with "Obsidian 库中的 Markdown 文件超过
// 20000 个"; an unlistable root with "读取 Obsidian 库失败".
Result<std::vector<VaultWalkEntry>> walk_vault_files(const std::filesystem::path& canonical_root, std::size_t limit,
                                                     const std::function<bool(std::string_view)>& accept);

// Every folder below the root (not the root), at most 20000.
Result<std::vector<std::string>> walk_vault_folders(const std::filesystem::path& canonical_root);

}  // namespace zarp::obsidian_vault
