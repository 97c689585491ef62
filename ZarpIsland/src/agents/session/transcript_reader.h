// A session's transcript as items for the session view and the bridge:
// Claude Code's JSON lines, Codex's rollouts and Gemini CLI's session files
// (one JSON document or JSON lines), read from the file the agent writes.
// Large files are read from their last 4 MiB, whose lines are parsed from
// the end only as far as the items asked for need; when those hold no
// prompt of the user, the tail's last one is put in front, or when it has
// none the last one before it, searched backwards (at most 64 MiB, in 4 MiB
// windows, remembered per file). Call off the main thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "zarp/base/json.h"

namespace zarp::native_island {

struct AgentPlanStep {
  enum class Status { pending, inProgress, completed };
  QString text;
  Status status = Status::pending;
  bool operator==(const AgentPlanStep&) const = default;
};

struct AgentTranscriptItem {
  enum class Role { user, assistant, tool, nextStep, plan };
  int id = 0;
  Role role = Role::assistant;
  QString text;
  QString tool;
  QString ask;
  QStringList actions;
  QList<AgentPlanStep> steps;
  bool stale = false;
  bool operator==(const AgentTranscriptItem&) const = default;
};

const char* transcriptRoleName(AgentTranscriptItem::Role role);
const char* planStatusName(AgentPlanStep::Status status);

inline constexpr qint64 kTranscriptTail = 4194304;
inline constexpr qint64 kGeminiDocumentLimit = 20971520;
inline constexpr qint64 kPromptSearchLimit = 67108864;

QList<AgentTranscriptItem> readTranscript(const QString& path, int limit, bool includeThinking);
// Modification time (seconds since 2001-01-01, shortest form) "|" size;
// empty without a path or a readable file.
QString transcriptStamp(const std::optional<QString>& path);
QList<AgentTranscriptItem> parseTranscriptLines(const QByteArray& data, bool includeThinking);
// At least the last `limit` items of parseTranscriptLines(data), the same in
// all but their ids, from parsing as few of the last lines as give them.
QList<AgentTranscriptItem> parseLastTranscriptItems(const QByteArray& data, int limit, bool includeThinking);
QList<AgentTranscriptItem> parseGeminiMessages(const Json& messages);

}  // namespace zarp::native_island
