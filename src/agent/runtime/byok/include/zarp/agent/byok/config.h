// The one configuration of a model service reached with the user's own API
// key: checked and kept in the encrypted credential store (service
// app_service(), account "byok"), loaded for the model calls, and mirrored
// without its key into "byok-status.json" in the data folder for the status
// reader. One process-wide lock orders every save, load, clear and status
// read.
//
// Every operation blocks (credential store, files): call them on the
// blocking pool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/credentials/poison_mutex.h"
#include "zarp/credentials/store.h"

namespace zarp::agent::byok {

namespace errors {
inline constexpr const char* kLockUnavailable = "API 配置缓存不可用";
inline constexpr const char* kChatGptNeedsNoKey = "ChatGPT 通过登录使用，不需要保存 API key";
inline constexpr const char* kModelRequired = "需要填写模型名";
inline constexpr const char* kContextWindowRange = "上下文窗口需在 4096 到 2000000 tokens 之间";
inline constexpr const char* kNoKeySaved = "还没有保存 API key";
inline constexpr const char* kStoredUnreadable = "本地加密存储里的配置无法读取";
inline constexpr const char* kKeyNeedsReentry = "换了接口类型或地址，请重新填写 API key";
inline constexpr const char* kNoHome = "找不到用户目录";
inline constexpr const char* kBadConfigPath = "配置路径无效";
// A status file that is not one object of the status's own keys (never shown).
inline constexpr const char* kStatusUnreadable = "byok-status.json is not a status";
// A provider name other than the three, as the strict reader words it.
inline constexpr const char* kUnknownProvider =
    "unknown variant `{}`, expected one of `openai`, `anthropic`, `chatgpt`";
}  // namespace errors

namespace kinds {
// Nothing is saved (kNoKeySaved): a state the status and the chat report.
inline constexpr FailureKind kNotConfigured{"byok.not_configured"};
}  // namespace kinds

inline constexpr const char* kCredentialAccount = "byok";
inline constexpr const char* kStatusFileName = "byok-status.json";
inline constexpr uint32_t kMinContextWindow = 4096;
inline constexpr uint32_t kMaxContextWindow = 2000000;

struct ByokConfig {
  std::string provider = "openai";  // "openai", "anthropic" or "chatgpt"
  std::string base_url;             // normalised
  std::string model;                // trimmed
  std::string api_key;              // trimmed
  std::optional<uint32_t> context_window_tokens;
  bool operator==(const ByokConfig&) const = default;
};

struct ByokStatus {
  bool configured = false;
  std::string provider = "openai";
  std::string base_url;
  std::string model;
  std::optional<uint32_t> context_window_tokens;
  bool operator==(const ByokStatus&) const = default;
};

// A save as the user asks it: an empty key keeps the saved one.
struct ByokSaveRequest {
  std::string provider;
  std::string base_url;
  std::string model;
  std::string api_key;
  std::optional<uint32_t> context_window_tokens;
};

// Compact JSON, members in their fixed order; the status never holds a key.
std::string byok_config_to_json(const ByokConfig& config);
std::string byok_status_to_json(const ByokStatus& status);
// Other keys are ignored; a missing provider is "openai", any other name than
// the three fails (with the reader's text).
Result<ByokConfig> byok_config_from_json(std::string_view text);
// The status file: one object of the status's keys only (contextWindowTokens
// may be absent, a missing provider is "openai"); anything else fails.
Result<ByokStatus> byok_status_from_json(std::string_view text);
// The status of a saved configuration (configured when its key is set).
ByokStatus byok_status_of(const ByokConfig& config);

// Where the configuration lives. The program's: the process credential store,
// app_service() and the data folder of the one resolver.
struct ByokPlaces {
  credentials::CredentialStore& store;
  std::string service;
  std::optional<std::filesystem::path> data;  // none without a home folder
};
ByokPlaces process_byok_places();

// The process-wide lock; fails with kLockUnavailable once a holder left it by
// an exception.
Result<credentials::PoisonMutex::Guard> byok_lock();

// Checks and stores a configuration, then refreshes the status file. Takes
// the lock itself.
Status byok_config_save(const ByokPlaces& places, const ByokSaveRequest& request);
// The saved configuration (kNoKeySaved when none); refreshes the status file.
// The caller holds byok_lock().
Result<ByokConfig> byok_config_load(const ByokPlaces& places);
// Deletes the saved configuration and writes the status of an empty one.
// Takes the lock itself.
Status byok_config_clear(const ByokPlaces& places);

// The saved key, when the requested provider is the saved one and both
// addresses give the same request URL and port; else kKeyNeedsReentry. A key
// goes only where it was typed in for: a new path on the same host can be
// another service behind the same gateway.
Result<std::string> byok_key_reuse(const ByokConfig& saved, std::string_view provider,
                                   std::string_view normalized_address);

Result<std::filesystem::path> byok_status_path(const ByokPlaces& places);
// Writes the status file atomically (0600) unless it already holds exactly
// this content.
Status byok_status_write(const ByokPlaces& places, const ByokStatus& status);

}  // namespace zarp::agent::byok
