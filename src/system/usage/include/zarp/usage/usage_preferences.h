// The tracker's per-owner preferences, "usage-preferences.json" in the scope
// folder, and the scope folder's key.
#pragma once

#include <filesystem>
#include <string>

#include "zarp/base/result.h"
#include "zarp/usage/tracker_state.h"

namespace zarp::usage {

inline constexpr const char* kPreferencesFile = "usage-preferences.json";
// The owner of the workspace of no signed-in account.
inline constexpr const char* kLocalOwner = "local";

// The first 8 bytes of the SHA-256 of the owner identifier, in lower-case hex.
std::string scope_key(const std::string& owner);

// Each key optional and false by default; a missing, unreadable or invalid
// file gives all four false (the user is asked for agreement again).
UsagePreferences read_usage_preferences(const std::filesystem::path& folder);
// One compact object, `allowed`, `paused`, `titles`, `sites` in order. Written
// to a temporary file and renamed over the old one: an interrupted write
// leaves the previous choice, never a torn file that would read as "no
// consent".
Status write_usage_preferences(const std::filesystem::path& folder, const UsagePreferences& preferences);

}  // namespace zarp::usage
