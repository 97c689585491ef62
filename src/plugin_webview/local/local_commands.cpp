// List, enable, install, host command and removal of installed plugins.
#include <algorithm>

#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"
#include "zarp/plugin_webview/failure_code.h"
#include "zarp/plugin_webview/local_commands.h"
#include "zarp/plugin_webview/strict_record.h"

namespace zarp::plugin_webview {
namespace {

using db::sqlite::Value;

// How many delivered request ids each runtime remembers to recognise repeats.
constexpr std::size_t kRecentHostRequests = 128;
// Compared with the number of other enabled plugins, so at most four are enabled together: with
// four others on, a fifth is refused.
constexpr std::size_t kMaxEnabled = 4;

// Leaves out the plugin itself, so enabling one that is already on does not count it twice.
std::size_t enabled_others(const std::vector<InstalledRecord>& records, const std::string& id) {
  return static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(), [&](const InstalledRecord& r) { return r.enabled && r.id != id; }));
}

// The pointer leads into the given vector and dies when that vector is reassigned, so callers look
// the record up again after a reload.
const InstalledRecord* find_record(const std::vector<InstalledRecord>& records, const std::string& id) {
  auto it = std::find_if(records.begin(), records.end(), [&](const InstalledRecord& r) { return r.id == id; });
  return it == records.end() ? nullptr : &*it;
}

// A manifest without host API range or contributions gets the ones its
// permissions imply.
void complete_manifest(Manifest& m) {
  // Both ends of the range become the current API version.
  if (!m.host_api) m.host_api = HostApi{kPluginApiVersion, kPluginApiVersion};
  // A list that is present is kept as it is, even when empty.
  if (m.contributions) return;
  // Created before the loop, so a manifest without a matching permission ends with an empty list,
  // not an absent one.
  m.contributions.emplace();
  for (const std::string& permission : m.permissions) {
    std::string surface;
    if (permission == "ui.desktop") surface = "page";
    else if (permission == "ui.island") surface = "island";
    else if (permission == "ui.tray") surface = "tray";
    else continue;
    // "ui.island", for example, gives an entry with "island" twice, "card", the permission itself
    // and all the manifest's commands.
    m.contributions->push_back(Contribution{surface, surface, "card", permission, m.commands});
  }
}

using records::Member;
using records::Presence;
using records::read_field;

// Only asks for an object here; plugin_local_command later refuses one that has members.
Result<Json> read_args_object(const Json& v) {
  if (!v.is_object()) return fail(invalid_type_text(v, "a map"));
  return v;
}

constexpr std::array<Member<HostCommand>, 6> kHostCommandMembers{{
    {"apiVersion", Presence::required, read_field<&HostCommand::api_version>},
    {"requestId", Presence::required, read_field<&HostCommand::request_id>},
    {"pluginId", Presence::required, read_field<&HostCommand::plugin_id>},
    {"version", Presence::required, read_field<&HostCommand::version>},
    {"command", Presence::required, read_field<&HostCommand::command>},
    {"args", Presence::required, records::read_with<&HostCommand::args, read_args_object>},
}};

}  // namespace

// Changes no row and so does not take store_lock, unlike enable, install and remove.
Result<std::string> plugin_local_list(PluginWebviews& host, std::string_view caller, std::uint64_t workspace_epoch,
                                      const std::string& context) {
  ZARP_TRY_STATUS(require_main_window(caller));
  const LocalStore store = ZARP_TRY(scope_check(host, workspace_epoch, context));
  return list_installed_plugins(host, store);
}

