/*
 * Keeps the clipboard switch, permission and scope folder in a locked state and passes the
 * resulting configuration to the native module. The root has to be set first; until then
 * configuring and clearing fail, while the status still answers. Configuring copies the paths
 * under the lock, finds the scope without it, then locks again to load or store the permission,
 * notify the module and build the answer. Clearing finds the scope the same way but changes no
 * state.
 */
#include "zarp/clipboard/clipboard_config.h"

#include <system_error>

#include "zarp/base/fs.h"
#include "zarp/base/json_read.h"
#include "zarp/base/utf8.h"
#include "zarp/usage/usage_service.h"

namespace zarp::clipboard {

namespace {

constexpr std::size_t kMaxPreferencesBytes = 64 * 1024;

// The caller holds the lock. Recording is reported only with a scope, the switch and the
// permission together, and the scope appears as its folder name, not its full path.
Json status_locked(const ClipboardState& state) {
  return Json{{"supported", true},
              {"enabled", state.enabled},
              {"preferences", Json{{"allowed", state.allowed}}},
              {"recording", state.current.has_value() && state.enabled && state.allowed},
              {"scope", state.current ? Json(utf8_lossy(state.current->filename().string())) : Json(nullptr)}};
}

// The root and scope in use, copied out of the state; kUnavailable before the set-up step.
Result<std::pair<std::filesystem::path, std::optional<std::filesystem::path>>> root_and_current(ClipboardState& state) {
  // Copies let the callers go on without the lock while they find the scope.
  std::lock_guard guard(state.lock);
  if (!state.root) return fail(kUnavailable);
  return std::make_pair(*state.root, state.current);
}

}  // namespace

ClipboardState& process_clipboard_state() {
  static ClipboardState state;
  return state;
}

void set_clipboard_folder(ClipboardState& state, const std::filesystem::path& data_dir) {
  std::lock_guard guard(state.lock);
  state.root = data_dir / kRootFolder;
}

Result<ClipboardConfigInput> clipboard_config_from_json(const Json& value) {
  if (!value.is_object()) return fail(invalid_type_text(value, "struct ClipboardConfigInput"));
  ClipboardConfigInput config;
  const Json* enabled = find_member(value, "enabled");
  // "enabled" is required, while a null "allowed" counts as absent and leaves the permission
  // unchanged.
  if (enabled == nullptr) return fail(missing_field_text("enabled"));
  config.enabled = ZARP_TRY(json_as<bool>(*enabled));
  if (const Json* allowed = find_member(value, "allowed"); allowed != nullptr && !allowed->is_null())
    config.allowed = ZARP_TRY(json_as<bool>(*allowed));
  return config;
}

bool read_clipboard_allowed(const std::filesystem::path& scope) {
  auto text = read_file(scope / kPreferencesFile, kMaxPreferencesBytes);
  if (!text.ok()) return false;
  // Duplicate members and text after the value fail the parse: false.
  auto value = parse_json(text.value());
  if (!value.ok()) return false;
  const Json* allowed = nullptr;
  if (value->is_object()) {
    allowed = find_member(*value, "allowed");
    if (allowed == nullptr) return false;
  } else if (value->is_array() && value->size() == 1) {
    allowed = &(*value)[0];
  } else {
    return false;
  }
  // Only a real boolean grants permission; the text "true" does not.
  return allowed->is_boolean() && allowed->get<bool>();
}

Status write_clipboard_preferences(const std::filesystem::path& scope, bool allowed) {
  std::error_code error;
  // Makes the parents with ordinary permissions; only the scope folder itself is created as
  // private.
  std::filesystem::create_directories(scope.parent_path(), error);
  if (error) return fail(error.message());
  ZARP_TRY_STATUS(create_private_dir(scope));
  return write_file_atomic(scope / kPreferencesFile, allowed ? R"({"allowed":true})" : R"({"allowed":false})");
}

std::string clip_config_json(bool active, const std::filesystem::path& dir) {
  return dump_json(Json{{"active", active}, {"dir", utf8_lossy(dir.string())}});
}

Json clipboard_status(ClipboardState& state) {
  std::lock_guard guard(state.lock);
  return status_locked(state);
}

Result<Json> clipboard_configure(ClipboardState& state, const ClipboardConfigInput& config, const OwnerReader& owner,
                                 const ClipboardNative& native) {
  auto [root, current] = ZARP_TRY(root_and_current(state));
  // The owner read waits on the database: outside the state lock.
  const std::filesystem::path scope = usage::usage_scope_dir(root, current, owner);
  std::lock_guard guard(state.lock);
  // The file is read only when the scope changes. Within one scope the value in memory counts, so
  // a later edit of the file goes unnoticed.
  if (!state.current || *state.current != scope) {
    state.allowed = read_clipboard_allowed(scope);
    state.current = scope;
  }
  state.enabled = config.enabled;
  // Compared after the load above, so asking for the value already stored writes nothing.
  if (config.allowed && *config.allowed != state.allowed) {
    // Set before the write: if that fails, the state keeps the new values, but the function
    // returns before the module is told.
    state.allowed = *config.allowed;
    ZARP_TRY_STATUS(write_clipboard_preferences(scope, state.allowed));
  }
  // Still under the lock: the native module sees the configurations in order.
  native.configure(clip_config_json(state.enabled && state.allowed, scope));
  return status_locked(state);
}

Result<Json> clipboard_clear(ClipboardState& state, const OwnerReader& owner, const ClipboardNative& native) {
  auto [root, current] = ZARP_TRY(root_and_current(state));
  const std::filesystem::path scope = usage::usage_scope_dir(root, current, owner);
  // Called without the lock, and the current scope stays as it was even if the owner now maps to
  // another folder.
  native.clear(utf8_lossy(scope.string()));
  return Json(nullptr);
}

}  // namespace zarp::clipboard
