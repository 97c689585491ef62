// The agents' hook dialects turned into Claude Code's: event names and
// payload keys of Gemini CLI, Cursor and Kimi CLI mapped, every other agent's
// taken as it comes; and the small readers of payload values that several
// places share. Pure functions.
#pragma once

#include <QString>

#include <optional>

#include "agents/agent_session.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

struct NormalizedHookEvent {
  QString name;
  Json payload;  // with "hook_event_name" set to `name`
};

QString agentSourceKey(const Json& envelope);
std::optional<NormalizedHookEvent> normalizeHookEvent(const QString& source, Json payload);
// A model's name from a text or an object's "id" / "display_name"; at most
// 80 characters.
std::optional<QString> modelName(const Json* value);
QString promptForDisplay(const QString& prompt, bool ownAssistant);
QString toolInputSummary(const Json* input);
std::optional<AgentStatus> toolAttentionStatus(const QString& tool, const Json* input);

// A member of an object, when the value is an object holding it.
const Json* jsonMember(const Json& object, const char* key);
// A text member of an object, when it is one.
std::optional<QString> jsonText(const Json& object, const char* key);

}  // namespace zarp::native_island
