// Moves the secrets that earlier versions kept in the login keychain into the
// credential store, once per key: keys that already have a record (a secret
// or a tombstone) are left alone, and so are their keychain items.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/credentials/store.h"
#include "zarp/keychain/keychain.h"

namespace zarp::credentials {

namespace errors {
inline constexpr const char* kKeychainCleanupIncomplete = "旧系统凭据清理未完成；本地加密存储已生效";
}

struct KeychainImportResult {
  size_t imported = 0;
  std::vector<Key> failed;  // in input order
};

struct KeychainImportPlaces {
  CredentialStore& store;
  keychain::Keychain keychain;
  // Whether a plain legacy login file still waits to be imported for a key;
  // such a key gets no tombstone from this import (see the source).
  std::function<bool(const Key&)> legacy_file_pending;
  std::function<void(const std::string&)> report;  // one line on standard error
};

// The process store, the system keychain, the calendar legacy files and stderr.
KeychainImportPlaces process_keychain_import_places();

// The keys that credential_import_legacy passes first, in its order; the
// cloud-session keys of the signed-in accounts follow them.
std::vector<Key> legacy_keychain_account_keys();

Result<KeychainImportResult> legacy_keychain_import(const KeychainImportPlaces& places, const std::vector<Key>& keys);

}  // namespace zarp::credentials
