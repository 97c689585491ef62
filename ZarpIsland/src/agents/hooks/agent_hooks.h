// The island's hooks in the agents' own JSON settings files: which files and
// events, the entry each layout holds, and the merge that puts the island's
// entry in the place its old one had among the user's own hooks, keeps every
// other entry and key, and removes it again. A file that does not parse is
// never rewritten; the first write of an existing file keeps a backup.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::native_island {

namespace hook_errors {
inline constexpr FailureKind kUnreadable{"agents.hooks_unreadable"};
// {} path
inline constexpr std::string_view kUnreadableText = "{} is not a JSON object";
inline constexpr std::string_view kDamagedKimiBlockText = "the Kimi CLI config holds a damaged zarp-island-hook block";
inline constexpr std::string_view kForeignPiExtensionText = "{} is not the island's pi extension";
}  // namespace hook_errors

struct AgentHookEvent {
  QString event;
  std::optional<QString> matcher;  // absent and empty differ
};

struct AgentHookFile {
  enum class Format { groups, groupsMilliseconds, cursor };
  QString url;
  std::vector<AgentHookEvent> events;
  QString source;
  Format format = Format::groups;
};

QString hookCommand(const QString& argument);
int hookTimeout(const QString& source, const QString& event);
// The events of Claude Code's and Codex's hook files, in table order (the
// remote installer writes the same ones).
const std::vector<AgentHookEvent>& claudeHookEvents();
const std::vector<AgentHookEvent>& codexHookEvents();

class AgentHooks {
 public:
  explicit AgentHooks(QString home) : home_(std::move(home)) {}
  const QString& home() const { return home_; }

  std::vector<AgentHookFile> hookFiles() const;
  Json hookEntry(const AgentHookFile& file, const QString& event) const;
  Status installHooks(const AgentHookFile& file) const;
  Status removeHooks(const AgentHookFile& file) const;
  bool fileHasIslandEntries(const AgentHookFile& file) const;
  bool isFileCurrent(const AgentHookFile& file) const;
  Status writeHookScript() const;

  // Every form at once: the script, the JSON files, the Kimi blocks (and the
  // OpenCode plugin and pi extension where those programs live). The first
  // step that fails ends the install and keeps what was written.
  Status install() const;
  Status removeAll() const;
  // The script is executable and some JSON file holds the island's entries.
  bool isInstalled() const;
  // Installed, but some form differs from what this program writes.
  bool needsRepair() const;
  QStringList installedSources() const;
  bool directoryExists(const QString& name) const;
  QString hookScriptPath() const;

 private:
  QString home_;
};

// The file's top-level object: missing or empty is an empty object; other
// content that is not an object is `kUnreadable`.
Result<Json> readJSONObjectFile(const QString& file);
Json hooksObject(const AgentHookFile& file);
std::vector<Json> islandEntriesInGroup(const Json& group);
std::vector<Json> islandEntriesInGroups(const Json& groups);
Json removingIslandEntries(const Json& groups);
// Keys in byte order at every level, as the settings files are written.
Json sortedKeys(const Json& value);
// Backup once, then pretty-printed JSON with sorted keys, atomically.
Status writeSettings(const Json& object, const QString& file);

}  // namespace zarp::native_island