Result<std::string> plugin_local_enable(PluginWebviews& host, std::string_view caller, const std::string& id,
                                        bool enabled, std::uint64_t workspace_epoch, const std::string& context) {
  ZARP_TRY_STATUS(require_main_window(caller));
  if (id != kOfficialPluginId) return code(errors::kDevUnavailable);
  // Held to the end, so the limit check, the write, the launch and the list are not mixed with
  // another command that takes this lock.
  std::lock_guard store_lock(host.store_lock);
  const LocalStore store = ZARP_TRY(scope_check(host, workspace_epoch, context));
  auto records = ZARP_TRY(load_installed_plugins(host, store.path));
  if (find_record(records, id) == nullptr) return code(errors::kLocalMissing);
  if (enabled && enabled_others(records, id) >= kMaxEnabled) return code(errors::kSessionLimit);
  // Closes the plugin's runtimes before the row changes, also when enabling, so a plugin that is
  // already running is started anew.
  close_bound_runtimes(host, id);
  // Closing can outlast the scope; checking again stops the command before it writes for an
  // expired one.
  ZARP_TRY(scope_check(host, workspace_epoch, context));
  {
    auto connection = ZARP_TRY(open_plugin_store(store.path));
    if (!connection.execute(store_sql::kS7, {Value{std::int64_t{enabled ? 1 : 0}}, Value{id}}).ok())
      return code(errors::kLocalStorage);
  }
  if (enabled) {
    // Reloaded so the launch works from the row as it now stands. The launch result is dropped: a
    // failed start does not undo the enabling, and the list is still returned.
    records = ZARP_TRY(load_installed_plugins(host, store.path));
    const InstalledRecord* record = find_record(records, id);
    if (record == nullptr) return code(errors::kLocalMissing);
    (void)launch_installed_plugin(host, *record, store);
  }
  return list_installed_plugins(host, store);
}

Result<std::string> plugin_local_install(PluginWebviews& host, std::string_view caller, DevPackage package,
                                         const std::vector<std::string>& grants, std::uint64_t workspace_epoch,
                                         const std::string& context) {
  ZARP_TRY_STATUS(require_main_window(caller));
  if (!host.development_features) return code(errors::kDevUnavailable);
  // Must come before the encoding, so that the checked, stored and hashed package is the completed
  // one.
  complete_manifest(package.manifest);
  const Manifest& m = package.manifest;
  // The "dev." prefix keeps this command away from the "zarp.countdown" row.
  if (m.id.size() < 4 || !m.id.starts_with("dev.") || m.version != kDevVersion) return code(errors::kInvalidPackage);
  ZARP_TRY(check_package(package, grants));
  // The same text is hashed and stored, which is what lets read_row match the digest when the row
  // is loaded.
  const std::string canonical = encode_package(package);
  const std::string digest = text_digest(canonical);

  std::lock_guard store_lock(host.store_lock);
  const LocalStore store = ZARP_TRY(scope_check(host, workspace_epoch, context));
  auto records = ZARP_TRY(load_installed_plugins(host, store.path));
  const InstalledRecord* existing = find_record(records, m.id);
  // At 16 plugins a new id is refused, but an installed one can still be replaced.
  if (records.size() >= kMaxInstalledPlugins && existing == nullptr) return code(errors::kLocalInstallationLimit);
  // A new row starts enabled and a replaced one keeps its flag. Replacing a disabled plugin
  // therefore adds no enabled one and skips the limit, while a new plugin is refused when four
  // others are on.
  if (!(existing && !existing->enabled) && enabled_others(records, m.id) >= kMaxEnabled)
    return code(errors::kSessionLimit);
  close_bound_runtimes(host, m.id);
  ZARP_TRY(scope_check(host, workspace_epoch, context));
  {
    auto connection = ZARP_TRY(open_plugin_store(store.path));
    // On an existing id only package, grants and digest change; the enabled flag, data and
    // revision stay. A new row gets '{}' and revision 0.
    if (!connection.execute(store_sql::kS6, {Value{m.id}, Value{canonical}, Value{grants_text(grants)}, Value{digest}})
             .ok())
      return code(errors::kLocalStorage);
  }
  // This reassignment ends the life of `existing`, which must not be used below.
  records = ZARP_TRY(load_installed_plugins(host, store.path));
  const InstalledRecord* record = find_record(records, m.id);
  if (record == nullptr) return code(errors::kLocalMissing);
  // A plugin that was disabled stays off after the update. As in enable, a failed launch does not
  // fail the command.
  if (record->enabled) (void)launch_installed_plugin(host, *record, store);
  return list_installed_plugins(host, store);
}

