// "sessions.json" in the hook folder: the session list kept across restarts,
// one JSON array of stored sessions. Written atomically (0600, folder 0700);
// an empty list deletes the file; a file that does not read whole loads as
// no sessions.
#pragma once

#include <QDateTime>
#include <QString>

#include "agents/sessions/session_rules.h"

namespace zarp::native_island {

// <home>/.zarp-island
QString islandHomeDirectory(const QString& home);
// <home>/.zarp-island/sessions.json
QString sessionsFileURL(const QString& home);

void saveAgentSessions(const AgentSessionMap& sessions, const QString& file);
// Read, deduplicated by id (the later `updated`, then the later record wins)
// and swept with `probe`.
AgentSessionMap loadAgentSessions(const QString& file, const QDateTime& now, const TerminalProbe& probe);

}  // namespace zarp::native_island
