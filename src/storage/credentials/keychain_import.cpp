/*
 * Moves secrets from the system keychain into the sealed store, one key at a time.
 * legacy_keychain_import holds the key's mutex, skips a key that has a record and passes the rest
 * to import_key, which looks again, asks the keychain, stores the answer and only then removes the
 * keychain item. A key that fails there is listed in the result and the loop goes on, while an
 * error from the folder, the mutex, the first read or the cache ends the run.
 */
#include <sys/stat.h>

#include <cstdio>

#include "zarp/credentials/calendar_credentials.h"
#include "zarp/credentials/keychain_import.h"
#include "zarp/credentials/store_steps.h"

namespace zarp::credentials {

namespace fs = std::filesystem;

namespace {

enum class KeyOutcome { imported, uncounted, failed };

// One key whose first read found no record; the key's mutex is held.
KeyOutcome import_key(const KeychainImportPlaces& places, const fs::path& folder, const Key& key) {
  // Another process may have stored the key since the first look.
  Result<RecordRead> again = locked_read(places.store, folder, key);
  if (!again.ok()) return KeyOutcome::failed;
  // A record found here counts as imported although this call wrote nothing; the keychain item is
  // left alone.
  if (again->kind == RecordRead::Kind::secret) return KeyOutcome::imported;
  if (again->kind == RecordRead::Kind::tombstone) return KeyOutcome::uncounted;

  Result<std::optional<std::string>> password = places.keychain.read_password(key.service, key.account);
  if (!password.ok()) return KeyOutcome::failed;
  if (!password->has_value() && places.legacy_file_pending && places.legacy_file_pending(key)) {
    // A tombstone here would read as "disconnected" to the calendar load,
    // which would then delete the plain login file instead of importing it.
    return KeyOutcome::uncounted;
  }

  std::optional<std::string_view> given;
  // Left empty when the keychain has no item: locked_import then writes a tombstone, and the next
  // run skips the key at its first read.
  if (password->has_value()) given = **password;
  // The store lock was free while the keychain was asked, so locked_import checks for a record
  // once more under its own lock.
  Result<std::optional<std::string>> stored = locked_import(places.store, folder, key, given);
  if (!stored.ok()) return KeyOutcome::failed;

  if (password->has_value()) {
    keychain::RemoveResult removed = places.keychain.remove_item(key.service, key.account);
    // A failed removal is only reported; the secret is already stored, so the outcome stays the
    // same.
    if (removed.outcome == keychain::RemoveOutcome::failed && places.report) {
      places.report(errors::kKeychainCleanupIncomplete);
    }
  }
  return stored->has_value() ? KeyOutcome::imported : KeyOutcome::uncounted;
}

}  // namespace

KeychainImportPlaces process_keychain_import_places() {
  return KeychainImportPlaces{
      process_store(),
      keychain::system_keychain(),
      [](const Key& key) {
        if (key.service != app_service()) return false;
        std::optional<fs::path> path;
        if (key.account == kGoogleAccount) path = legacy_google_auth_path();
        if (key.account == kICloudAccount) path = legacy_icloud_auth_path();
        struct stat st {};
        // Accounts other than these two leave path empty and so have no pending file.
        return path && ::stat(path->c_str(), &st) == 0;
      },
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
  };
}

std::vector<Key> legacy_keychain_account_keys() {
  std::vector<Key> keys;
  for (const char* account : {"google", "icloud", "outlook", "caldav", "dida-calendar", "microsoft-todo",
                              "google-tasks", "todoist", "dida", "byok"}) {
    keys.push_back(Key{app_service(), account});
  }
  return keys;
}

Result<KeychainImportResult> legacy_keychain_import(const KeychainImportPlaces& places, const std::vector<Key>& keys) {
  fs::path folder = ZARP_TRY(ensure_folder(places.store));
  KeychainImportResult result;
  for (const Key& key : keys) {
    auto key_guard = key_mutex(places.store, key).lock();
    if (!key_guard) return fail(errors::kCacheUnavailable);
    RecordRead first = ZARP_TRY(locked_read(places.store, folder, key));
    if (first.kind != RecordRead::Kind::no_record) continue;

    KeyOutcome outcome = import_key(places, folder, key);
    // An earlier credential_read may have cached this key as missing; without this, later reads
    // would keep giving that answer after the import.
    ZARP_TRY_STATUS(forget_cached(places.store, key));
    if (outcome == KeyOutcome::imported) ++result.imported;
    if (outcome == KeyOutcome::failed) result.failed.push_back(key);
  }
  return result;
}

}  // namespace zarp::credentials
