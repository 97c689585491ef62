// The store's inner steps, for callers that hold a key's mutex themselves
// across several file operations (the legacy keychain import). Lock order: a
// key's mutex first, then either the cache mutex or the store lock, never both.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/credentials/store.h"

namespace zarp::credentials {

// What one record file holds.
struct RecordRead {
  enum class Kind { no_record, tombstone, secret };
  Kind kind = Kind::no_record;
  std::string secret;
};

// The store's folder, created with mode 0700 when missing.
Result<std::filesystem::path> ensure_folder(CredentialStore& store);

// Reads the key's record under the store lock.
Result<RecordRead> locked_read(CredentialStore& store, const std::filesystem::path& folder, const Key& key);

// Under the store lock: writes `secret` (a tombstone for nullopt) when the
// key has no record, and gives what the key holds afterwards (nullopt for a
// tombstone).
Result<std::optional<std::string>> locked_import(CredentialStore& store, const std::filesystem::path& folder,
                                                 const Key& key, std::optional<std::string_view> secret);

// The key's mutex from the key-lock table, created on first use.
PoisonMutex& key_mutex(CredentialStore& store, const Key& key);

// Drops the key's cache entry; fails with errors::kCacheUnavailable when the
// cache mutex is poisoned.
Status forget_cached(CredentialStore& store, const Key& key);

}  // namespace zarp::credentials
