// Which Codex sign-in a usage reading belongs to. The reader never reads the
// access token for itself: the sign-in enters only a fingerprint, which keys
// the cache and tells an account switch during a reading.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/agent/usage/usage_limits.h"
#include "zarp/base/result.h"

namespace zarp::agent::usage {

// Codex's files and its keychain item are read up to this size.
inline constexpr std::size_t kCodexFileLimit = 1024 * 1024;
inline constexpr std::string_view kCodexKeyringService = "Codex Auth";

// CODEX_HOME when set and not empty, else ".codex" in the home folder, as its
// canonical path; none without either, or when it does not exist.
std::optional<std::filesystem::path> codex_home(const UsageContext& context);

// A regular file of at most 1 MiB, opened without blocking (a FIFO planted
// there cannot hang the reader). Missing: nullopt; anything else wrong: a
// failure.
Result<std::optional<std::string>> codex_auth_file_read(const std::filesystem::path& path);

// The keychain account of the Codex home: "cli|" and the first 16 hex digits
// of the SHA-256 of its canonical path.
std::string codex_keyring_account(const std::filesystem::path& codex_home);

// A ChatGPT sign-in: a JSON object, "auth_mode" absent, null or "chatgpt",
// "OPENAI_API_KEY" absent or null, a non-empty "/tokens/access_token".
bool codex_login_valid(std::string_view text);

// 64 lower-case hex digits over the Codex home, its config.toml, the store
// kind, the stored sign-in and the executable's identity (path, size,
// modification time, device, inode); none when there is no usable sign-in.
std::optional<std::string> codex_auth_fingerprint(const UsageContext& context, const std::filesystem::path& codex_home,
                                                  const std::filesystem::path& codex_executable);

}  // namespace zarp::agent::usage
