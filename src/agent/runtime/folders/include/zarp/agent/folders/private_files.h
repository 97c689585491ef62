// Small files of agent runs that other processes read and other users must
// not: owner records, snapshots, settings and approval files. Also the one
// persistent folder where the Cursor agent keeps its protocol sessions, which
// every run's isolated configuration folder links to.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::agent::folders {

namespace errors {
inline constexpr std::string_view kWriteFailed = "无法写入临时文件";
inline constexpr std::string_view kSessionsLinkTaken = "Cursor 会话目录已存在";
}  // namespace errors

namespace kinds {
// The configuration folder's "acp-sessions" link points somewhere else.
inline constexpr FailureKind kSessionsLinkTaken{"agent_folders.sessions_link_taken"};
}  // namespace kinds

// The entry of an isolated Cursor configuration folder that links to the
// persistent sessions folder.
inline constexpr const char* kSessionsLinkName = "acp-sessions";

// Replaces `path` with `bytes` in one step: a new file with a random name in
// the same folder, created exclusively with mode 0600, moved over the
// target. A reader never sees a half-written file, and a link or a file with
// a wider mode at `path` is replaced, never written through.
Status write_private_file(const std::filesystem::path& path, std::string_view bytes);

// The data folder's "cursor/acp-sessions", created with the folders missing
// on the way (mode 0700) and both set to 0700; nothing on any failure, a
// link in place of either among them (agents write in "cursor").
// `data_folder` is the application's data folder resolver.
std::optional<std::filesystem::path> cursor_sessions_dir(
    const std::function<Result<std::filesystem::path>()>& data_folder);

// Makes sure `config_dir`/acp-sessions is a symbolic link to `sessions_dir`:
// made when missing, kept when it already points there; another link is
// kSessionsLinkTaken and anything else in the way the system's error.
// Nothing is removed or replaced.
Status cursor_sessions_link(const std::filesystem::path& config_dir, const std::filesystem::path& sessions_dir);

// Copies the user's file `source` below `source_base` (a folder agents can
// write: no link is followed on the way, only a regular file of at most
// 16 MiB is read) to `destination` as a private file (mode 0600 from the
// start).
Status private_copy(const std::filesystem::path& source_base, const std::filesystem::path& source,
                    const std::filesystem::path& destination);

}  // namespace zarp::agent::folders
