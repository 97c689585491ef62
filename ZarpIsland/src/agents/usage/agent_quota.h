// The coding agents' usage quotas: one value per agent made of rate-limit
// windows, the pair the island publishes, the outcome of one Claude usage
// request, the windows' lengths and order, the roll-forward of windows past
// their reset, the quotas the meters show, and the readers that turn
// Claude's usage reply, Claude Code's status-line input and Codex's session
// files into quotas. Plain values and pure functions (the Codex file reads
// block their caller).
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

#include "zarp/base/json.h"

namespace zarp::native_island {

struct AgentQuotaWindow {
  QString label;    // "five_hour", "seven_day", "spend_limit" or "m:<minutes>"
  double used = 0;  // per cent, 0 … 100
  std::optional<QDateTime> resets;
  bool operator==(const AgentQuotaWindow&) const = default;
};

struct AgentQuota {
  QString source;  // "claude" or "codex"
  QList<AgentQuotaWindow> windows;
  QDateTime updated;
  bool operator==(const AgentQuota&) const = default;
};

struct AgentUsageState {
  std::optional<AgentQuota> claude;
  std::optional<AgentQuota> codex;
  // Claude Code signs in with an API key (where it comes from, in its own
  // words), so it has no plan limits: the meter says so.
  std::optional<QString> claudeApiKey;
  bool operator==(const AgentUsageState&) const = default;
};

// The longest pause the usage reader takes for any answer: a server's
// "Retry-After" beyond it (or "inf", "1e400") waits this long.
inline constexpr double kLongestUsagePauseSeconds = 1800;
// `seconds` from `now`, within [0, kLongestUsagePauseSeconds]; a pause that
// is not a number counts as the longest. One rule for the pause that the
// reader computes and the moment the services block until.
double usagePauseSeconds(double seconds);
QDateTime usagePauseEnd(const QDateTime& now, double seconds);

// The outcome of one Claude usage request.
struct AgentUsageRetryAfter {
  double seconds = 0;
  bool operator==(const AgentUsageRetryAfter&) const = default;
};
struct AgentUsageFailed {
  bool operator==(const AgentUsageFailed&) const = default;
};
// Claude Code uses an API key, not a subscription: there are no limits to ask for.
struct AgentUsageOnApiKey {
  QString source;
  bool operator==(const AgentUsageOnApiKey&) const = default;
};
using AgentClaudeUsageResult = std::variant<AgentQuota, AgentUsageRetryAfter, AgentUsageFailed, AgentUsageOnApiKey>;

// Points in time in the island's own files: seconds since 2001-01-01 UTC.
double referenceSeconds(const QDateTime& time);
QDateTime fromReferenceSeconds(double seconds);
QDateTime fromUnixSeconds(double seconds);

// 300, 10080, the number after "m:", or none.
std::optional<double> windowMinutes(const QString& label);
// Ascending length, windows without one last, stable.
QList<AgentQuotaWindow> orderedWindows(QList<AgentQuotaWindow> windows);
// Windows whose reset is at or before `at` show nothing used; then ordered.
AgentQuota rolled(AgentQuota quota, const QDateTime& at);
// Claude then Codex; quotas without windows or with every window reset
// since the reading are left out; the rest rolled to `now`.
QList<AgentQuota> meterQuotas(const AgentUsageState& state, const QDateTime& now);

// The stored form (the usage book's "claude").
Json quotaJson(const AgentQuota& quota);
std::optional<AgentQuota> quotaFromJson(const Json& value);

// --- Claude ------------------------------------------------------------------

// The path of the usage endpoint on the service's origin (a build setting).
inline constexpr char kClaudeUsagePath[] = "/api/oauth/usage";

// The meaning of one reply: status 0 when no reply arrived.
AgentClaudeUsageResult claudeUsageResult(long status, const std::optional<std::string>& body,
                                         const std::optional<std::string>& retryAfter, const QDateTime& now);
std::optional<AgentQuota> claudeQuotaFromUsage(const Json& reply, const QDateTime& now);
std::optional<AgentQuota> claudeQuotaFromStatusLine(const Json& input, const QDateTime& now);

// --- Codex -------------------------------------------------------------------

inline constexpr qint64 kCodexTailBytes = 524288;

// The newest ".jsonl" of today's, yesterday's and the day before's folders
// under ~/.codex/sessions; on equal dates the one found first.
std::optional<QString> newestCodexSession(const QString& home, const QDateTime& now);
// The newest "rate_limits" object in the file's last 512 KiB.
std::optional<Json> readCodexRateLimits(const QString& file);
std::optional<AgentQuota> codexQuotaFromRateLimits(const Json& limits, const QDateTime& now);

}  // namespace zarp::native_island
