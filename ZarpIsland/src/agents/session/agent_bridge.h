// `zarp_island_agent_session`'s work: one JSON request ("session",
// "command" read, image, send or stop, "stamp", "text", "images") and one
// JSON reply, with failures as data. It runs on the caller's thread (the
// core's blocking worker); only the session lookup goes to the main thread,
// through `lookup`. Two process-wide caches, each behind its own lock: the
// routes (10 seconds, never an unavailable one) and the transcripts by
// stamp (cleared past 40 sessions).
#pragma once

#include <functional>
#include <optional>

#include "agents/agent_session.h"
#include "agents/session/input_route.h"
#include "agents/session/transcript_reader.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

// The session with that id; none when there is none or no island (or the
// main thread did not answer in time).
using AgentSessionLookup = std::function<std::optional<AgentSession>(const QString& id)>;

// The picture behind a transcript's image link (reference, items, working
// folder) as a PNG data URL; the island gives its image reader.
using AgentImageData =
    std::function<std::optional<QString>(const QString&, const QList<AgentTranscriptItem>&, const QString&)>;

inline constexpr int kBridgeTranscriptLimit = 120;
inline constexpr qsizetype kBridgeTranscriptCacheSessions = 40;

Json islandAgentSession(const Json& request, const AgentSessionLookup& lookup, const InputRouteTools& tools,
                        const AgentImageData& imageData = {});
Json routeJSON(const AgentInputRoute& route);
Json itemJSON(const AgentTranscriptItem& item);
// Empties both caches (tests).
void resetAgentBridgeCaches();
qsizetype agentBridgeTranscriptCacheSize();

}  // namespace zarp::native_island
