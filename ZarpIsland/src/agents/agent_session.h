// One coding-agent session as the island knows it, and the records that
// travel with it. Plain values: copied freely, compared field by field,
// identified by `id`. The hub's reducer writes them, the sessions file keeps
// them (sessions/session_json.h), the panel, the git board and the riding cat
// read them.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "zarp/base/json.h"

namespace zarp::native_island {

// Declaration order is the order of the raw strings (agentStatusName).
enum class AgentStatus { ready, working, runningTool, waiting, question, compacting, failed, idle, ended };

// The raw string of a status, and the status of a raw string (exact,
// case-sensitive; anything else is none).
QString agentStatusName(AgentStatus status);
std::optional<AgentStatus> agentStatusFromName(const QString& name);

// Busy: the agent works on its own.
inline bool agentStatusIsWorking(AgentStatus status) {
  return status == AgentStatus::working || status == AgentStatus::runningTool || status == AgentStatus::compacting;
}

// The agent waits for the user.
inline bool agentStatusNeedsAttention(AgentStatus status) {
  return status == AgentStatus::waiting || status == AgentStatus::question;
}

struct AgentSubagent {
  QString id;
  QString type;
  QDateTime started;
  std::optional<QDateTime> ended;
  QString tool;
  QString detail;
  QString message;

  bool operator==(const AgentSubagent&) const = default;
};

struct AgentCodexQuestionOption {
  QString label;
  QString detail;
  bool operator==(const AgentCodexQuestionOption&) const = default;
};

struct AgentCodexQuestionItem {
  QString text;
  QList<AgentCodexQuestionOption> options;
  bool operator==(const AgentCodexQuestionItem&) const = default;
};

struct AgentCodexQuestion {
  QString id;
  QString text;
  QList<AgentCodexQuestionItem> items;
  bool operator==(const AgentCodexQuestion&) const = default;
};

struct AgentSession {
  QString id;
  QString source;
  QString cwd;  // the session's working folder
  AgentStatus status = AgentStatus::ready;
  QString prompt;
  std::optional<QString> firstPrompt;
  QString tool;
  QString detail;
  QString terminal;
  QString bundle;
  QString tty;
  QString itermSession;
  std::optional<QString> transcript;
  std::optional<QString> title;
  std::optional<QString> permissionMode;
  std::optional<QStringList> cycleModes;
  QDateTime started;
  QDateTime updated;
  std::optional<QDateTime> active;
  std::optional<QList<AgentSubagent>> subagents;
  std::optional<QString> taskId;
  std::optional<QString> host;  // set for sessions of a remote host
  std::optional<QDateTime> turnStarted;
  std::optional<QList<double>> turnDurations;
  std::optional<QString> danger;
  std::optional<QString> lastMessage;
  std::optional<QString> reply;
  std::optional<AgentCodexQuestion> codexQuestion;
  std::optional<double> costUSD;
  std::optional<double> contextPercent;
  std::optional<QDateTime> spanStart;
  std::optional<QDateTime> spanEnd;
  std::optional<QString> spanBlock;
  std::optional<QString> stepPrompt;
  std::optional<QString> root;
  std::optional<bool> hidden;
  std::optional<QString> model;

  bool operator==(const AgentSession&) const = default;

  QDateTime activityDate() const { return active ? *active : updated; }
  // The application's own assistant runs in folders named so.
  bool isOwnAssistantSession() const {
    return cwd.section('/', -1, -1, QString::SectionSkipEmpty).startsWith("zarp-calendar-agent-");
  }
};

// One tool call seen at the end of a transcript, or announced by a hook.
struct AgentTranscriptToolCall {
  QString id;
  QString name;
  Json input = Json::object();
  bool done = false;

  bool operator==(const AgentTranscriptToolCall& other) const {
    return id == other.id && name == other.name && json_equal(input, other.input) && done == other.done;
  }
};

// What the end of one transcript says; lives in memory only.
struct AgentTranscriptTail {
  QString prompt;
  QString reply;
  std::optional<bool> working;
  std::optional<QDateTime> at;
  QList<AgentTranscriptToolCall> toolCalls;
  std::optional<AgentCodexQuestion> question;

  bool operator==(const AgentTranscriptTail&) const = default;
};

}  // namespace zarp::native_island
