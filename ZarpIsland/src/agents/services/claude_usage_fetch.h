// One background fetch of Claude's usage: Claude Code's sign-in record, a
// renewal run of `claude` when it has expired and renewal is allowed, then a
// GET of the usage endpoint on the service's origin (a build setting; empty:
// no request) with the bearer token, 15 s at most, no redirect followed.
// Blocking: run it on a worker.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "agents/usage/agent_quota.h"
#include "zarp/keychain/keychain.h"

namespace zarp::native_island {

struct ClaudeUsageSource {
  QString origin;  // scheme, host and port of the OAuth API; empty: none
  keychain::Keychain keychain;
  std::optional<QString> configDirectory;
  QStringList environment;  // this process's, filtered for the renewal run
  std::function<std::optional<QString>(const QString& home)> findClaude;
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
};

// The build's origin (in a build with ZARP_SERVICE_TEST_HOOKS, the one
// ZARP_TEST_ONLY_CLAUDE_USAGE_ORIGIN names when set), the Secret Service, this process's environment and
// CLAUDE_CONFIG_DIR, and `claude` where Claude Code installs it or on PATH.
ClaudeUsageSource defaultClaudeUsageSource();

// `renewing` runs (on the calling thread) just before a renewal run starts.
AgentClaudeUsageResult fetchClaudeUsage(const QString& home, bool renewAllowed, const ClaudeUsageSource& source,
                                        const std::function<void()>& renewing);

}  // namespace zarp::native_island
