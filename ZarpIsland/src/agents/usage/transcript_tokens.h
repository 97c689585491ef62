// The token counts of one Claude Code transcript: the four usage counts of
// its assistant messages, each message counted once (its last line).
#pragma once

#include <QString>

namespace zarp::native_island {

struct AgentTokenUsage {
  long long input = 0, output = 0, cacheRead = 0, cacheWrite = 0;
  long long total() const { return input + output + cacheRead + cacheWrite; }
  bool operator==(const AgentTokenUsage&) const = default;
};

// Lines of this many bytes or more are skipped unread.
inline constexpr qsizetype kTranscriptLineLimit = 2000000;

// Blocking: reads the whole file. An unreadable file counts nothing.
AgentTokenUsage readTranscriptTokens(const QString& path);

}  // namespace zarp::native_island
