// The scope of installed plugins: which owner's store the main window
// shows, under which page load (context token) and which request of it
// (generation, lease).
#include <sys/stat.h>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/plugin_webview/failure_code.h"
#include "zarp/plugin_webview/local_commands.h"

namespace zarp::plugin_webview {
namespace {

// The lease comes separately because a request may leave it out, in which case a generated one was
// used.
bool same_request(const LocalScope& scope, const ScopeRequest& r, const std::string& lease) {
  return scope.owner == r.owner && scope.workspace_epoch == r.workspace_epoch && scope.lease == lease &&
         scope.context == r.context && scope.generation == r.generation;
}

// The folder "local-plugins/<sha256 of owner>" made private, and the path of
// its store file.
Result<std::filesystem::path> owner_store_path(const std::filesystem::path& data_folder, const std::string& owner) {
  // Hashing turns an owner of up to 512 bytes into 64 hex characters, so slashes or dots in it
  // cannot lead to another folder.
  const std::filesystem::path folder = data_folder / "local-plugins" / sha256_hex(owner);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The result of the creation is not looked at, since this check covers it. lstat does not follow
  // a link, so a link in the folder's place is seen as such and refused.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return code(errors::kLocalStorage);
  if (S_ISLNK(st.st_mode)) return code(errors::kLocalStorageInvalid);
  if (!S_ISDIR(st.st_mode) || ::chmod(folder.c_str(), 0700) != 0) return code(errors::kLocalStorage);
  // Links further up the path are resolved, which gives a store one spelling. Bindings are matched
  // by comparing store paths, so two spellings would look like two stores.
  auto real = std::filesystem::canonical(folder, ec);
  if (ec) return code(errors::kLocalStorage);
  return real / "plugins.sqlite";
}

// Bound runtimes of other owners are blocked and their cards withdrawn.
void block_older_runtimes(PluginWebviews& host, const std::string& context, std::uint64_t generation) {
  {
    std::lock_guard lock(host.memory_mutex);
    host.package_memory.clear();
  }
  {
    std::lock_guard lock(host.runtimes_mutex);
    for (auto& [key, e] : host.runtimes) {
      // What counts is the page load and the request number: when generation 7 arrives, runtimes
      // bound under 6 or lower in the same context are blocked. Runtimes without a binding are
      // left alone.
      if (e.binding && e.binding->context == context && e.binding->generation < generation) {
        e.state = states::kBlocked;
        e.ping.reset();
      }
    }
  }
  publish_plugin_surfaces(host);
}

// Launches the enabled installed plugins other than the official one (which
// starts only when the user enables or opens it).
Status launch_enabled(PluginWebviews& host, const LocalStore& store, const ScopeRequest& r, bool store_kept) {
  auto records = ZARP_TRY(load_installed_plugins(host, store.path));
  for (const InstalledRecord& record : records) {
    if (!record.enabled || record.id == kOfficialPluginId) continue;
    bool existed = false;
    bool detached = false;
    // When the store is kept, its runtimes may still be running. They are moved to the new request
    // instead of being started again, so the plugin does not notice the change.
    if (store_kept) {
      ZARP_TRY(scope_check(host, r.workspace_epoch, std::nullopt));
      std::lock_guard lock(host.runtimes_mutex);
      for (auto& [key, e] : host.runtimes) {
        if (!e.binding || e.binding->store_path != store.path || e.binding->plugin_id != record.id) continue;
        existed = true;
        // Without this the runtime would look older than the current request and be closed as
        // stale or blocked later.
        e.binding->context = r.context;
        e.binding->generation = r.generation;
        // A suspended runtime is blocked for good, so it is closed and launched anew instead of
        // being carried over.
        if (e.block_reason == kLocalDetached) detached = true;
      }
    } else {
      ZARP_TRY(scope_check(host, r.workspace_epoch, std::nullopt));
    }
    if (detached) close_bound_runtimes(host, record.id);
    // The result is dropped so that one plugin that cannot start does not keep the others, or the
    // list, from the window.
    if (!existed || detached) (void)launch_installed_plugin(host, record, store);
  }
  return ok();
}

}  // namespace

Result<std::string> plugin_local_context(PluginWebviews& host, std::string_view caller) {
  ZARP_TRY_STATUS(require_main_window(caller));
  return context_token(host);
}

// Makes the requested owner's store the current one and answers with its plugins. The request is
// first accepted under the mark and scope locks, then waits for the store lock, and must still be
// the accepted one after that. The store is reused if owner and epoch are unchanged; otherwise all
// bound runtimes are closed first.
Result<std::string> plugin_local_scope(PluginWebviews& host, std::string_view caller, const ScopeRequest& r,
                                       const std::filesystem::path& data_folder) {
  ZARP_TRY_STATUS(require_main_window(caller));
  if (r.owner.empty() || r.owner.size() > 512) return code(errors::kLocalScopeInvalid);
  std::string lease;
  if (r.lease) {
    lease = *r.lease;
  } else {
    // 16 random bytes give a lease of 32 hex characters.
    lease = to_hex(ZARP_TRY(random_bytes(16)));
  }
  if (lease.empty() || lease.size() > 128) return code(errors::kLocalScopeInvalid);
  if (ZARP_TRY(context_token(host)) != r.context) return code(errors::kLocalScopeExpired);

  bool owner_changed = false;
  const LocalScope accepted{r.owner, lease, r.context, r.workspace_epoch, r.generation};
  {
    std::lock_guard mark_lock(host.mark_mutex);
    std::lock_guard scope_lock(host.scope_mutex);
    // The page may have been reloaded since the check above. reset_plugin_scope changes the token
    // under these same locks, so the answer now holds until they are released.
    if (ZARP_TRY(context_token(host)) != r.context) return code(errors::kLocalScopeExpired);
    // A new page load starts counting from 0, whatever number the previous one reached.
    const std::uint64_t last = host.mark.context == r.context ? host.mark.generation : 0;
    if (r.generation < last) return code(errors::kLocalScopeExpired);
    // With 3 as the last generation, 2 is refused, 4 passes, and 3 passes only as an exact repeat
    // of the accepted request. A repeat without a lease fails, because its newly generated lease
    // differs. The first generation of a page load must be at least 1.
    if (r.generation == last && !(host.scope && same_request(*host.scope, r, lease)))
      return code(errors::kLocalScopeExpired);
    // Within one page load the epoch may not go back, even with a higher generation.
    if (host.scope && host.scope->context == r.context && host.scope->workspace_epoch > r.workspace_epoch)
      return code(errors::kLocalScopeExpired);
    // Worked out before the scope is overwritten, since it compares with the old one.
    owner_changed = !host.scope || host.scope->owner != r.owner || host.scope->workspace_epoch != r.workspace_epoch;
    host.mark = ScopeMark{r.context, r.generation};
    host.scope = accepted;
  }
  if (owner_changed) block_older_runtimes(host, r.context, r.generation);

  std::lock_guard store_lock(host.store_lock);
  {
    std::lock_guard lock(host.scope_mutex);
    // Other commands may have held the store lock for long. If a newer request was accepted or a
    // suspend came in meanwhile, this one gives way without touching store or runtimes.
    if (!host.scope || !(*host.scope == accepted)) return code(errors::kLocalScopeExpired);
  }
  if (ZARP_TRY(context_token(host)) != r.context) return code(errors::kLocalScopeExpired);
  std::optional<LocalStore> kept;
  {
    std::lock_guard lock(host.store_slot_mutex);
    // The same owner and epoch keep the store and its path; just the lease, context and generation
    // move to the new request.
    if (host.store && host.store->owner == r.owner && host.store->workspace_epoch == r.workspace_epoch) {
      host.store->lease = lease;
      host.store->context = r.context;
      host.store->generation = r.generation;
      kept = host.store;
    } else {
      host.store.reset();
    }
  }
  if (kept) {
    // Keys are collected first and closed afterwards, because closing a runtime changes the map
    // that the loop walks.
    std::vector<std::string> stale;
    {
      std::lock_guard lock(host.runtimes_mutex);
      for (const auto& [key, e] : host.runtimes)
        if (e.binding && e.binding->store_path == kept->path && e.binding->context != r.context) stale.push_back(key);
    }
    for (const std::string& key : stale) {
      // Asked before each close, so a scope that has changed stops the work halfway.
      ZARP_TRY(scope_check(host, r.workspace_epoch, std::nullopt));
      close_runtime(host, key);
    }
    ZARP_TRY_STATUS(launch_enabled(host, *kept, r, true));
    return list_installed_plugins(host, *kept);
  }
  close_bound_runtimes(host, std::nullopt);
  const std::filesystem::path path = ZARP_TRY(owner_store_path(data_folder, r.owner));
  const LocalStore store{r.owner, lease, r.context, path, r.generation, r.workspace_epoch};
  {
    std::lock_guard lock(host.store_slot_mutex);
    host.store = store;
  }
  ZARP_TRY_STATUS(launch_enabled(host, store, r, false));
  return list_installed_plugins(host, store);
}

// Ends the scope of one page request. A call that arrives late, after a reload or a newer request,
// is answered with success and changes nothing.
Status plugin_local_suspend(PluginWebviews& host, std::string_view caller, std::uint64_t workspace_epoch,
                            const std::string& lease, const std::string& context, std::uint64_t generation) {
  ZARP_TRY_STATUS(require_main_window(caller));
  if (ZARP_TRY(context_token(host)) != context) return ok();
  {
    std::lock_guard mark_lock(host.mark_mutex);
    if (ZARP_TRY(context_token(host)) != context) return ok();
    if (host.mark.context == context && host.mark.generation > generation) return ok();
    std::lock_guard scope_lock(host.scope_mutex);
    // With generation 4 current, a suspend for 3 is ignored, and one for 4 counts only with the
    // same lease and epoch. A suspend for 5 counts as well.
    if (host.scope && host.scope->context == context &&
        (host.scope->generation > generation ||
         (host.scope->generation == generation &&
          (host.scope->lease != lease || host.scope->workspace_epoch != workspace_epoch))))
      return ok();
    // The mark stays although the scope goes, so a scope request with this generation or a lower
    // one that arrives afterwards is refused.
    host.mark = ScopeMark{context, generation};
    host.scope.reset();
  }
  {
    std::lock_guard lock(host.runtimes_mutex);
    for (auto& [key, e] : host.runtimes) {
      // Includes the given generation itself, unlike block_older_runtimes, because the request
      // being suspended is the one that ends.
      if (e.binding && e.binding->context == context && e.binding->generation <= generation) {
        e.state = states::kBlocked;
        // This reason tells launch_enabled to replace the runtime if the same store comes back.
        e.block_reason = std::string(kLocalDetached);
        e.ping.reset();
      }
    }
  }
  publish_plugin_surfaces(host);
  std::lock_guard store_lock(host.store_lock);
  // A new scope may have been accepted during the wait for the store lock. Its runtimes must not
  // be closed by the suspend of the old one.
  bool still_none = false;
  {
    std::lock_guard lock(host.scope_mutex);
    still_none = !host.scope.has_value();
  }
  if (still_none) close_bound_runtimes(host, std::nullopt);
  return ok();
}

// Starts a new page load: the new token makes requests with the old context fail, and all runtimes
// go, bound or not. The locks are taken in the order mark, scope, token.
void reset_plugin_scope(PluginWebviews& host) {
  {
    std::lock_guard mark_lock(host.mark_mutex);
    std::lock_guard scope_lock(host.scope_mutex);
    std::lock_guard token_lock(host.token_mutex);
    auto bytes = random_bytes(16);
    if (bytes.ok()) host.token = to_hex(*bytes);
    else host.token.reset();
    // Without a context the old generation no longer counts, so the next page load may begin at 1.
    host.mark.context.reset();
    host.scope.reset();
  }
  // The labels are copied before the entries are cleared, since the web views are closed by label
  // afterwards.
  std::vector<std::string> labels;
  {
    std::lock_guard lock(host.runtimes_mutex);
    for (const auto& [key, e] : host.runtimes) labels.push_back(e.label);
    host.runtimes.clear();
  }
  publish_plugin_surfaces(host);
  close_plugin_web_views(host, std::move(labels));
}

}  // namespace zarp::plugin_webview
