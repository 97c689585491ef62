// What an Agent Client Protocol agent streams, read into the session updates
// every agent transport shares (zarp/agent/stream/stream.h).
#pragma once

#include <vector>

#include "zarp/agent/stream/stream.h"
#include "zarp/base/json.h"

namespace zarp::agent::acp {

// Zero or one update for one message: an `error` member gives an error, a
// stray `result.stopReason` the turn's end, a "session/update" its reply,
// reasoning, tool call, finished tool call or context usage.
std::vector<AcpUpdate> acp_parse_update(const Json& message);

// The runtime's output reader's name for it: one output line of a protocol
// agent, already parsed.
inline std::vector<AcpUpdate> acp_session_update_parse(const Json& line) { return acp_parse_update(line); }

}  // namespace zarp::agent::acp