Result<HostCommand> read_host_command(const Json& value) {
  return read_strict_record(value, "Command", kHostCommandMembers);
}

// `id` is the key of a runtime, while the plugin's own id comes in the request; both must lead to
// the same entry.
Result<Json> plugin_local_command(PluginWebviews& host, std::string_view caller, const std::string& id,
                                  const HostCommand& request, std::uint64_t workspace_epoch,
                                  const std::string& context) {
  ZARP_TRY_STATUS(require_main_window(caller));
  if (request.plugin_id != kOfficialPluginId) return code(errors::kDevUnavailable);
  const LocalStore store = ZARP_TRY(scope_check(host, workspace_epoch, context));
  // Held through delivery, so looking for a repeat, delivering and remembering form one step. Two
  // calls with one request id cannot both deliver.
  std::lock_guard lock(host.runtimes_mutex);
  auto it = host.runtimes.find(id);
  if (it == host.runtimes.end()) return code(errors::kLocalScopeExpired);
  RuntimeEntry& e = it->second;
  if (e.info.workspace_epoch != workspace_epoch || !e.binding || e.binding->store_path != store.path)
    return code(errors::kLocalScopeExpired);
  const auto& commands = e.package.manifest.commands;
  // All these refusals share one code. The request id must have 1 to 128 bytes, the args must be
  // empty, the version must be the running one, and the command must be listed in the manifest.
  if (request.api_version != kPluginApiVersion || request.request_id.empty() || request.request_id.size() > 128 ||
      e.info.plugin_id != request.plugin_id || request.version != e.package.manifest.version || !request.args.empty() ||
      !e.ready || e.state != states::kRunning ||
      std::find(commands.begin(), commands.end(), request.command) == commands.end())
    return code(errors::kCommandDenied);
  auto seen = std::find_if(e.host_requests.begin(), e.host_requests.end(),
                           [&](const RecentHostRequest& r) { return r.request_id == request.request_id; });
  // An id stands for one command: reusing it with another is a conflict, while an exact repeat
  // gets the same answer without a second delivery.
  if (seen != e.host_requests.end() && seen->command != request.command) return code(errors::kRequestConflict);
  if (seen == e.host_requests.end()) {
    ZARP_TRY_STATUS(deliver_plugin_command(host, e.label, request.command));
    // Remembered only after delivery succeeded, so a failed request can be sent again under the
    // same id.
    e.host_requests.push_back({request.request_id, request.command});
    // The 129th id pushes out the oldest, which would then count as new again.
    if (e.host_requests.size() > kRecentHostRequests) e.host_requests.pop_front();
  }
  Json answer = Json::object();
  answer["apiVersion"] = kPluginApiVersion;
  answer["requestId"] = request.request_id;
  answer["pluginId"] = request.plugin_id;
  answer["status"] = "dispatched";
  return answer;
}

Result<std::string> plugin_local_remove(PluginWebviews& host, std::string_view caller, const std::string& id,
                                        std::uint64_t workspace_epoch, const std::string& context) {
  ZARP_TRY_STATUS(require_main_window(caller));
  if (id != kOfficialPluginId) return code(errors::kDevUnavailable);
  std::lock_guard store_lock(host.store_lock);
  const LocalStore store = ZARP_TRY(scope_check(host, workspace_epoch, context));
  // The runtimes go first, so none bound to this plugin is left running on a row about to be
  // deleted.
  close_bound_runtimes(host, id);
  ZARP_TRY(scope_check(host, workspace_epoch, context));
  {
    std::lock_guard lock(host.memory_mutex);
    // Forgets the package held in memory too. If the deletion below fails, a later list reads it
    // from the store again.
    host.package_memory.erase(std::make_pair(store.path, id));
  }
  {
    auto connection = ZARP_TRY(open_plugin_store(store.path));
    // The connection lives only in this block and is closed before the list opens its own.
    ZARP_TRY_STATUS(delete_official_plugin(connection));
  }
  return list_installed_plugins(host, store);
}

}  // namespace zarp::plugin_webview
