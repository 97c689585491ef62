// The Markdown notes of a granted vault: list, read, write, rename and trash.
// Every change is guarded by the content hash the front end last saw; a
// write without one only ever creates a note. Notes are replaced through a
// flushed temporary file in their own folder; links are never followed,
// changed or moved; every step acts through the descriptor of the note's
// folder. Each function takes the root as the command gave it and answers
// the command's JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/obsidian_vault/vault_grants.h"

namespace zarp::obsidian_vault {

inline constexpr std::size_t kMaxNoteBytes = 16'777'216;
inline constexpr std::size_t kMaxReadPaths = 5000;

// Trimmed of white space, the expected hash equals the computed one, ASCII letters in either case.
bool hash_matches(const std::string& computed, const std::string& expected);

Result<Json> vault_list(VaultGrantStore& grants, const std::string& root);
Result<Json> vault_read(VaultGrantStore& grants, const std::string& root, const std::vector<std::string>& paths);
Result<Json> vault_write(VaultGrantStore& grants, const std::string& root, const std::string& path,
                         const std::string& content, const std::optional<std::string>& expected_hash);
Result<Json> vault_rename(VaultGrantStore& grants, const std::string& root, const std::string& from,
                          const std::string& to, const std::string& expected_hash);
Result<Json> vault_trash(VaultGrantStore& grants, const std::string& root, const std::string& path,
                         const std::string& expected_hash);

}  // namespace zarp::obsidian_vault
