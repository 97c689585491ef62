// The walks over a vault: its files (of accepted names) or its folders,
// iterative, skipping hidden names, node_modules, names with "\" or not in
// UTF-8 and every symbolic link; sorted by path as bytes.
//
// A walk holds at most two descriptors open whatever the vault's shape: a
// folder's entries are read whole and the folder closed before the next one
// is opened, by its path below the root's descriptor without following a
// link. A folder below the root whose entries cannot all be read is reported
// as such, never taken for an empty one: what lies in it is unknown, not gone.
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

struct VaultFileWalk {
  std::vector<VaultWalkEntry> files;
  // Folders below the root that could not be read whole, each with a trailing
  // "/" ("Private/", "a/b/"), sorted; files found in them before the failure
  // are in `files`.
  std::vector<std::string> unreadable_folders;
};

inline constexpr std::size_t kMaxNotes = 20000;
inline constexpr std::size_t kMaxMedia = 50000;
inline constexpr std::size_t kMaxFolders = 20000;

// More than `limit` accepted files fail with "Obsidian 库中的 Markdown 文件超过
// 20000 个"; an unlistable root with "读取 Obsidian 库失败".
Result<VaultFileWalk> walk_vault_files(const std::filesystem::path& canonical_root, std::size_t limit,
                                       const std::function<bool(std::string_view)>& accept);

// Every folder below the root (not the root), at most 20000. A folder that
// cannot be read is listed; folders inside it are not.
Result<std::vector<std::string>> walk_vault_folders(const std::filesystem::path& canonical_root);

namespace vault_testing {
// Makes the walks open folders one path segment at a time, as on a kernel without openat2.
void walk_without_openat2(bool on);
}  // namespace vault_testing

}  // namespace zarp::obsidian_vault
