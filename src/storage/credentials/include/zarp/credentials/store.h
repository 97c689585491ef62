// The local encrypted credential store: one secret text per (service,
// account), each sealed with AES-256-GCM in its own record file under the
// credential folder, beside the device key "device.key" and the lock file
// "store.lock" that serialises file access across processes.
//
// Every operation blocks (file access, fsync, waiting for the store lock):
// call them from the blocking pool, never from the main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zarp/base/result.h"
#include "zarp/credentials/poison_mutex.h"

namespace zarp::credentials {

namespace errors {
inline constexpr const char* kUnavailable = "无法访问本地加密凭据存储";
inline constexpr const char* kCorrupt = "本地加密凭据已损坏或密钥不匹配";
inline constexpr const char* kKeyLost = "本地凭据密钥丢失，请恢复密钥后重试";
inline constexpr const char* kKeyRandomFailed = "无法生成凭据加密密钥";
inline constexpr const char* kNonceRandomFailed = "无法生成凭据加密随机数";
inline constexpr const char* kTooLarge = "凭据内容过大";
inline constexpr const char* kVerifyFailed = "保存的授权验证失败，请重试连接";
inline constexpr const char* kChanged = "保存的授权已变化，请刷新连接后重试";
inline constexpr const char* kCacheUnavailable = "凭据缓存不可用";
inline constexpr const char* kFolderAlreadySet = "凭据目录已经初始化";
inline constexpr const char* kNothingSaved = "没有保存的授权";
}  // namespace errors

// A whole record file is at most this large; the plaintext leaves room for
// magic (8), nonce (12) and tag (16).
inline constexpr size_t kMaxRecordBytes = 4'194'304;
inline constexpr size_t kMaxPlaintextBytes = kMaxRecordBytes - 36;

struct Key {
  std::string service;
  std::string account;
  auto operator<=>(const Key&) const = default;
};

// The service under which the core keeps its own secrets (calendar and task
// accounts, hosted-model sign-in, own API keys), and the one of cloud sessions.
std::string app_service();
std::string cloud_session_service();

// What a read remembers about a key.
struct CacheEntry {
  enum class Kind { present, missing, failed };
  Kind kind = Kind::missing;
  std::string text;  // the secret when present, the failure text when failed
  std::chrono::steady_clock::time_point stored;
};

// One store: its folder and its in-process state. The program uses the one of
// process_store(); tests make their own over a temporary folder.
struct CredentialStore {
  // nullopt: the process-wide credential folder (credential_folder()).
  std::optional<std::filesystem::path> folder;

  // Serialises the operations on one key inside the process. Entries are
  // never removed, so references stay valid.
  std::mutex key_table_mutex;
  std::map<Key, std::unique_ptr<PoisonMutex>> key_locks;

  PoisonMutex cache_mutex;
  std::map<Key, CacheEntry> cache;

  // The system's random source and a monotonic clock; tests replace them to
  // reach the failures of the random source and the age of cached failures.
  std::function<Result<std::string>(size_t)> random_bytes;
  std::function<std::chrono::steady_clock::time_point()> now;

  explicit CredentialStore(std::optional<std::filesystem::path> folder_path = std::nullopt);
};

CredentialStore& process_store();

// The process-wide credential folder. Set once by the set-up hook to the data
// folder joined with "credentials"; a second call fails and changes nothing.
Status credential_dir_init(const std::filesystem::path& folder);
// The folder set by credential_dir_init, else "credentials" in the data
// folder; fails with errors::kUnavailable when there is no home folder.
Result<std::filesystem::path> credential_folder();

// Where the data folder is (data_dir::current_data_dir in the program; none
// without a home folder). Start-up installs it in every process, also those
// that never run the set-up hook; until then there is no data folder.
using DataFolderResolver = std::function<std::optional<std::filesystem::path>()>;
void set_data_folder_resolver(DataFolderResolver resolver);
std::optional<std::filesystem::path> resolve_data_folder();

// A successful read: the secret, or nullopt when nothing is saved (no record,
// or a deleted key). A failure carries the store's text.
using ReadResult = Result<std::optional<std::string>>;

ReadResult credential_read(CredentialStore& store, std::string_view service, std::string_view account);
Status credential_write(CredentialStore& store, std::string_view service, std::string_view account,
                        std::string_view secret);
// Leaves a tombstone, so that a deleted key differs from one never written.
Status credential_delete(CredentialStore& store, std::string_view service, std::string_view account);
// Replaces the secret only while the stored one still equals `expected`, byte
// for byte or as the same JSON value.
Status credential_write_if_unchanged(CredentialStore& store, std::string_view service, std::string_view account,
                                     std::string_view expected, std::string_view replacement);
// Stores `secret` (or a tombstone for nullopt) when the key has no record
// yet; returns the secret now stored, or nullopt when the key is deleted.
Result<std::optional<std::string>> credential_import_if_absent(CredentialStore& store, std::string_view service,
                                                               std::string_view account,
                                                               std::optional<std::string_view> secret);

// The cached outcome of an earlier read, write or delete, without touching
// the disk; nullopt when the key is not cached (or the cache is unusable).
std::optional<ReadResult> credential_cache_peek(CredentialStore& store, std::string_view service,
                                                std::string_view account);

// The display text of a read that gave no secret: errors::kNothingSaved when
// nothing is saved, else the failure text.
std::string fmt_credential_error(const ReadResult& read);

// The same operations on process_store().
ReadResult credential_read(std::string_view service, std::string_view account);
Status credential_write(std::string_view service, std::string_view account, std::string_view secret);
Status credential_delete(std::string_view service, std::string_view account);
Status credential_write_if_unchanged(std::string_view service, std::string_view account, std::string_view expected,
                                     std::string_view replacement);
Result<std::optional<std::string>> credential_import_if_absent(std::string_view service, std::string_view account,
                                                               std::optional<std::string_view> secret);
std::optional<ReadResult> credential_cache_peek(std::string_view service, std::string_view account);

}  // namespace zarp::credentials
