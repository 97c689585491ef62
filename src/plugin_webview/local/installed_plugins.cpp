/*
 * Reads plugin rows from the store, turns them into checked records, starts a runtime for a
 * record, and writes the JSON list that commands answer with. A load carries each row through one
 * strict reader, so a single bad row fails the whole load. A launch registers a runtime entry,
 * ties it to the store and starts it. The list joins store rows with the bound runtimes' views by
 * plugin id. Runtimes and remembered packages are shared through the host, each under its own
 * mutex. Scope is checked again after slow steps, because it can change while they run.
 */
#include "zarp/plugin_webview/installed_plugins.h"

#include <algorithm>

#include "zarp/base/record_members.h"
#include "zarp/plugin_webview/failure_code.h"

namespace zarp::plugin_webview {
namespace {

using db::sqlite::Connection;
using db::sqlite::Value;

// Bound as ?1 in kS3 and kS4: 1 lets every row through, 0 leaves only the countdown's.
Value flag(bool on) { return Value{std::int64_t{on ? 1 : 0}}; }

// The column numbers follow the select order of kS4, so a change to that statement must be matched
// here.
Result<InstalledRecord> read_row(PluginWebviews& host, Connection& connection, const db::sqlite::Row& row) {
  auto package_text = db::sqlite::row_get_text(row, 0);
  auto grants_column = db::sqlite::row_get_text(row, 1);
  auto enabled = db::sqlite::row_get_integer(row, 2);
  auto digest = db::sqlite::row_get_text(row, 3);
  auto data_text = db::sqlite::row_get_text(row, 4);
  auto revision = db::sqlite::row_get_integer(row, 5);
  if (!package_text.ok() || !grants_column.ok() || !enabled.ok() || !digest.ok() || !data_text.ok() || !revision.ok())
    return code(errors::kLocalStorage);
  // Sizes and the revision range are checked before any text is parsed. A revision of -1 or of
  // 2^53 is refused as invalid.
  if (package_text->size() > kMaxPackageBytes || *revision < 0 ||
      static_cast<std::uint64_t>(*revision) > kMaxRevision || data_text->size() > kMaxDataBytes)
    return code(errors::kLocalStorageInvalid);
  auto package = read_package(*package_text);
  auto grants = parse_grants(*grants_column);
  if (!package.ok() || !grants.ok()) return code(errors::kLocalStorageInvalid);
  // Runs before the digest comparison below, so a countdown row that fails here reports this
  // check's code and not kLocalPackageChanged.
  ZARP_TRY_STATUS(check_official_record(connection, *package, *digest));
  ZARP_TRY(check_package(*package, *grants));
  // The digest covers the stored text byte for byte, not the parsed package, so even an added
  // space is refused.
  if (text_digest(*package_text) != *digest) return code(errors::kLocalPackageChanged);
  auto data = parse_json(*data_text);
  if (!data.ok() || !valid_plugin_data(*data)) return code(errors::kLocalStorageInvalid);
  (void)host;
  InstalledRecord record;
  record.id = package->manifest.id;
  record.package = std::move(*package);
  record.grants = std::move(*grants);
  record.enabled = *enabled != 0;
  record.digest = std::move(*digest);
  record.data = std::move(*data);
  record.revision = static_cast<std::uint64_t>(*revision);
  return record;
}

// The version a rollback would return to. Each failure on the way gives nullopt, so the list shows
// null instead of failing.
std::optional<std::string> previous_version(Connection& connection) {
  if (!ensure_official_tables(connection).ok()) return std::nullopt;
  auto rows = connection.query_all(store_sql::kS13, {Value{std::string(kOfficialPluginId)}});
  if (!rows.ok() || rows->empty()) return std::nullopt;
  auto text = db::sqlite::row_get_text(rows->front(), 0);
  if (!text.ok()) return std::nullopt;
  auto backup = read_backup(*text);
  if (!backup.ok()) return std::nullopt;
  return backup->package.manifest.version;
}

}  // namespace

Result<std::vector<InstalledRecord>> load_installed_plugins(PluginWebviews& host, const std::filesystem::path& store) {
  Connection connection = ZARP_TRY(open_plugin_store(store));
  auto rows = connection.query_all(store_sql::kS4, {flag(host.development_features)});
  if (!rows.ok()) return code(errors::kLocalStorage);
  std::vector<InstalledRecord> records;
  for (const db::sqlite::Row& row : *rows) records.push_back(ZARP_TRY(read_row(host, connection, row)));
  // kS4 stops at 17 rows, one above the limit of 16, so a 17th record is enough to show that the
  // store is too full.
  if (records.size() > kMaxInstalledPlugins) return code(errors::kLocalInstallationLimit);
  return records;
}

// Registers, binds, starts, then checks the scope again. runtimes_mutex is taken only for the
// short edits of the entry and is not held here across the start.
Status launch_installed_plugin(PluginWebviews& host, const InstalledRecord& record, const LocalStore& store) {
  ZARP_TRY(scope_check(host, store.workspace_epoch, std::nullopt));
  const SessionInfo info = ZARP_TRY(register_runtime_entry(host, record.package, record.grants, store.workspace_epoch));
  {
    std::lock_guard lock(host.runtimes_mutex);
    auto it = host.runtimes.find(info.id);
    // The mutex was free between registering and this lookup, so the entry may already be gone.
    if (it == host.runtimes.end()) return code(errors::kSessionClosed);
    RuntimeEntry& entry = it->second;
    // Set before the start, so the runtime is tied to this store, digest and context from its
    // first moment. The list finds it by this store path.
    entry.binding = LocalBinding{store.path, record.id, record.digest, store.context, store.generation};
    entry.storage = record.data;
    // Data writes count on from here: with the row at revision 4, the next write stores 5 and
    // succeeds only while the row is still at 4.
    entry.storage_revision = record.revision;
    entry.info.source = record.id == kOfficialPluginId ? "official" : "local";
  }
  Status started = start_runtime(host, info.id);
  // Checked whether or not the start worked, so an expired scope takes precedence over a start
  // error.
  if (!scope_check(host, store.workspace_epoch, std::nullopt).ok()) {
    close_runtime(host, info.id);
    return code(errors::kLocalScopeExpired);
  }
  if (started.ok()) return ok();
  {
    std::lock_guard lock(host.runtimes_mutex);
    // Looked up afresh because the lock was released during the start. If the entry is gone, the
    // start error is still returned.
    auto it = host.runtimes.find(info.id);
    if (it != host.runtimes.end()) {
      it->second.state = states::kBlocked;
      it->second.block_reason = started.error();
    }
  }
  publish_plugin_surfaces(host);
  return started;
}

Result<std::string> list_installed_plugins(PluginWebviews& host, const LocalStore& store) {
  // The views of the runtimes bound to this store and in scope, by plugin id;
  // of two bound to one id, the later key wins.
  std::map<std::string, std::string> sessions;
  {
    // Read once, so all views in one answer are written for the same moment.
    const MonoTime now = host.clock.now();
    std::lock_guard lock(host.runtimes_mutex);
    for (const auto& [key, entry] : host.runtimes) {
      // Skips runtimes that have no binding, belong to another store or are no longer current.
      if (!entry.binding || entry.binding->store_path != store.path || !binding_is_current(host, entry)) continue;
      std::string view;
      write_session_view(view, entry, now);
      sessions[entry.binding->plugin_id] = std::move(view);
    }
  }
  Connection connection = ZARP_TRY(open_plugin_store(store.path));
  // Like the launch, the list reads the development plugins' rows whenever
  // the build lets them be installed: a running plugin the list left out
  // could be neither seen nor removed.
  auto rows = connection.query_all(store_sql::kS3, {flag(host.development_features)});
  if (!rows.ok()) return code(errors::kLocalStorage);
  std::string out = "[";
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const db::sqlite::Row& row = (*rows)[i];
    auto id = db::sqlite::row_get_text(row, 0);
    auto digest = db::sqlite::row_get_text(row, 1);
    auto enabled = db::sqlite::row_get_integer(row, 2);
    auto grants_column = db::sqlite::row_get_text(row, 3);
    if (!id.ok() || !digest.ok() || !enabled.ok() || !grants_column.ok()) return code(errors::kLocalStorage);
    auto grants = parse_grants(*grants_column);
    if (!grants.ok()) return code(errors::kLocalStorageInvalid);
    DevPackage package;
    {
      std::lock_guard lock(host.memory_mutex);
      const auto key = std::make_pair(store.path, *id);
      auto remembered = host.package_memory.find(key);
      // A hit needs the row's digest as well as path and id, so an updated package misses and is
      // read again. A hit skips reading the text and checking the package.
      if (remembered != host.package_memory.end() && remembered->second.digest == *digest) {
        package = remembered->second.package;
      } else {
        auto text_rows = connection.query_all(store_sql::kS5, {Value{*id}});
        if (!text_rows.ok() || text_rows->empty()) return code(errors::kLocalStorage);
        auto text = db::sqlite::row_get_text(text_rows->front(), 0);
        if (!text.ok()) return code(errors::kLocalStorage);
        // A digest mismatch gives kLocalStorageInvalid here, while read_row answers
        // kLocalPackageChanged for it.
        if (text->size() > kMaxPackageBytes || text_digest(*text) != *digest) return code(errors::kLocalStorageInvalid);
        auto read = read_package(*text);
        if (!read.ok()) return code(errors::kLocalStorageInvalid);
        ZARP_TRY_STATUS(check_official_record(connection, *read, *digest));
        ZARP_TRY(check_package(*read, *grants));
        // Remembered only after every check above passed, so a refused package is read and refused
        // again next time.
        host.package_memory[key] = RememberedPackage{*digest, *read};
        package = std::move(*read);
      }
    }
    if (i > 0) out += ',';
    out += '{';
    encode_manifest(out, package.manifest);
    out += ",\"digest\":";
    records::put_json_string(out, *digest);
    out += ",\"enabled\":";
    out += *enabled != 0 ? "true" : "false";
    out += ",\"grants\":" + grants_text(*grants);
    out += ",\"session\":";
    auto session = sessions.find(*id);
    out += session != sessions.end() ? session->second : "null";
    out += ",\"previousVersion\":";
    std::optional<std::string> previous;
    // Only the countdown can have a previous version; other plugins get null.
    if (*id == kOfficialPluginId) previous = previous_version(connection);
    if (previous) records::put_json_string(out, *previous);
    else out += "null";
    out += '}';
  }
  out += ']';
  // Tested after the loop, so with 17 rows a broken row reports its own error first.
  if (rows->size() > kMaxInstalledPlugins) return code(errors::kLocalInstallationLimit);
  // The scope may have changed while rows were read. The finished list is dropped unless the same
  // context still points to the same store.
  auto current = ZARP_TRY(scope_check(host, store.workspace_epoch, store.context));
  if (current.path != store.path) return code(errors::kLocalScopeExpired);
  return out;
}

}  // namespace zarp::plugin_webview
