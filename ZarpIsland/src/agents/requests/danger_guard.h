// The danger guard: whether one tool call of an agent (a shell command or a
// file write) is destructive or touches a sensitive file, with the reason
// in the island's language and, for commands, the part that triggered it.
// Pure functions; any thread (the hub asks on its socket thread).
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include "zarp/base/json.h"

namespace zarp::native_island {

struct AgentDanger {
  QString reason;
  std::optional<QString> segment;
  bool operator==(const AgentDanger& other) const = default;
};

std::optional<AgentDanger> agentDanger(const QString& tool, const Json* input);
std::optional<QString> dangerReason(const QString& tool, const Json* input);
std::optional<AgentDanger> commandDanger(const QString& command);
std::optional<QString> fileDanger(const QString& path);

// The pre-tool "ask" for a "guard" envelope of Claude Code, or none.
std::optional<std::string> dangerGuardReply(const Json& envelope, bool guardOn);

QString stripHeredocs(const QString& command);
QStringList shellWords(const QString& text);
QString expandVariable(const QString& word, const QMap<QString, QString>& variables);
bool riskyDeleteTarget(const QString& target);

}  // namespace zarp::native_island
