// The installation identity: an anonymous, random identifier of this
// installation that survives restarts, kept in "installation-production.id"
// in the data folder's "analytics" folder. It carries no account, user or
// hardware information. Product analytics and outside MCP connections (as
// their device identity) use the same value.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::cloud_account {

namespace errors {
inline constexpr const char* kInvalidIdentity = "Invalid analytics identity";
inline constexpr const char* kIdentityUnavailable = "Analytics identity unavailable";
}  // namespace errors

namespace kinds {
// The identity file does not exist (every other read failure is final).
inline constexpr FailureKind kIdentityMissing{"cloud_account.identity_missing"};
}  // namespace kinds

inline constexpr const char* kAnalyticsFolder = "analytics";
inline constexpr const char* kIdentityFile = "installation-production.id";

// A version-4 UUID in its 36-character form: hyphens at 8, 13, 18 and 23,
// "4" at 14, one of "89ab" at 19, hexadecimal digits of either case elsewhere.
bool valid_installation_id(std::string_view text);

// The identifier in `file` after trimming white space at both ends;
// kIdentityMissing when the file does not exist, kInvalidIdentity for other
// content, the system's text for other read failures.
Result<std::string> read_installation_id(const std::filesystem::path& file);

// The identifier kept in `folder`, created on first use: the folder is made
// (0700), a new identifier is written and flushed through a temporary file
// that takes the final name only when no other writer's file is there
// meanwhile (whose identifier is then answered). Calls of one process are
// serialised; a damaged file is refused and left alone.
Result<std::string> load_or_create_installation_id(const std::filesystem::path& folder);

}  // namespace zarp::cloud_account
