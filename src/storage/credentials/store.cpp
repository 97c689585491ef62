/*
 * Answers reads of secrets from a cache in front of the sealed record files, and sends writes,
 * deletes and imports through to the files. An operation first takes the key's mutex, which orders
 * the threads of this process, and then the StoreLock, which orders processes; the cache mutex is
 * held only for a single lookup or change. Reads go through cached, locked_read and remember,
 * writes through write_key with a step that takes the StoreLock itself. The overloads without a
 * store argument share the cache and mutexes of process_store().
 */
#include <chrono>
#include <functional>

#include "json_equal.h"
#include "sealed_record.h"
#include "store_files.h"
#include "zarp/base/crypto.h"
#include "zarp/credentials/store.h"
#include "zarp/credentials/store_steps.h"

namespace zarp::credentials {

namespace fs = std::filesystem;

namespace {

// Failed reads are answered from the cache for this long, so that a damaged
// or locked store is not hit again by every caller in a burst.
constexpr auto kFailureLifetime = std::chrono::seconds(5);

Key make_key(std::string_view service, std::string_view account) {
  return Key{std::string(service), std::string(account)};
}

// The entry's text is the secret for present and the error text for failed.
ReadResult from_entry(const CacheEntry& entry) {
  switch (entry.kind) {
    case CacheEntry::Kind::present: return std::optional<std::string>(entry.text);
    case CacheEntry::Kind::missing: return std::optional<std::string>{};
    case CacheEntry::Kind::failed: break;
  }
  return fail(entry.text);
}

CacheEntry to_entry(const ReadResult& read, std::chrono::steady_clock::time_point now) {
  if (!read.ok()) return CacheEntry{CacheEntry::Kind::failed, read.error(), now};
  if (!read->has_value()) return CacheEntry{CacheEntry::Kind::missing, "", now};
  return CacheEntry{CacheEntry::Kind::present, **read, now};
}

// Looks the key up; an expired failure is dropped and counts as a miss.
std::optional<ReadResult> cached(CredentialStore& store, const Key& key) {
  auto guard = store.cache_mutex.lock();
  // An unusable cache mutex looks like a miss here; remember and forget_cached report it as an
  // error.
  if (!guard) return std::nullopt;
  auto it = store.cache.find(key);
  if (it == store.cache.end()) return std::nullopt;
  // A failure stored at second 10 is still given at 14.9 and dropped at 15. Entries for present
  // and missing have no age limit and stay until something erases the key.
  if (it->second.kind == CacheEntry::Kind::failed && store.now() - it->second.stored >= kFailureLifetime) {
    store.cache.erase(it);
    return std::nullopt;
  }
  return from_entry(it->second);
}

Status remember(CredentialStore& store, const Key& key, const ReadResult& read) {
  auto guard = store.cache_mutex.lock();
  if (!guard) return fail(errors::kCacheUnavailable);
  // emplace does not replace an existing entry, so the old one has to go first.
  store.cache.erase(key);
  store.cache.emplace(key, to_entry(read, store.now()));
  return ok();
}

// What a write leaves in the cache once it has succeeded.
enum class CacheAfterWrite { remember, leave_empty };

// Every write of one key: the key's mutex for the whole write, the key's
// cache entry dropped before anything is written (a write that fails half-way
// must not leave the old secret cached), the folder ready; then `step` under
// the store lock (taken by the step) gives what the key now holds, which the
// cache remembers when asked to.
Result<std::optional<std::string>> write_key(
    CredentialStore& store, std::string_view service, std::string_view account, CacheAfterWrite cache_after,
    const std::function<Result<std::optional<std::string>>(const fs::path& folder, const Key& key)>& step) {
  Key key = make_key(service, account);
  auto key_guard = key_mutex(store, key).lock();
  if (!key_guard) return fail(errors::kCacheUnavailable);
  ZARP_TRY_STATUS(forget_cached(store, key));
  fs::path folder = ZARP_TRY(ensure_folder(store));
  // If the step fails, the cache entry stays dropped and the next credential_read goes to the
  // files.
  std::optional<std::string> now_stored = ZARP_TRY(step(folder, key));
  if (cache_after == CacheAfterWrite::remember) ZARP_TRY_STATUS(remember(store, key, now_stored));
  return now_stored;
}

// Shared by write and delete: a tombstone is written for nullopt.
Status store_secret(CredentialStore& store, std::string_view service, std::string_view account,
                    std::optional<std::string_view> secret) {
  ZARP_TRY(write_key(store, service, account, CacheAfterWrite::remember,
                     [&](const fs::path& folder, const Key& key) -> Result<std::optional<std::string>> {
                       // Held until the step returns, so it covers the read, the write and the
                       // read-back inside write_record. The step must not call locked_read or
                       // locked_import: they would open the lock file again and wait for this very
                       // lock.
                       StoreLock lock = ZARP_TRY(StoreLock::acquire(folder));
                       ZARP_TRY_STATUS(write_record(folder, key, secret, store.random_bytes));
                       if (!secret) return std::optional<std::string>{};
                       return std::optional<std::string>(std::string(*secret));
                     }));
  return ok();
}

}  // namespace

// Without a folder path, ensure_folder asks credential_folder() each time it is called. The device
// key and the nonces come from random_bytes, the age of cached failures from now.
CredentialStore::CredentialStore(std::optional<fs::path> folder_path)
    : folder(std::move(folder_path)),
      random_bytes([](size_t n) { return zarp::random_bytes(n); }),
      now([] { return std::chrono::steady_clock::now(); }) {}

CredentialStore& process_store() {
  // Built on first use; the language guarantees that only one thread does so.
  static CredentialStore store;
  return store;
}

Result<fs::path> ensure_folder(CredentialStore& store) {
  fs::path folder = store.folder ? *store.folder : ZARP_TRY(credential_folder());
  // Runs for each read that misses the cache and for each write, so a folder removed in the
  // meantime is made again. A cache hit does not get here.
  ZARP_TRY_STATUS(prepare_folder(folder));
  return folder;
}

PoisonMutex& key_mutex(CredentialStore& store, const Key& key) {
  // Guards only the table and is released on return, before the caller locks the key's mutex. The
  // mutex sits behind a pointer, so the reference stays good when the table grows.
  std::lock_guard lock(store.key_table_mutex);
  auto& slot = store.key_locks[key];
  if (!slot) slot = std::make_unique<PoisonMutex>();
  return *slot;
}

Status forget_cached(CredentialStore& store, const Key& key) {
  auto guard = store.cache_mutex.lock();
  if (!guard) return fail(errors::kCacheUnavailable);
  // Erasing a key that is not cached is no error.
  store.cache.erase(key);
  return ok();
}

Result<RecordRead> locked_read(CredentialStore&, const fs::path& folder, const Key& key) {
  // The lock ends with this call, so the record may change before the caller acts on the answer.
  // Code that writes depending on what it read has to do both under one lock, as locked_import
  // does.
  StoreLock lock = ZARP_TRY(StoreLock::acquire(folder));
  return read_record(folder, key);
}

// Gives what the store holds afterwards, which need not be `secret`: an existing record wins, and
// only a key without a record is written.
Result<std::optional<std::string>> locked_import(CredentialStore& store, const fs::path& folder, const Key& key,
                                                 std::optional<std::string_view> secret) {
  StoreLock lock = ZARP_TRY(StoreLock::acquire(folder));
  RecordRead record = ZARP_TRY(read_record(folder, key));
  switch (record.kind) {
    case RecordRead::Kind::no_record:
      ZARP_TRY_STATUS(write_record(folder, key, secret, store.random_bytes));
      if (!secret) return std::optional<std::string>{};
      return std::optional<std::string>(std::string(*secret));
    // A tombstone is kept even when a secret is offered, so an import does not bring a deleted
    // account back.
    case RecordRead::Kind::tombstone: return std::optional<std::string>{};
    case RecordRead::Kind::secret: break;
  }
  return std::optional<std::string>(std::move(record.secret));
}

ReadResult credential_read(CredentialStore& store, std::string_view service, std::string_view account) {
  Key key = make_key(service, account);
  // Held from the cache lookup to remember: when several threads ask for an uncached key at once,
  // the first one reads the file and the others find its answer in the cache.
  auto key_guard = key_mutex(store, key).lock();
  if (!key_guard) return fail(errors::kCacheUnavailable);
  if (auto hit = cached(store, key)) return *hit;

  // A failure here is returned without being cached, unlike a failed record read.
  fs::path folder = ZARP_TRY(ensure_folder(store));
  Result<RecordRead> record = locked_read(store, folder, key);
  // This start value stands for both no record and a tombstone; readers cannot tell the two apart.
  ReadResult outcome = std::optional<std::string>{};
  if (!record.ok()) {
    outcome = record.failure();
  } else if (record->kind == RecordRead::Kind::secret) {
    outcome = std::optional<std::string>(std::move(record->secret));
  }
  ZARP_TRY_STATUS(remember(store, key, outcome));
  return outcome;
}

Status credential_write(CredentialStore& store, std::string_view service, std::string_view account,
                        std::string_view secret) {
  // Replaces whatever the key holds, a tombstone included, provided the present record can be
  // read.
  return store_secret(store, service, account, secret);
}

Status credential_delete(CredentialStore& store, std::string_view service, std::string_view account) {
  // The file is kept and becomes a tombstone, even for a key that had no record. This is what
  // stops a later import of the same key.
  return store_secret(store, service, account, std::nullopt);
}

Status credential_write_if_unchanged(CredentialStore& store, std::string_view service, std::string_view account,
                                     std::string_view expected, std::string_view replacement) {
  ZARP_TRY(write_key(store, service, account, CacheAfterWrite::remember,
                     [&](const fs::path& folder, const Key& key) -> Result<std::optional<std::string>> {
                       // One lock from the comparison through the write: another process
                       // cannot slip its own refresh in between.
                       StoreLock lock = ZARP_TRY(StoreLock::acquire(folder));
                       RecordRead record = ZARP_TRY(read_record(folder, key));
                       // A missing record and a tombstone count as changed too. write_key has
                       // already dropped the cache entry, so after kChanged the next
                       // credential_read sees the newer secret from the file.
                       if (record.kind != RecordRead::Kind::secret || !same_secret(record.secret, expected))
                         return fail(errors::kChanged);
                       ZARP_TRY_STATUS(write_record(folder, key, replacement, store.random_bytes));
                       // `expected` may differ from the stored text in key order or white space,
                       // but the replacement is stored byte for byte as given.
                       return std::optional<std::string>(std::string(replacement));
                     }));
  return ok();
}

Result<std::optional<std::string>> credential_import_if_absent(CredentialStore& store, std::string_view service,
                                                               std::string_view account,
                                                               std::optional<std::string_view> secret) {
  // The cache is left empty, so the next credential_read takes the key from the file.
  return write_key(store, service, account, CacheAfterWrite::leave_empty,
                   [&](const fs::path& folder, const Key& key) { return locked_import(store, folder, key, secret); });
}

std::optional<ReadResult> credential_cache_peek(CredentialStore& store, std::string_view service,
                                                std::string_view account) {
  // Takes no key mutex and reads no file. An empty optional means that nothing is cached; a
  // ReadResult without a value means that the key is known to hold no secret.
  return cached(store, make_key(service, account));
}

std::string fmt_credential_error(const ReadResult& read) {
  // A successful read gives kNothingSaved even if it holds a secret, so this is for reads that
  // yielded none.
  if (!read.ok()) return read.error();
  return errors::kNothingSaved;
}

ReadResult credential_read(std::string_view service, std::string_view account) {
  return credential_read(process_store(), service, account);
}
Status credential_write(std::string_view service, std::string_view account, std::string_view secret) {
  return credential_write(process_store(), service, account, secret);
}
Status credential_delete(std::string_view service, std::string_view account) {
  return credential_delete(process_store(), service, account);
}
Status credential_write_if_unchanged(std::string_view service, std::string_view account, std::string_view expected,
                                     std::string_view replacement) {
  return credential_write_if_unchanged(process_store(), service, account, expected, replacement);
}
Result<std::optional<std::string>> credential_import_if_absent(std::string_view service, std::string_view account,
                                                               std::optional<std::string_view> secret) {
  return credential_import_if_absent(process_store(), service, account, secret);
}
std::optional<ReadResult> credential_cache_peek(std::string_view service, std::string_view account) {
  return credential_cache_peek(process_store(), service, account);
}

}  // namespace zarp::credentials
