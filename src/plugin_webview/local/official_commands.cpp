/*
 * Shows, installs, opens and rolls back the one official plugin, each on behalf of the main
 * window. Install and rollback both build an InstalledRecord and pass it to apply_official, which
 * starts the package in a fresh runtime, waits until it is healthy and then writes the store in
 * one transaction. If a step fails, the fresh runtime is closed and an enabled former record is
 * launched again. The commands that touch runtimes hold the host's store_lock from their scope
 * check to the list they return. The scope is checked again after slow steps, because the window
 * may have moved to another owner or page load meanwhile.
 */
#include "zarp/plugin_webview/official_commands.h"

#include <algorithm>

#include "zarp/base/crypto.h"
#include "zarp/plugin_webview/failure_code.h"
#include "zarp/plugin_webview/installed_plugins.h"

namespace zarp::plugin_webview {
namespace {

using namespace std::chrono_literals;
using db::sqlite::Connection;
using db::sqlite::Value;

// Together with the gap below this bounds the wait: 50 checks with 100 ms after each give up after
// about 5 seconds of sleeping.
constexpr int kHealthChecks = 50;
constexpr auto kHealthGap = 100ms;
const std::string kOfficialId(kOfficialPluginId);

// Running is not enough: until the entry has a "desktop" projection it counts as still coming up,
// and the wait goes on.
bool healthy(const RuntimeEntry& e) {
  return e.ready && e.state == states::kRunning && e.projections.contains("desktop");
}

std::optional<InstalledRecord> official_record(const std::vector<InstalledRecord>& records) {
  for (const InstalledRecord& r : records)
    if (r.id == kOfficialId) return r;
  return std::nullopt;
}

std::string catalog_json(const Catalog& catalog) {
  Json out = Json::object();
  out["schemaVersion"] = catalog.schema_version;
  out["pluginId"] = catalog.plugin_id;
  out["expiresAt"] = catalog.expires_at;
  Json releases = Json::array();
  for (const Release& r : catalog.releases) {
    Json release = Json::object();
    release["version"] = r.version;
    release["url"] = r.url;
    release["sha256"] = r.sha256;
    releases.push_back(release);
  }
  out["releases"] = releases;
  return dump_json(out);
}

// Polls the entry that carries this label until it is healthy. The lock covers one look and is
// released before the sleep, since the entry can change only while other threads can take it.
Status wait_official_healthy(PluginWebviews& host, const std::string& label) {
  for (int check = 0; check < kHealthChecks; ++check) {
    {
      std::lock_guard lock(host.runtimes_mutex);
      auto it = std::find_if(host.runtimes.begin(), host.runtimes.end(),
                             [&](const auto& item) { return item.second.label == label; });
      // An entry that vanished was closed by someone else, so waiting longer cannot help.
      if (it == host.runtimes.end()) return code(errors::kSessionClosed);
      const RuntimeEntry& e = it->second;
      if (healthy(e)) return ok();
      // Starting, loading and running without being healthy yet are worth another check. A block
      // reason or a different state is final and fails at once instead of using up the 5 seconds.
      if (e.block_reason ||
          (e.state != states::kStarting && e.state != states::kLoading && e.state != states::kRunning))
        return code(errors::kOfficialHealthFailed);
    }
    host.clock.sleep(kHealthGap);
  }
  return code(errors::kOfficialHealthFailed);
}

// Refuses a version below a remembered one, or equal to it while the plugin is installed. With
// 1.2.0 remembered, 1.1.0 is refused, 1.3.0 passes, and 1.2.0 passes only when the plugin has been
// removed. A wanted version that does not parse is refused as a downgrade too.
Status check_official_version(Connection& connection, const std::string& version) {
  auto wanted = parse_plugin_version(version);
  if (!wanted) return code(errors::kOfficialDowngrade);
  ZARP_TRY_STATUS(ensure_official_tables(connection));
  auto exists = connection.query_all(store_sql::kS15, {Value{kOfficialId}});
  auto versions = connection.query_all(store_sql::kS14);
  // The existence query has to yield a row even when nothing is installed, with zero in it. No row
  // at all means the query failed.
  if (!exists.ok() || !versions.ok() || exists->empty()) return code(errors::kLocalStorage);
  auto installed = db::sqlite::row_get_integer(exists->front(), 0);
  if (!installed.ok()) return code(errors::kLocalStorage);
  for (const db::sqlite::Row& row : *versions) {
    auto text = db::sqlite::row_get_text(row, 0);
    if (!text.ok()) return code(errors::kLocalStorage);
    auto stored = parse_plugin_version(*text);
    // A remembered version that cannot be read stops the install. Skipping it would drop a bound
    // that the new version has to be compared with.
    if (!stored) return code(errors::kLocalStorageInvalid);
    if (*stored > *wanted || (*stored == *wanted && *installed != 0)) return code(errors::kOfficialDowngrade);
  }
  return ok();
}

// Writes the record and its signed envelope as one unit: the statements share a transaction and
// the commit comes last, so a step that returns early leaves nothing committed. `current` is the
// record that the caller read before the new runtime was started.
Status write_official_install(Connection& connection, const InstalledRecord& next, const std::string& envelope,
                              const std::optional<InstalledRecord>& current, bool rollback) {
  ZARP_TRY_STATUS(ensure_official_tables(connection));
  auto transaction = ZARP_TRY(begin_store_transaction(connection));
  // apply_official already asked this before the slow start. Asking again inside the transaction
  // covers a store that changed in between. A rollback goes back to an older version, which this
  // check would refuse.
  if (!rollback) ZARP_TRY_STATUS(check_official_version(connection, next.package.manifest.version));
  // Reads the first column of the first row as a yes or no. An empty result is a storage failure,
  // not a no.
  auto flag = [&](std::string_view sql, std::vector<Value> values) -> Result<bool> {
    auto rows = connection.query_all(sql, values);
    if (!rows.ok() || rows->empty()) return code(errors::kLocalStorage);
    auto value = db::sqlite::row_get_integer(rows->front(), 0);
    if (!value.ok()) return code(errors::kLocalStorage);
    return *value != 0;
  };
  auto run = [&](std::string_view sql, std::vector<Value> values) -> Status {
    if (!connection.execute(sql, values).ok()) return code(errors::kLocalStorage);
    return ok();
  };
  if (current) {
    // The row is looked up with the digest and revision that were read earlier. If another write
    // has replaced the package or raised the revision since, overwriting it would lose that write,
    // so the install ends in a conflict.
    const bool same = ZARP_TRY(flag(store_sql::kS16, {Value{kOfficialId}, Value{current->digest},
                                                      Value{static_cast<std::int64_t>(current->revision)}}));
    if (!same) return code(errors::kLocalStateConflict);
    if (!rollback) {
      // The replaced record is saved whole before its row is overwritten, because
      // plugin_official_rollback rebuilds package, grants, data, revision and the enabled choice
      // from such a backup.
      const Backup backup{current->package, current->grants,   current->digest,
                          current->data,    current->revision, current->enabled};
      ZARP_TRY_STATUS(run(store_sql::kS17, {Value{kOfficialId}, Value{write_backup(backup)}}));
    }
  } else if (ZARP_TRY(flag(store_sql::kS15, {Value{kOfficialId}}))) {
    return code(errors::kLocalStateConflict);
  }
  // The envelope is filed under the package digest. check_official_record looks it up by that
  // digest and verifies the signature again, so a row without it would be refused.
  ZARP_TRY_STATUS(
      run(store_sql::kS18, {Value{next.digest}, Value{db::sqlite::Blob(envelope.begin(), envelope.end())}}));
  // A rollback leaves the remembered versions alone. After going from 1.2.0 back to 1.1.0, a later
  // install is still measured against 1.2.0.
  if (!rollback) {
    ZARP_TRY_STATUS(run(store_sql::kS19, {}));
    ZARP_TRY_STATUS(run(store_sql::kS20, {Value{next.package.manifest.version}}));
  }
  ZARP_TRY_STATUS(
      run(store_sql::kS22, {Value{kOfficialId}, Value{encode_package(next.package)}, Value{grants_text(next.grants)},
                            Value{std::int64_t{next.enabled ? 1 : 0}}, Value{next.digest}, Value{dump_json(next.data)},
                            Value{static_cast<std::int64_t>(next.revision)}}));
  if (rollback) ZARP_TRY_STATUS(run(store_sql::kS10, {Value{kOfficialId}}));
  ZARP_TRY_STATUS(run(store_sql::kS21, {Value{next.digest}, Value{kOfficialId}}));
  if (!transaction.commit().ok()) return code(errors::kLocalStorage);
  return ok();
}

// The label of the countdown's session in the list, after a launch.
Status start_official(PluginWebviews& host, const InstalledRecord& record, const LocalStore& store) {
  // The launch reports only success or failure, so the new session is then found through its
  // binding.
  ZARP_TRY_STATUS(launch_installed_plugin(host, record, store));
  std::optional<std::string> label;
  {
    std::lock_guard lock(host.runtimes_mutex);
    // The store path is compared as well as the plugin id, since a runtime bound to another
    // owner's store can carry the same id.
    for (const auto& [key, e] : host.runtimes)
      if (e.binding && e.binding->plugin_id == kOfficialId && e.binding->store_path == store.path) label = e.label;
  }
  if (!label) return code(errors::kLocalScopeExpired);
  ZARP_TRY_STATUS(wait_official_healthy(host, *label));
  // The health wait can take seconds, in which the window may have changed scope. The start then
  // counts as failed although the plugin runs.
  ZARP_TRY(scope_check(host, store.workspace_epoch, store.context));
  return ok();
}

// Drops the packages remembered by digest, so that the next list reads them from the store again.
void forget_packages(PluginWebviews& host) {
  std::lock_guard lock(host.memory_mutex);
  host.package_memory.clear();
}

// Swaps the running official plugin for `next`. The caller holds the host's store_lock, and
// `envelope` must be the one whose package gave next.digest.
Status apply_official(PluginWebviews& host, const LocalStore& store, InstalledRecord next, const std::string& envelope,
                      bool rollback) {
  ZARP_TRY(scope_check(host, store.workspace_epoch, store.context));
  // The records are not used here. The call makes an unreadable store fail before a running plugin
  // is closed.
  ZARP_TRY(load_installed_plugins(host, store.path));
  // Likewise a refused version is found out here, while the installed plugin is still running and
  // untouched.
  if (!rollback) {
    Connection connection = ZARP_TRY(open_plugin_store(store.path));
    ZARP_TRY_STATUS(check_official_version(connection, next.package.manifest.version));
  }
  close_bound_runtimes(host, kOfficialId);
  // Read after the old runtimes are closed, so the data and revision taken over are those they
  // left behind.
  const std::optional<InstalledRecord> current = official_record(ZARP_TRY(load_installed_plugins(host, store.path)));
  if (current) {
    // The user's enabled choice survives both ways. An upgrade also inherits the stored data and
    // its revision, while a rollback keeps the data from its backup.
    next.enabled = current->enabled;
    if (!rollback) {
      next.data = current->data;
      next.revision = current->revision;
    }
  }

  // Empty until a runtime has been registered, which tells the failure branch whether there is one
  // to close.
  std::optional<std::string> fresh;
  // A lambda, so that each early return inside it ends up in the one failure branch below.
  auto switch_over = [&]() -> Status {
    const LocalStore scoped = ZARP_TRY(scope_check(host, store.workspace_epoch, store.context));
    const SessionInfo info = ZARP_TRY(register_runtime_entry(host, next.package, next.grants, store.workspace_epoch));
    fresh = info.id;
    std::string label;
    {
      std::lock_guard lock(host.runtimes_mutex);
      auto it = host.runtimes.find(info.id);
      if (it == host.runtimes.end()) return code(errors::kSessionClosed);
      it->second.info.source = "official";
      // The stored data goes in before start_runtime, so the plugin does not start with empty
      // storage.
      it->second.storage = next.data;
      it->second.storage_revision = next.revision;
      label = it->second.label;
    }
    ZARP_TRY_STATUS(start_runtime(host, info.id));
    ZARP_TRY_STATUS(wait_official_healthy(host, label));
    ZARP_TRY(scope_check(host, store.workspace_epoch, store.context));
    {
      // Runtimes first, then scope: code that takes both must keep this order, or two threads
      // could each wait for the other's lock. Holding both makes the scope comparison and the
      // storage copy describe the same moment.
      std::lock_guard runtime_lock(host.runtimes_mutex);
      std::lock_guard scope_lock(host.scope_mutex);
      // Stricter than the epoch and context check above: a new request from the same page load,
      // with another lease or generation, also ends the switch.
      if (!host.scope || host.scope->owner != scoped.owner || host.scope->lease != scoped.lease ||
          host.scope->context != scoped.context || host.scope->workspace_epoch != scoped.workspace_epoch ||
          host.scope->generation != scoped.generation)
        return code(errors::kLocalScopeExpired);
      auto it = host.runtimes.find(info.id);
      if (it == host.runtimes.end()) return code(errors::kSessionClosed);
      if (!healthy(it->second)) return code(errors::kOfficialHealthFailed);
      // The plugin may have changed its storage while it was starting. Taking the entry's values
      // keeps those changes in the row about to be written.
      next.data = it->second.storage;
      next.revision = it->second.storage_revision;
    }
    Connection connection = ZARP_TRY(open_plugin_store(store.path));
    return write_official_install(connection, next, envelope, current, rollback);
  };

  Status switched = switch_over();
  if (!switched.ok()) {
    if (fresh) close_runtime(host, *fresh);
    // The former plugin comes back only if the scope still holds and it was enabled. Its own
    // result is dropped, so the caller learns why the switch failed and not how the restart went.
    if (scope_check(host, store.workspace_epoch, store.context).ok() && current && current->enabled)
      (void)start_official(host, *current, store);
    forget_packages(host);
    publish_plugin_surfaces(host);
    return switched;
  }
  {
    std::lock_guard lock(host.runtimes_mutex);
    // The row is committed by now, so a runtime that has closed in the meantime is no error. The
    // binding is set this late because it names a digest that the store holds only after the
    // commit.
    if (auto it = host.runtimes.find(*fresh); it != host.runtimes.end())
      it->second.binding = LocalBinding{store.path, kOfficialId, next.digest, store.context, store.generation};
  }
  // A disabled plugin is started as well, to prove that the new package works, and closed once it
  // is stored.
  if (!next.enabled) close_runtime(host, *fresh);
  forget_packages(host);
  publish_plugin_surfaces(host);
  return ok();
}

// The catalog from the source's origin, verified now.
Result<Catalog> fetch_catalog(const OfficialSource& source) {
  const std::string bytes = ZARP_TRY(download_official(source.origin.text));
  return verify_official_catalog(bytes, source.key, now_ms());
}

}  // namespace

Result<Json> plugin_official_catalog(PluginWebviews&, std::string_view caller) {
  ZARP_TRY_STATUS(require_main_window(caller));
  const OfficialSettings settings = official_settings();
  // With neither origin nor key configured there is no catalog, and the answer is null. If just
  // one of them is set, official_source decides what that means.
  if (settings.origin.empty() && settings.key.empty()) return Json(nullptr);
  const OfficialSource source = ZARP_TRY(official_source());
  const Catalog catalog = ZARP_TRY(fetch_catalog(source));
  return parse_json(catalog_json(catalog));
}

// Downloads and verifies first and takes the store lock afterwards, so a slow network does not
// hold up other store commands. The scope is therefore checked twice, before the download and
// under the lock.
Result<std::string> plugin_official_install(PluginWebviews& host, std::string_view caller, const std::string& version,
                                            std::uint64_t workspace_epoch, const std::string& context) {
  ZARP_TRY_STATUS(require_main_window(caller));
  ZARP_TRY(scope_check(host, workspace_epoch, context));
  const OfficialSource source = ZARP_TRY(official_source());
  const Catalog catalog = ZARP_TRY(fetch_catalog(source));
  auto release = std::find_if(catalog.releases.begin(), catalog.releases.end(),
                              [&](const Release& r) { return r.version == version; });
  if (release == catalog.releases.end()) return code(errors::kOfficialVersionMissing);
  const PluginUrl url = ZARP_TRY(check_release_url(source.origin, release->url));
  const std::string envelope = ZARP_TRY(download_official(url.text));
  // This hash covers the downloaded bytes and is compared before they are parsed.
  if (sha256_hex(envelope) != release->sha256) return code(errors::kOfficialDigest);
  DevPackage package = ZARP_TRY(verify_official_package(envelope, source.key));
  // The signed manifest has to agree with the catalog entry. An entry for 1.3.0 that points to a
  // signed 1.2.0 package is refused here.
  if (package.manifest.version != version) return code(errors::kOfficialIncompatible);
  // Unlike the release hash, this digest is taken over the encoded package. It identifies the row
  // and the stored envelope.
  const std::string digest = text_digest(encode_package(package));

  std::lock_guard store_lock(host.store_lock);
  const LocalStore store = ZARP_TRY(scope_check(host, workspace_epoch, context));
  auto records = ZARP_TRY(load_installed_plugins(host, store.path));
  // An upgrade replaces its row and adds none, so only a first install is measured against the
  // limit. A store that is exactly full refuses it.
  if (!official_record(records)) {
    Connection connection = ZARP_TRY(open_plugin_store(store.path));
    auto rows = connection.query_all(store_sql::kS23);
    if (!rows.ok() || rows->empty()) return code(errors::kLocalStorage);
    auto count = db::sqlite::row_get_integer(rows->front(), 0);
    if (!count.ok()) return code(errors::kLocalStorage);
    if (*count >= static_cast<std::int64_t>(kMaxInstalledPlugins)) return code(errors::kLocalInstallationLimit);
  }
  InstalledRecord next;
  next.grants = package.manifest.permissions;
  next.id = kOfficialId;
  next.package = std::move(package);
  // Holds for a first install; apply_official replaces it with the current record's choice.
  next.enabled = true;
  next.digest = digest;
  ZARP_TRY_STATUS(apply_official(host, store, std::move(next), envelope, false));
  return list_installed_plugins(host, store);
}

// Leaves a plugin that is already up as it is and answers with the list. Otherwise it closes what
// is left of it and starts the stored record.
Result<std::string> plugin_official_open(PluginWebviews& host, std::string_view caller, std::uint64_t workspace_epoch,
                                         const std::string& context) {
  ZARP_TRY_STATUS(require_main_window(caller));
  std::lock_guard store_lock(host.store_lock);
  const LocalStore store = ZARP_TRY(scope_check(host, workspace_epoch, context));
  const std::string list = ZARP_TRY(list_installed_plugins(host, store));
  auto items = parse_json(list);
  if (items.ok()) {
    for (const Json& item : *items) {
      const Json& session = item["session"];
      // A plugin without a runtime is listed with a null session, so the object test comes before
      // its members are read.
      if (item["manifest"]["id"] == kOfficialId && session.is_object() && session["ready"] == true &&
          session["lifecycle"] == states::kRunning)
        return list;
    }
  }
  auto record = official_record(ZARP_TRY(load_installed_plugins(host, store.path)));
  // A disabled plugin is answered like one that is not installed; opening does not enable it.
  if (!record || !record->enabled) return code(errors::kOfficialNotInstalled);
  // A blocked or half-started runtime could still be bound. Closing it first keeps start_official
  // from picking the wrong session by its binding.
  close_bound_runtimes(host, kOfficialId);
  ZARP_TRY_STATUS(start_official(host, *record, store));
  return list_installed_plugins(host, store);
}

// Brings back the backup that the last upgrade wrote, by the same path as an install but without
// the version check.
Result<std::string> plugin_official_rollback(PluginWebviews& host, std::string_view caller,
                                             std::uint64_t workspace_epoch, const std::string& context) {
  ZARP_TRY_STATUS(require_main_window(caller));
  std::lock_guard store_lock(host.store_lock);
  const LocalStore store = ZARP_TRY(scope_check(host, workspace_epoch, context));
  Connection connection = ZARP_TRY(open_plugin_store(store.path));
  ZARP_TRY_STATUS(ensure_official_tables(connection));
  auto rows = connection.query_all(store_sql::kS13, {Value{kOfficialId}});
  if (!rows.ok()) return code(errors::kLocalStorage);
  if (rows->empty()) return code(errors::kOfficialNoBackup);
  auto text = db::sqlite::row_get_text(rows->front(), 0);
  if (!text.ok()) return code(errors::kLocalStorage);
  Backup backup = ZARP_TRY(read_backup(*text));
  // The backup is plain store text, so its package is checked against the signed envelope for its
  // digest before it may run.
  ZARP_TRY_STATUS(check_official_record(connection, backup.package, backup.digest));
  ZARP_TRY(check_package(backup.package, backup.grants));
  // The envelope is fetched again because apply_official writes it along with the record. It has
  // to be a blob here, the form in which write_official_install stores it.
  auto envelopes = connection.query_all(store_sql::kS12, {Value{backup.digest}});
  if (!envelopes.ok() || envelopes->empty()) return code(errors::kOfficialSignature);
  const db::sqlite::Value& column = envelopes->front().columns.at(0);
  std::string envelope;
  if (const auto* blob = std::get_if<db::sqlite::Blob>(&column)) envelope.assign(blob->begin(), blob->end());
  else return code(errors::kOfficialSignature);
  InstalledRecord next;
  next.id = kOfficialId;
  next.package = std::move(backup.package);
  next.grants = std::move(backup.grants);
  // Counts only when no official row exists any more; otherwise apply_official takes the current
  // choice.
  next.enabled = backup.enabled;
  next.digest = std::move(backup.digest);
  next.data = std::move(backup.data);
  next.revision = backup.revision;
  ZARP_TRY_STATUS(apply_official(host, store, std::move(next), envelope, true));
  return list_installed_plugins(host, store);
}

}  // namespace zarp::plugin_webview
