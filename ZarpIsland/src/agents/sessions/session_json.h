// The stored form of a session: one JSON object whose keys are the field
// names, dates as seconds (with fraction) since 2001-01-01 00:00:00 UTC, the
// thirteen plain fields always present and an absent optional field without
// a key. Reading is strict: a missing plain field, a wrong JSON type or an
// unknown status makes the record unreadable; unknown keys are ignored and
// null reads as absent.
#pragma once

#include <QDateTime>

#include <string>
#include <vector>

#include "agents/agent_session.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::native_island {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double kReferenceDateOffset = 978307200.0;

double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

std::string sessionToJson(const AgentSession& session);
Result<AgentSession> sessionFromJson(const Json& value);

// A whole sessions file: one JSON array of records, in the given order.
std::string sessionsToJson(const std::vector<AgentSession>& sessions);
Result<std::vector<AgentSession>> sessionsFromJson(const Json& value);

}  // namespace zarp::native_island
