// The core's side of the clipboard history: one process-wide state (the
// "clipboard" folder, the account scope in use, the front end's switch and
// the user's stored permission), the three commands' bodies and the messages
// they hand to the native module, which does the recording itself.
//
// Each account scope has its own history folder, "<root>/<16 hex>", and keeps
// the user's permission beside the history in "clipboard-preferences.json".
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::clipboard {

inline constexpr const char* kUnavailable = "clipboard_unavailable";
inline constexpr const char* kPreferencesFile = "clipboard-preferences.json";
inline constexpr const char* kRootFolder = "clipboard";

struct ClipboardState {
  std::mutex lock;
  std::optional<std::filesystem::path> root;     // set by the set-up step
  std::optional<std::filesystem::path> current;  // the scope folder last configured
  bool enabled = false;                          // the front end's switch (never stored)
  bool allowed = false;                          // the user's stored permission
};

ClipboardState& process_clipboard_state();

// The set-up step: the data folder's "clipboard" folder becomes the root.
void set_clipboard_folder(ClipboardState& state, const std::filesystem::path& data_dir);

struct ClipboardConfigInput {
  bool enabled = false;
  std::optional<bool> allowed;  // none: unchanged
};

Result<ClipboardConfigInput> clipboard_config_from_json(const Json& value);

// {"allowed": bool}; [true] is read as well. Anything unreadable is false.
bool read_clipboard_allowed(const std::filesystem::path& scope);
// Exactly {"allowed":true} or {"allowed":false}, replaced atomically (0600);
// the scope folder is made private (0700) when it is created here, since the
// history beside the file holds what the user copied.
Status write_clipboard_preferences(const std::filesystem::path& scope, bool allowed);

// The two calls into the native module, each given a NUL-terminated text.
struct ClipboardNative {
  std::function<void(const std::string& config_json)> configure;
  std::function<void(const std::string& folder)> clear;
};

// The active account's owner id (the scope's key); a failure or "" keeps the scope in use.
using OwnerReader = std::function<Result<std::string>()>;

Json clipboard_status(ClipboardState& state);
// One at a time (the caller serialises); blocks on the owner read and files.
Result<Json> clipboard_configure(ClipboardState& state, const ClipboardConfigInput& config, const OwnerReader& owner,
                                 const ClipboardNative& native);
// Hands the scope folder that the core derives itself to the native module:
// never a folder named by the caller.
Result<Json> clipboard_clear(ClipboardState& state, const OwnerReader& owner, const ClipboardNative& native);

// {"active":…,"dir":…}, the path's invalid UTF-8 as U+FFFD.
std::string clip_config_json(bool active, const std::filesystem::path& dir);

}  // namespace zarp::clipboard
