// One coding-agent session as the island knows it: what the git board reads
// of the sessions until the agents hub fills them in.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zarp::native_island {

enum class AgentStatus { ready, working, runningTool, waiting, question, compacting, failed, idle, ended };

inline bool agentStatusIsWorking(AgentStatus status) {
  return status == AgentStatus::working || status == AgentStatus::runningTool || status == AgentStatus::compacting;
}

inline bool agentStatusNeedsAttention(AgentStatus status) {
  return status == AgentStatus::waiting || status == AgentStatus::question;
}

struct AgentSession {
  QString cwd;  // the session's working folder
  AgentStatus status = AgentStatus::ready;
  std::optional<QString> host;  // set for sessions of a remote host
  std::optional<QDateTime> active;
  QDateTime updated;

  QDateTime activityDate() const { return active ? *active : updated; }
  // The application's own assistant runs in folders named so.
  bool isOwnAssistantSession() const {
    return cwd.section('/', -1, -1, QString::SectionSkipEmpty).startsWith("zarp-calendar-agent-");
  }
};

}  // namespace zarp::native_island
