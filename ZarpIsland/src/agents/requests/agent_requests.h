// A hook that waits for the island: the pending request it becomes, what a
// request asks (a permission, questions, a plan), the one reply written back
// on its held connection, and which requests a later hook event settles.
// Pure functions over plain records; the sessions' model holds the list and
// calls them on the main thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "agents/agent_session.h"
#include "agents/hub/agent_hub.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

// A permission request a hook holds open until the island answers it.
struct AgentPendingRequest {
  QString id;
  QString sessionId;
  QString source;
  QString tool;
  Json input = Json::object();
  std::vector<Json> suggestions;
  QDateTime created;
  ReplyChannelPtr channel;
  std::optional<QString> toolUseId;
};

enum class AgentRequestKind { permission, question, plan };
AgentRequestKind requestKind(const QString& tool);

struct AgentQuestionOption {
  QString label;
  QString detail;
};

struct AgentQuestion {
  QString question;
  QString header;
  QList<AgentQuestionOption> options;
  bool multi = false;
};

// The questions of an "AskUserQuestion" input; none unless "questions" is a
// list of objects.
QList<AgentQuestion> requestQuestions(const Json& input);
// The input's "plan" when it is a string.
QString requestPlan(const Json& input);

// The request a "wait" envelope asks for, before the island's own checks:
// none when it is no permission request or lacks a session or tool.
std::optional<AgentPendingRequest> pendingRequestFromEnvelope(const Json& envelope, const QString& id,
                                                              const QDateTime& created);

// The tool call of the session's recent ones (newest first) with the same
// name and an equal input.
std::optional<QString> matchToolUse(const QList<AgentTranscriptToolCall>& recent, const QString& tool,
                                    const Json& input);

// A reply object as the hooks read it: keys sorted at every level, no
// spaces, every "/" written "\/". None when it cannot be written.
std::optional<std::string> hookReplyText(const Json& reply);

// The "PermissionRequest" decision. Updated input and permissions reach
// Claude Code only; a message only goes with a deny.
std::optional<std::string> permissionReply(bool allow, const QString& source, const std::optional<Json>& updatedInput,
                                           const std::optional<std::vector<Json>>& updatedPermissions,
                                           const std::optional<QString>& message);

// The accept-edits switch sent with "allow and switch".
Json acceptEditsPermissionUpdate();

// `input` with "answers" set to `answers`.
Json answersInput(const Json& input, const QMap<QString, QString>& answers);

// The updated input and permission updates of a plain allow.
struct AllowDecision {
  std::optional<Json> updatedInput;
  std::optional<std::vector<Json>> updatedPermissions;
};
AllowDecision allowDecision(const AgentPendingRequest& request, bool remember, const std::optional<Json>& updatedInput);

// The deny text: the user's reason trimmed, else the default decline.
QString denyMessage(const QString& reason);
QString skippedQuestionMessage();

// The ids of the listed requests that this hook event shows to be over.
QStringList requestsSettledByEvent(const std::vector<AgentPendingRequest>& requests, const Json& payload);

// Oldest first; requests made at the same instant keep their order.
std::vector<AgentPendingRequest> sortedAgentRequests(std::vector<AgentPendingRequest> requests);

}  // namespace zarp::native_island
