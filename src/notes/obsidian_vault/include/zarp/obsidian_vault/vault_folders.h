// A vault's folder tree and the three settings of its own configuration
// (".obsidian/app.json") that decide where new notes and attachments go.
#pragma once

#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/obsidian_vault/vault_grants.h"

namespace zarp::obsidian_vault {

inline constexpr std::size_t kMaxSettingsBytes = 1'048'576;

Result<Json> vault_folders(VaultGrantStore& grants, const std::string& root);
// {"status": "created" | "exists"}; folders on the way are created too.
Result<Json> vault_create_folder(VaultGrantStore& grants, const std::string& root, const std::string& path);
// {"status": "trashed" | "missing"}: the folder goes to the Trash whole.
Result<Json> vault_trash_folder(VaultGrantStore& grants, const std::string& root, const std::string& path);
// {attachmentFolderPath, newFileLocation, newFileFolderPath}: each a text or null; a missing, large or
// malformed file gives all null.
Result<Json> vault_settings(VaultGrantStore& grants, const std::string& root);

}  // namespace zarp::obsidian_vault
