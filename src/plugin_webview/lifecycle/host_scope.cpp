// The scope state as the other operations read it: the page load's context
// token, the scope check of installed-plugin commands and the binding check
// of runtimes.
#include <thread>
#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"

#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview {
namespace {

Failure expired() { return fail(std::string(errors::kLocalScopeExpired)); }

// Called with token_mutex held.
Result<std::string> token_locked(PluginWebviews& host) {
  if (!host.token) {
    auto bytes = random_bytes(16);
    if (!bytes.ok()) return fail(std::string("plugin_local_storage"));
    host.token = to_hex(*bytes);
  }
  return *host.token;
}

}  // namespace

PluginClock system_plugin_clock() {
  return PluginClock{
      monotonic_now,
      [] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        return ms > 0 ? static_cast<std::uint64_t>(ms) : std::uint64_t{0};
      },
      [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
  };
}

Status require_main_window(std::string_view label) {
  if (label != "main") return fail(std::string(errors::kDevUnavailable));
  return ok();
}

Status development_gate(const PluginWebviews& host, std::string_view caller) {
  ZARP_TRY_STATUS(require_main_window(caller));
  if (!host.development_features) return fail(std::string(errors::kDevUnavailable));
  return ok();
}

Result<std::string> context_token(PluginWebviews& host) {
  std::lock_guard lock(host.token_mutex);
  return token_locked(host);
}

Result<LocalStore> scope_check(PluginWebviews& host, std::uint64_t workspace_epoch,
                               const std::optional<std::string>& context) {
  std::optional<LocalScope> scope;
  {
    std::lock_guard lock(host.scope_mutex);
    scope = host.scope;
  }
  std::lock_guard store_lock(host.store_slot_mutex);
  if (!host.store || host.store->workspace_epoch != workspace_epoch) return expired();
  const LocalStore& store = *host.store;
  {
    std::lock_guard token_lock(host.token_mutex);
    auto token = token_locked(host);
    if (!token.ok() || *token != store.context) return expired();
  }
  if (!scope || scope->owner != store.owner || scope->lease != store.lease || scope->context != store.context ||
      scope->workspace_epoch != store.workspace_epoch || scope->generation != store.generation)
    return expired();
  if (context && *context != store.context) return expired();
  return store;
}

bool binding_is_current(PluginWebviews& host, const RuntimeEntry& entry) {
  if (!entry.binding) return true;
  const LocalBinding& binding = *entry.binding;
  std::string token;
  {
    std::lock_guard lock(host.token_mutex);
    auto current = token_locked(host);
    if (!current.ok()) return false;
    token = *current;
  }
  if (token != binding.context) return false;
  std::optional<LocalScope> scope;
  {
    std::lock_guard lock(host.scope_mutex);
    scope = host.scope;
  }
  std::optional<LocalStore> store;
  {
    std::lock_guard lock(host.store_slot_mutex);
    store = host.store;
  }
  if (!scope || !store) return false;
  return scope->owner == store->owner && scope->context == token &&
         scope->workspace_epoch == entry.info.workspace_epoch && store->workspace_epoch == entry.info.workspace_epoch &&
         store->path == binding.store_path && binding.generation <= scope->generation;
}

}  // namespace zarp::plugin_webview
