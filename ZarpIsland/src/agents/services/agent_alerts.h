// The agents' alerts: their texts by kind, and the push message to the
// user's own push service (`agentBark`, an http or https address; over
// http the text travels unencrypted, as the settings say). Qt Core.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "agents/agent_session.h"

namespace zarp::native_island {

enum class AgentAlertKind { approval, question, done, failed, danger };

struct AgentAlertText {
  QString title;
  QString body;
  bool operator==(const AgentAlertText&) const = default;
};
// The title is the session's display title.
AgentAlertText agentAlertText(const AgentSession& session, AgentAlertKind kind, const QString& home, bool english);
// A finished turn's body: its last message as one line of plain text (160
// characters and "…" at most), or "Finished this turn".
QString finishedTurnBody(const AgentSession& session, bool english);

// The push address from `agentBark`: trimmed, one trailing "/" dropped,
// "/push" appended; none for an empty value, one that does not parse or a
// scheme other than https and http.
std::optional<std::string> agentPushAddress(const QString& agentBark);
// The request's JSON body: title, body, the group "Zarp Island" and the
// icon's address (a build setting, ZARP_AGENT_PUSH_ICON_URL; left out while
// it is empty, as the build has no address of its own for one).
std::string agentPushBody(const QString& title, const QString& body, const std::string& icon);

}  // namespace zarp::native_island
