// The plugin store: one SQLite file per workspace owner holding the
// installed plugins (canonical package text, grants, enabled flag, digest of
// the stored text, the plugin's own data and its revision) and, for the
// official countdown, the signed envelopes it was installed from, the record
// of the installation a rollback returns to and the last official version.
//
// Every operation opens its own connection (busy time-out 2 s, symbolic
// links refused, mode 0600 after the open) and closes it when it ends; every
// transaction begins deferred and is rolled back unless committed. Only the
// statements below ever run on the store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/db/sqlite/connection.h"
#include "zarp/plugin_webview/official.h"
#include "zarp/plugin_webview/package.h"
#include "zarp/plugin_webview/runtime_entry.h"

namespace zarp::plugin_webview {

namespace errors {
inline constexpr std::string_view kLocalStorage = "plugin_local_storage";
inline constexpr std::string_view kLocalStorageInvalid = "plugin_local_storage_invalid";
inline constexpr std::string_view kLocalStateConflict = "plugin_local_state_conflict";
inline constexpr std::string_view kLocalInstallationLimit = "plugin_local_installation_limit";
}  // namespace errors

inline constexpr std::size_t kMaxDataBytes = 16'384;
inline constexpr std::size_t kMaxDataMembers = 64;
inline constexpr std::uint64_t kMaxRevision = 9'007'199'254'740'991;  // 2^53 - 1
inline constexpr std::size_t kMaxInstalledPlugins = 16;

namespace store_sql {
inline constexpr std::string_view kS1 =
    "CREATE TABLE IF NOT EXISTS plugins (id TEXT PRIMARY KEY, package TEXT NOT NULL, grants TEXT NOT NULL, enabled "
    "INTEGER NOT NULL, digest TEXT NOT NULL, data TEXT NOT NULL DEFAULT '{}', revision INTEGER NOT NULL DEFAULT 0)";
inline constexpr std::string_view kS2 =
    "CREATE TABLE IF NOT EXISTS official_plugin_packages(digest TEXT PRIMARY KEY,envelope BLOB NOT NULL); CREATE "
    "TABLE IF NOT EXISTS official_plugin_previous(id TEXT PRIMARY KEY,record TEXT NOT NULL); CREATE TABLE IF NOT "
    "EXISTS official_plugin_versions(version TEXT PRIMARY KEY);";
inline constexpr std::string_view kS3 =
    "SELECT id,digest,enabled,grants FROM plugins WHERE (?1 OR id='zarp.countdown') ORDER BY id LIMIT 17";
inline constexpr std::string_view kS4 =
    "SELECT package,grants,enabled,digest,data,revision FROM plugins WHERE (?1 OR id='zarp.countdown') ORDER BY id "
    "LIMIT 17";
inline constexpr std::string_view kS5 = "SELECT package FROM plugins WHERE id=?1";
inline constexpr std::string_view kS6 =
    "INSERT INTO plugins(id,package,grants,enabled,digest) VALUES(?1,?2,?3,1,?4) ON CONFLICT(id) DO UPDATE SET "
    "package=excluded.package,grants=excluded.grants,digest=excluded.digest";
inline constexpr std::string_view kS7 = "UPDATE plugins SET enabled=?1 WHERE id=?2";
inline constexpr std::string_view kS8 =
    "UPDATE plugins SET data=?1,revision=?2 WHERE id=?3 AND digest=?4 AND enabled=1 AND revision=?5";
inline constexpr std::string_view kS9 = "DELETE FROM plugins WHERE id=?1";
inline constexpr std::string_view kS10 = "DELETE FROM official_plugin_previous WHERE id=?1";
inline constexpr std::string_view kS11 = "DELETE FROM official_plugin_packages";
inline constexpr std::string_view kS12 = "SELECT envelope FROM official_plugin_packages WHERE digest=?1";
inline constexpr std::string_view kS13 = "SELECT record FROM official_plugin_previous WHERE id=?1";
inline constexpr std::string_view kS14 = "SELECT version FROM official_plugin_versions";
inline constexpr std::string_view kS15 = "SELECT EXISTS(SELECT 1 FROM plugins WHERE id=?1)";
inline constexpr std::string_view kS16 =
    "SELECT EXISTS(SELECT 1 FROM plugins WHERE id=?1 AND digest=?2 AND revision=?3)";
inline constexpr std::string_view kS17 = "INSERT OR REPLACE INTO official_plugin_previous(id,record) VALUES(?1,?2)";
inline constexpr std::string_view kS18 =
    "INSERT OR IGNORE INTO official_plugin_packages(digest,envelope) VALUES(?1,?2)";
inline constexpr std::string_view kS19 = "DELETE FROM official_plugin_versions";
inline constexpr std::string_view kS20 = "INSERT OR IGNORE INTO official_plugin_versions(version) VALUES(?1)";
inline constexpr std::string_view kS21 =
    "DELETE FROM official_plugin_packages WHERE digest != ?1 AND digest != COALESCE((SELECT json_extract(record, "
    "'$.digest') FROM official_plugin_previous WHERE id=?2), '')";
inline constexpr std::string_view kS22 =
    "INSERT INTO plugins(id,package,grants,enabled,digest,data,revision) VALUES(?1,?2,?3,?4,?5,?6,?7) ON "
    "CONFLICT(id) DO UPDATE SET "
    "package=excluded.package,grants=excluded.grants,enabled=excluded.enabled,digest=excluded.digest,data=excluded."
    "data,revision=excluded.revision";
inline constexpr std::string_view kS23 = "SELECT COUNT(*) FROM plugins";
}  // namespace store_sql

// The installation an official install replaced, kept for a rollback.
struct Backup {
  DevPackage package;
  std::vector<std::string> grants;
  std::string digest;
  Json data = Json::object();
  std::uint64_t revision = 0;
  bool enabled = false;
};

Result<db::sqlite::Connection> open_plugin_store(const std::filesystem::path& path);
Status ensure_official_tables(db::sqlite::Connection& connection);
// "BEGIN DEFERRED"; dropping the transaction uncommitted rolls it back.
Result<db::sqlite::Transaction> begin_store_transaction(db::sqlite::Connection& connection);

// SHA-256 of the text's bytes, 64 lowercase hex digits: the stored-text
// digest that names one stored version of a plugin.
std::string text_digest(std::string_view text);
// A JSON array of strings and nothing after it but white space.
Result<std::vector<std::string>> parse_grants(std::string_view text);
// The compact JSON array the store keeps grants as.
std::string grants_text(const std::vector<std::string>& grants);
// A plugin's data object: at most 64 members named by 1 to 64 name
// characters, at most 16,384 bytes as compact JSON.
bool valid_plugin_data(const Json& data);

// Compare-and-set of a running plugin's data: written only while the row
// holds the same package, is enabled and is at revision - 1.
Status write_plugin_data(const LocalBinding& binding, const Json& data, std::uint64_t revision);

// For "zarp.countdown": the package is the one of a stored envelope that the
// official source's key still verifies. Any other package passes at once.
Status check_official_record(db::sqlite::Connection& connection, const DevPackage& package, std::string_view digest);
Status check_official_record(db::sqlite::Connection& connection, const DevPackage& package, std::string_view digest,
                             const Result<OfficialSource>& source);

Result<Backup> read_backup(std::string_view text);
std::string write_backup(const Backup& backup);

// Removes the official plugin's row, its previous record and every stored
// envelope in one transaction; the version row stays.
Status delete_official_plugin(db::sqlite::Connection& connection);

}  // namespace zarp::plugin_webview
