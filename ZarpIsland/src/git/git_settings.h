// The board's keys in the island's settings file and the forms of their
// values there (the file holds texts).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace zarp::native_island {

namespace git_keys {
inline constexpr const char* kTreeView = "ZarpIsland.gitTreeView";
inline constexpr const char* kAiAllChanges = "island.git.aiAllChanges";
inline constexpr const char* kSmartCommit = "ZarpIsland.gitSmartCommit";
inline constexpr const char* kAiUnstaged = "ZarpIsland.gitAIUnstaged";
inline constexpr const char* kOpenRepos = "ZarpIsland.gitOpenRepos";
inline constexpr const char* kClosedRepos = "ZarpIsland.gitClosedRepos";
inline constexpr const char* kSelectedRepo = "ZarpIsland.gitSelectedRepo";
inline constexpr const char* kRecentRepos = "ZarpIsland.gitRecentRepos";
}  // namespace git_keys

// Whether a commit (or an AI message) asked for with nothing staged takes
// all changes: ask each time, always, never.
enum class GitFallbackPolicy { ask, always, never };

// "ask", "always", "never"; anything else reads as ask.
GitFallbackPolicy fallbackPolicyFromText(const std::optional<std::string>& text);
std::string fallbackPolicyText(GitFallbackPolicy policy);

// "true" / "false"; anything else reads as false.
bool settingFlag(const std::optional<std::string>& text);
std::string settingFlagText(bool value);

// A JSON array of texts; anything else reads as empty, entries that are not
// texts are skipped.
QStringList settingList(const std::optional<std::string>& text);
std::string settingListText(const QStringList& list);

}  // namespace zarp::native_island
