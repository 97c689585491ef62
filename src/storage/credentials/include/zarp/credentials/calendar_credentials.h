// The credentials of the Google Calendar and iCloud accounts: their records in
// the credential store, the per-provider authorization mutexes, and the
// one-time move of the plain files of earlier versions ("google-auth.json",
// "icloud-auth.json" in the data folder) into the store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/credentials/poison_mutex.h"
#include "zarp/credentials/store.h"

namespace zarp::credentials {

namespace errors {
inline constexpr const char* kAuthStateUnavailable = "无法读取日历授权：并发状态不可用";
inline constexpr const char* kGoogleNotConnected = "还没有连接 Google 日历";
inline constexpr const char* kICloudNotConnected = "还没有连接 iCloud";
// Followed by the reader's description.
inline constexpr const char* kGoogleDamaged = "保存的 Google 授权已损坏：";
inline constexpr const char* kICloudDamaged = "iCloud 登录已损坏";
// Followed by the file system's description.
inline constexpr const char* kGoogleLegacyUnreadable = "无法读取 Google 授权：";
inline constexpr const char* kICloudLegacyUnreadable = "无法读取 iCloud 登录：";
inline constexpr const char* kGoogleLegacyNotRemoved = "无法清除旧 Google 授权文件：";
inline constexpr const char* kICloudLegacyNotRemoved = "无法清除旧 iCloud 登录文件：";
// The description of a legacy file that is not UTF-8 text.
inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
}  // namespace errors

namespace kinds {
// The provider has no stored account (kGoogleNotConnected, kICloudNotConnected):
// a state the status readers report, not a fault.
inline constexpr FailureKind kNotConnected{"credentials.not_connected"};
}  // namespace kinds

inline constexpr const char* kGoogleAccount = "google";
inline constexpr const char* kICloudAccount = "icloud";
inline constexpr const char* kGoogleLegacyFile = "google-auth.json";
inline constexpr const char* kICloudLegacyFile = "icloud-auth.json";

struct GoogleSecret {
  std::string access_token;
  std::string refresh_token;
  int64_t expires_at = 0;  // Unix seconds at which the access token expires
  std::string email;
  std::string client_id;
  std::string client_secret;
  std::string scope;  // granted scopes; empty when an old record had none
  bool operator==(const GoogleSecret&) const = default;
};

struct ICloudLogin {
  std::string apple_id;
  std::string app_password;  // app-specific password
  std::string home;          // CalDAV calendar home found at connect
  bool operator==(const ICloudLogin&) const = default;
};

// Compact JSON with the members in their fixed order; never fails.
std::string google_secret_to_json(const GoogleSecret& secret);
std::string icloud_login_to_json(const ICloudLogin& login);
// The reader's description of the problem on failure.
Result<GoogleSecret> google_secret_from_json(std::string_view text);
Result<ICloudLogin> icloud_login_from_json(std::string_view text);

// Held by the provider code while it connects, disconnects or refreshes, and
// by the loads below. Taken before any lock of the credential store.
PoisonMutex& google_auth_mutex();
PoisonMutex& icloud_auth_mutex();

// Checks a loaded iCloud account against the account a calendar write pinned
// on this thread; a failure text replaces the login.
using AccountGuard = std::function<Status(std::string_view account)>;

// Where the loads find the records and the legacy files.
struct CalendarCredentialPlaces {
  CredentialStore& store;
  std::string service;                        // app_service() in the program
  std::optional<std::filesystem::path> data;  // the data folder; none without a home folder
};
CalendarCredentialPlaces process_calendar_places();

std::optional<std::filesystem::path> legacy_google_auth_path(const CalendarCredentialPlaces& places);
std::optional<std::filesystem::path> legacy_icloud_auth_path(const CalendarCredentialPlaces& places);
std::optional<std::filesystem::path> legacy_google_auth_path();
std::optional<std::filesystem::path> legacy_icloud_auth_path();

// The stored record only, no migration, no mutex.
struct StoredGoogleSecret {
  std::string text;  // exactly as stored: the expected value of a refresh's write-if-unchanged
  GoogleSecret secret;
};
Result<StoredGoogleSecret> google_secret_read(const CalendarCredentialPlaces& places);
Result<ICloudLogin> icloud_login_read(const CalendarCredentialPlaces& places);

// Loads with the legacy migration. The _locked form expects the caller to
// hold google_auth_mutex() (the token refresh does).
Result<GoogleSecret> google_credentials_load(const CalendarCredentialPlaces& places);
// The same, with nothing instead of kGoogleNotConnected.
Result<std::optional<GoogleSecret>> google_credentials_find(const CalendarCredentialPlaces& places);
Result<GoogleSecret> google_credentials_load_locked(const CalendarCredentialPlaces& places);
Result<ICloudLogin> icloud_credentials_load(const CalendarCredentialPlaces& places, const AccountGuard& guard);

Result<GoogleSecret> google_credentials_load();
Result<ICloudLogin> icloud_credentials_load(const AccountGuard& guard);

}  // namespace zarp::credentials
