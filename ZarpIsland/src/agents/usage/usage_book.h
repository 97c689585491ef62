// The daily usage book: per calendar day the seconds of agent work, the
// sessions that worked, Claude Code's spending and one entry per session,
// plus the cost bases per session and the last Claude quota. Kept in
// "~/.zarp-island/usage-days.json", written atomically, pruned on disk to
// 35 days. A file that cannot be read whole is kept aside before anything
// writes over it, and a damaged day costs only that day.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "agents/agent_session.h"
#include "agents/usage/agent_quota.h"

namespace zarp::native_island {

struct AgentDayEntry {
  QString title;
  double seconds = 0;
  QDateTime started;
  std::optional<QString> lastMessage;
  std::optional<QString> taskId;
  bool operator==(const AgentDayEntry&) const = default;
};

struct AgentDayStats {
  double cost = 0;
  double seconds = 0;
  QStringList sessions;
  bool summarized = false;
  std::optional<QMap<QString, AgentDayEntry>> entries;
  bool operator==(const AgentDayStats&) const = default;
};

struct AgentUsageBook {
  QMap<QString, AgentDayStats> days;
  // Insertion order is the map's own order: the cut to 200 keeps the last.
  QList<std::pair<QString, double>> lastCost;
  std::optional<AgentQuota> claude;
  bool operator==(const AgentUsageBook&) const = default;

  std::optional<double> costBase(const QString& id) const;
  void setCostBase(const QString& id, double total);
};

inline constexpr int kBookDays = 35;

QString usageBookPath(const QString& home);

Json usageBookJson(const AgentUsageBook& book);

struct LoadedUsageBook {
  AgentUsageBook book;
  // The file existed but not all of it could be read; it now lies at this
  // path ("usage-days.json.bad-<time>"), or stayed where it was when even
  // that failed.
  std::optional<QString> setAside;
};
// Reads what it can: no file is an empty book; a file that is no JSON
// object with "days" gives an empty book; a bad day, cost base or quota is
// left out and the rest kept. Either loss moves the file aside at once.
LoadedUsageBook loadUsageBook(const QString& file, const QDateTime& now);
// Atomic write, folder made 0700; failures are silent.
void saveUsageBook(const AgentUsageBook& book, const QString& file);
// Keeps the 35 days ending with now's; a cost table of more than 400 is cut
// to its last 200.
void pruneUsageBook(AgentUsageBook& book, const QDateTime& now);

// Adds the rise of a session's cumulative cost to the day.
void recordCost(AgentUsageBook& book, const QString& id, const QString& day, double total);

// The book's share of a finished or growing work span: the seconds not yet
// counted go to the day they are counted on. `counted` is the session's
// already counted part of its current span (updated here). Answers the
// seconds added.
double recordTurnSeconds(AgentUsageBook& book, QHash<QString, double>& counted, const AgentSession& session,
                         const QString& displayTitle, const QDateTime& now);

}  // namespace zarp::native_island
