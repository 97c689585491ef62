// The agent services of the island: the published usage quotas of Claude
// Code and Codex with their readers (the Claude usage fetch behind its gate
// and back-off, the Codex session-file read), the daily usage book with its
// 2-second save, the quota alerts, the status-line payload intake, the
// quota detail the header opens, the "agent-notify" messages and the
// minute tick. Main thread only; file, process and network work runs on
// the services' worker pool and comes back through the main loop, the
// services held weakly.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <optional>

#include "agents/hub/agent_island_host.h"
#include "agents/services/agent_alerts.h"
#include "agents/services/claude_usage_fetch.h"
#include "agents/usage/agent_quota.h"
#include "agents/usage/usage_book.h"

namespace zarp::native_island {

class AgentSessionsModel;

class AgentServices : public QObject {
  Q_OBJECT

 public:
  // `sessions` may be null (no session takes status-line values).
  AgentServices(QString home, AgentIslandHost& host, AgentSessionsModel* sessions, QObject* parent = nullptr);
  ~AgentServices() override;

  std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
  // Where the Claude fetch gets its sign-in, origin and `claude` (tests give
  // their own).
  ClaudeUsageSource claudeSource;
  // A preview model's services never start, fetch, write or send.
  bool preview = false;

  void start();
  void stop();
  bool started() const { return started_; }

  // --- quotas -----------------------------------------------------------------
  const AgentUsageState& usage() const { return usage_; }
  void refreshClaudeUsage(bool force, const QDateTime& now);
  void applyClaudeQuota(const AgentQuota& quota);
  void applyClaudeApiKey(const QString& source);
  void refreshCodexUsage();
  void applyCodexQuota(const AgentQuota& quota);
  void checkQuotaAlerts(const AgentQuota& quota);
  const QSet<QString>& quotaAlerts() const { return quotaAlerts_; }
  // Rolls both quotas and runs the readers (the other minute work joins it).
  void minuteTick();
  QList<AgentQuota> detailQuotas() const;
  QList<AgentQuota> visibleMeterQuotas(bool metersShown) const;
  std::optional<AgentQuota> quotaMeterItem() const;
  const std::optional<QString>& quotaDetail() const { return quotaDetail_; }
  void toggleQuotaDetail(const QString& source);
  void clearQuotaDetail();

  // --- the reader's gate ----------------------------------------------------------
  QDateTime claudeUsageLast, claudeUsageBlocked, claudeLoginRenewed;
  bool claudeUsageBusy() const { return claudeBusy_; }

  // --- the book ---------------------------------------------------------------------
  const AgentUsageBook& book() const { return book_; }
  AgentUsageBook& mutableBook() { return book_; }
  QHash<QString, double>& countedSpan() { return countedSpan_; }
  void scheduleBookSave();
  void flushBookSave();
  bool bookSavePending() const { return bookSave_.isActive(); }
  QString bookPath() const { return usageBookPath(home_); }

  // --- hook events and work spans ---------------------------------------------------------
  // What one applied hook event means for sounds, the work spans, the book,
  // the calendar log and keep-awake.
  void routeHookEvent(const QString& event, const std::optional<AgentSession>& before, const AgentSession& after);
  void openTurnSpan(const QString& id, const QDateTime& now);
  void recordTurn(const QString& id, const QDateTime& now);
  // The "agent-log" report of one span of work (120 s or more, or a span
  // that already has its block).
  void sendSpanLog(const AgentSession& session, double seconds);
  static Json spanLogPayload(const AgentSession& session, double seconds, bool english);
  // The evening digest: due from 21:30 when "agentDailySummary" is on, once
  // per day (the book's "summarized"), at once when forced. The day is marked
  // only once the "agent-log" was handed over.
  std::optional<QString> dailySummaryText(const QDateTime& date) const;
  void postDailySummary(const QDateTime& date, bool force);
  // The offer to check off the task (or its first step) a stopped session
  // worked on, and the two answers: "complete" sent, or the offer dropped.
  void offerStepCompletion(const QString& id);
  void confirmStepTask(const QString& id);
  void dismissStepPrompt(const QString& id);
  // The agents' recorded seconds on a task over every day of the book.
  double taskAgentSeconds(const QString& taskId) const;
  // The front end's feature commands that the agents' services run; false
  // for a command that is not theirs.
  bool runFeatureCommand(const QString& command);
  // The pending morning brief's run (its finish plays and shows itself).
  std::optional<QString> morningBriefRun;
  // Keep-awake decides again (hook events may start or end agents' work).
  std::function<void()> refreshKeepAwake;

  // --- status line and messages ---------------------------------------------------------
  void handleStatusLine(const Json& envelope);
  void sendAgentNotify(const QString& title, const QString& body, const std::optional<QString>& session);

  // --- alerts and push messages ---------------------------------------------------------
  // The POST to the user's push service, when one is set; its answer is
  // dropped, nothing is retried (10 s at most, on a worker).
  void sendPush(const QString& title, const QString& body);
  // The kind's texts pushed, never for the island's own assistant runs.
  void pushAgentAlert(const AgentSession& session, AgentAlertKind kind);
  // "agent-notify" unless the user already looks at the session (asked off
  // the main thread; sent back on it while the services still exist).
  void notifyUnlessLooking(const AgentSession& session, const QString& title, const QString& body);

  // The fetch and read workers; tests wait on them.
  QThreadPool& workers() { return workers_; }

 signals:
  void changed();

 private:
  void publish(AgentUsageState next);
  // A watched turn's end: the failure's or the finish's sound, push and notice.
  void finishTurnAlerts(const QString& event, const std::optional<AgentSession>& before, const AgentSession& after,
                        const QDateTime& at);

  QString home_;
  AgentIslandHost& host_;
  AgentSessionsModel* sessions_;
  bool started_ = false, bookLoaded_ = false, claudeBusy_ = false;
  AgentUsageState usage_;
  AgentUsageBook book_;
  QHash<QString, double> countedSpan_;
  QSet<QString> quotaAlerts_;
  std::optional<QString> quotaDetail_;
  QTimer bookSave_, minute_;
  QThreadPool workers_;
};

}  // namespace zarp::native_island
