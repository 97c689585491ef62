// The short phrases the quota views, the keep-awake texts, the alerts and
// the daily digest show, in the island's two languages: window titles and
// lengths, a window's status, a quota's summary, the time to a reset (long
// and as a countdown), the age of a reading, durations, token counts and
// money. Pure; whole seconds are differences truncated toward zero.
#pragma once

#include <QDateTime>
#include <QString>

#include "agents/usage/agent_quota.h"
#include "shared/ages.h"

namespace zarp::native_island {

QString quotaWindowTitle(const QString& label, bool english);
QString windowLengthText(double minutes, bool english);
QString windowStatusText(const AgentQuotaWindow& window, const QDateTime& now, bool english);
QString quotaSummaryText(const AgentQuota& quota, const QDateTime& now, bool english);
QString resetsInText(const QDateTime& reset, const QDateTime& now, bool english);
QString resetCountdownText(const QDateTime& reset, const QDateTime& now, bool compact, bool english);
// Why a Claude meter has no windows: Claude Code signs in with an API key
// (`source`, in its own words), and only a subscription has limits.
QString claudeApiKeyText(const QString& source, bool english);
// 999, 1.0k, 12.3k, 2.5M.
QString tokenCountText(long long n);
// "<$0.01" or "$12.35".
QString costText(double dollars);

}  // namespace zarp::native_island
