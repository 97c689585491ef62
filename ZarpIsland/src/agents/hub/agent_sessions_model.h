// The island's agents: the live sessions map and everything kept around it
// (archive, unread marks, the open session, the frozen and manual orders,
// pending requests, the integration's flags), the one road every hook event
// takes into it (`handleHookEvent`), the reactions of a changed session
// (blocking-tool promotion, reveal, collapse, titles), the transcript poll
// and the 30-second heartbeat, the integration switch, and the operations
// the agents tab calls. Main thread only; file reads run on one serial
// background queue and come back through the main loop, the model held
// weakly and the session looked up again.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "agents/desktop/claude_desktop_state.h"
#include "agents/hooks/agent_hooks.h"
#include "agents/hub/agent_hub.h"
#include "agents/hub/agent_island_host.h"
#include "agents/main_queue.h"
#include "agents/panel/session_lists.h"
#include "agents/panel/status_look.h"
#include "agents/requests/agent_requests.h"
#include "agents/session/input_route.h"
#include "agents/sessions/session_rules.h"

namespace zarp::native_island {

class SettingsStore;
class RemoteHosts;

class AgentSessionsModel : public QObject {
  Q_OBJECT

 public:
  // `store` may be null (nothing is remembered); `home` is the user's home.
  AgentSessionsModel(QString home, AgentIslandHost& host, SettingsStore* store, QObject* parent = nullptr);
  ~AgentSessionsModel() override;

  std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
  // The hub whose socket this model serves (may be null).
  void setHub(AgentHub* hub) { hub_ = hub; }
  // The remote hosts whose statuses the integration state carries (may be
  // null).
  void setRemoteHosts(const RemoteHosts* remote) { remote_ = remote; }
  // Whether a tty still runs an agent (the liveness sweep).
  TerminalProbe terminalProbe;

  // --- the sessions -------------------------------------------------------
  const AgentSessionMap& agents() const { return agents_; }
  void setAgents(AgentSessionMap agents);
  void loadStoredSessions();
  // Writes the sessions file at once when a save is pending.
  void flushPendingSave();
  QString sessionsFile() const;

  // --- hook events --------------------------------------------------------
  void handleHookEvent(const Json& envelope);
  // A "wait" envelope with its held connection: listed as a pending
  // request, or closed unanswered so the agent asks in its own window.
  void handleAgentRequest(const Json& envelope, ReplyChannelPtr channel);
  void markBackgroundRun(const QString& sessionId);
  // Events applied between these two calls publish once, at the end: one
  // change notice, one report to the core and one resize for the batch.
  void beginEventBatch();
  void endEventBatch();
  // What the agent services make of each applied event: the event's name,
  // the session before it (none for a new one) and after it.
  std::function<void(const QString& event, const std::optional<AgentSession>& before, const AgentSession& after)>
      routeHookEvent;
  // The quiet runs of the system's own agent runtime.
  QStringList quietRuns;
  // One line per session the reconciliation removes (the system log).
  std::function<void(const QString& line)> removalLog;

  // --- pending requests: each ends with exactly one reply (or none) ---------
  std::vector<AgentPendingRequest> sortedRequests() const { return sortedAgentRequests(requests_); }
  const AgentPendingRequest* request(const QString& id) const;
  // Writes `reply` (none closes unanswered) and removes the request.
  void resolveAgentRequest(const AgentPendingRequest& request, const std::optional<std::string>& reply);
  void approveAgentRequest(const AgentPendingRequest& request, bool remember,
                           const std::optional<Json>& updatedInput = std::nullopt);
  void approveAndAcceptEdits(const AgentPendingRequest& request);
  void approvePlan(const AgentPendingRequest& request);
  void denyAgentRequest(const AgentPendingRequest& request, const QString& message);
  void answerQuestions(const AgentPendingRequest& request, const QMap<QString, QString>& answers);
  void dismissAgentRequest(const AgentPendingRequest& request) { resolveAgentRequest(request, std::nullopt); }
  void removeAgentRequest(const QString& id);
  // Closes every request unanswered (approvals switched off, tear-down).
  void dismissAllRequests();
  void announceAgentRequest(const AgentPendingRequest* request);
  // How long after a hang-up a session still waiting is set idle.
  int hangUpIdleDelayMs = 5000;
  // New request ids (tests give their own).
  std::function<QString()> newRequestId;

  // --- reactions ------------------------------------------------------------
  void promoteBlockingTool(const QString& sessionId, const QString& tool, bool question,
                           const std::optional<QString>& cwd, const Json& envelope);
  void autoRevealSession(const AgentSession& session);
  void autoCollapseIsland();
  void refreshSessionTitle(const AgentSession& session);
  int activeSessionCount() const;
  std::optional<AgentRgb> attentionColor() const;

  // --- transcripts and heartbeat -----------------------------------------------
  void pollTranscripts();
  void applyTranscriptTail(const QString& sessionId, const AgentTranscriptTail& tail);
  void agentHeartbeat();
  void checkExternalRemovals();
  // The sweep with the terminals the worker found gone, and the sessions
  // whose transcripts went.
  void applyExternalRemovals(const QList<AgentSession>& candidates, const QSet<QString>& goneTerminals = {});
  QList<AgentSession> externalRemovalCandidates(const QList<AgentSession>& sessions) const;
  static QStringList settledRequestIds(const std::vector<AgentPendingRequest>& requests,
                                       const QList<AgentTranscriptToolCall>& calls);
  static std::optional<QString> replyFromTail(const AgentTranscriptTail& tail, const AgentSession& session);

  // --- the integration ------------------------------------------------------------
  void setAgentHooks(bool on);
  // Takes Claude Code's status line over (the offer, the feature command);
  // a failure leaves its text in hookError.
  void takeOverStatusLine(bool force);
  // The status-line command of someone else that the offer names: only
  // with the hooks installed, the usage preference on, no decline stored
  // and a foreign command in Claude Code's settings.
  std::optional<QString> statusLineOfferCommand() const;
  // "No thanks": remembered for good.
  void declineStatusLine();
  // The sessions of one of the program's own quiet runs leave the island,
  // and its later events are dropped (the 20 newest runs are kept).
  void markQuietRun(const QString& run);
  void refreshAgentHooks();
  Json agentIntegrationState() const;
  bool hooksInstalled() const { return hooksInstalled_; }
  const QString& hookError() const { return hookError_; }
  bool codexTrustPending() const { return codexTrustPending_; }
  bool codexAuthorizing() const { return codexAuthorizing_; }
  bool codexTrustFailed() const { return codexTrustFailed_; }
  // What Codex itself reported when the last trust failed (its settings
  // file, mostly); empty when it said nothing.
  const QString& codexOwnError() const { return codexOwnError_; }
  bool codexTrustMarkerExists() const;
  // Starts a background check of Codex's trust, at most every 120 seconds.
  void verifyCodexTrustIfDue();
  // Starts a run that asks Codex's app server to trust the island's hooks.
  void authorizeCodexHooks();
  // Where the codex program is (tests give their own).
  std::function<std::optional<QString>(const QString& home)> findCodexProgram;
  QThreadPool& codexQueue() { return codex_; }
  const AgentHooks& hooks() const { return hooks_; }
  // Reports preference changes to the core (with the integration object).
  std::function<void()> preferencesChanged;

  // --- lists, clicks and the panel's operations -------------------------------------
  AgentListInputs listInputs() const;
  QList<AgentSession> visible() const { return visibleSessions(listInputs()); }
  QList<AgentSession> listed() const { return listedSessions(listInputs()); }
  QList<AgentSession> displayed() const { return displayedSessions(listInputs()); }
  void handleAgentRowClick(const QString& id, int clickCount);
  void toggleAgentDetail(const QString& id);
  void openAgentDetail(const QString& id);
  void openAgentSession(const QString& id);
  void setAgentLastVisited(const QString& id);
  void setAgentManualOrder(const QStringList& ids);
  void markSessionSeen(const QString& id) {
    unread_.remove(id);
    unreadSince_.remove(id);
  }
  // Whose composer should take the keyboard focus (taken by its view).
  const std::optional<QString>& composerFocus() const { return composerFocus_; }
  void clearComposerFocus() { composerFocus_.reset(); }

  // --- a finished turn ---------------------------------------------------------
  // Marks the session unread, plays `sound` unless the user looks at the
  // session already, and, when nothing is in the way, opens the island on
  // the session's done card.
  // `showCard` (by default: as `markUnread`) asks for the done card even
  // without an unread mark (a session that ended while it waited).
  void handleTurnEnded(const AgentSession& session, const std::optional<QString>& sound, bool markUnread = true,
                       std::optional<bool> showCard = std::nullopt);
  const std::optional<QString>& doneReveal() const { return doneReveal_; }
  // A new danger text: the island opens on the session, unless the user
  // already looks at it (or the island is open, or pop-ups are paused).
  void revealDangerSession(const AgentSession& session);
  std::optional<AgentSession> doneRevealSession() const;
  // Return on the done card: to the session's terminal; false without a card.
  bool jumpFromDoneCard();
  // The island closed: the done card goes, and the open session unless the
  // island keeps it expanded.
  void islandCollapsed(bool keepExpanded);
  // Clears the unread marks of Claude desktop sessions the app shows as seen.
  void refreshClaudeDesktopUnread();
  // The Claude desktop app's folders (tests give their own).
  std::optional<ClaudeDesktopFolders> claudeFolders;
  bool claudeUnreadBusy() const { return claudeUnreadBusy_; }
  // When each session was marked unread.
  const QHash<QString, QDateTime>& unreadSince() const { return unreadSince_; }
  void archiveSession(const QString& id);
  void restoreArchived();
  void hideSession(const QString& id);
  // Presses Shift+Tab in the session's terminal until `mode` shows; the
  // modes seen are stored when the cycle ends (nothing for a session that
  // cannot be switched, or for its current mode).
  void setPermissionMode(const QString& id, const QString& mode);
  // Where typed keys go (tests give their own; none: this desktop's).
  std::optional<InputRouteTools> routeTools;
  // The manual clean-up: sessions ended more than 30 minutes ago, or
  // ready, failed or idle for more than 2 hours, none with a pending
  // request; removed from the island only, after the alert's confirmation.
  struct CleanUpAlert {
    QString message, informative;
    QStringList buttons;  // the first one confirms when there are candidates
    bool warning = false;
    int defaultButton = 0;
  };
  QList<AgentSession> cleanUpCandidates(const QDateTime& at) const;
  CleanUpAlert cleanUpAlert(int candidates) const;
  // `present` shows the alert and returns the index of the button chosen
  // (negative when none was).
  void cleanUpSessions(const std::function<int(const CleanUpAlert&)>& present);
  int removeStaleSessions(const QList<AgentSession>& candidates, const QDateTime& at);
  void clearHiddenFlags();
  void addHiddenRule(const QString& text, bool prompt);
  void removeHideRule(const QString& rule, bool prompt);
  void restoreAllHidden();
  void setListFrozen(std::optional<QStringList> order);
  void showAll();
  void clearDetail();

  QList<AgentSession> attentionSessions() const;
  bool showsAttentionList() const;
  int archivedSessionCount() const;
  int hiddenSessionCount() const;
  int hiddenFlagCount() const;
  bool hasHiddenSessionsOrRules() const;
  QList<AgentSession> sessionsBeforeDetail(const QString& id) const;
  // The pending requests, oldest first, whose session is not listed: each
  // gets a card of its own above the list.
  std::vector<AgentPendingRequest> standaloneRequests() const;
  // The height the island reserves for the tab, `composerHeight` being the
  // launcher's composer while it is open (0 when closed).
  double agentPanelHeight(double composerHeight = 0) const;
  // The most the cards above the list take: a longer run of them scrolls,
  // so a crowd of requests cannot push the tab off the screen.
  static constexpr double kMaxStandaloneCardsHeight = 420;

  // --- state read by the views ----------------------------------------------
  const std::optional<QString>& detail() const { return detail_; }
  const std::optional<QStringList>& listFrozen() const { return listFrozen_; }
  const QStringList& manualOrder() const { return manualOrder_; }
  const std::optional<QString>& lastVisited() const { return lastVisited_; }
  const QSet<QString>& unread() const { return unread_; }
  const QHash<QString, QDateTime>& archived() const { return archived_; }
  bool attentionOnly() const { return attentionOnly_; }
  void setAttentionOnly(bool on);
  bool autoOpened() const { return autoOpened_; }
  const std::vector<AgentPendingRequest>& requests() const { return requests_; }
  const QHash<QString, QList<AgentTranscriptToolCall>>& recentToolUses() const { return recentToolUses_; }
  const QStringList& backgroundRuns() const { return backgroundRuns_; }
  const QString& home() const { return home_; }
  AgentPalette palette;
  // Replaced from the preference "agentStatusColors".
  std::map<QString, AgentRgb> statusColorOverrides;
  AgentRgb statusColor(AgentStatus status) const { return agentStatusColor(status, palette, statusColorOverrides); }
  // The serial queue of transcript reads; tests wait on it.
  QThreadPool& titlesQueue() { return titles_; }
  QThreadPool& frontQueue() { return front_; }

 signals:
  void changed();

 private:
  void storeSession(const AgentSession& session);
  void notify();
  void scheduleSave();
  void dropStaleDoneReveal();
  void resized();
  bool agentsListOpen() const;
  bool needsSave_ = false;
  int batchDepth_ = 0;
  bool batchChanged_ = false, batchAgentsChanged_ = false, batchResized_ = false;
  void settleRequestsForEvent(const Json& payload);
  bool hasRequestOf(const QString& sessionId) const {
    for (const AgentPendingRequest& request : requests_)
      if (request.sessionId == sessionId) return true;
    return false;
  }
  void agentHungUp(const AgentPendingRequest& request);
  void openRequestSession(const AgentPendingRequest& request);
  void settleRequests(const QStringList& ids, const QString& sessionId);
  void applyCodexQuestion(const QString& sessionId, const AgentTranscriptTail& tail);
  // Whether the user looks at `session` already, asked off the main thread:
  // `then` gets the answer on the main thread (false at once when alerts
  // come even in front, none when undecided), unless the model is gone.
  using FrontAnswer = std::function<void(AgentSessionsModel&, std::optional<bool> inFront)>;
  void afterFrontProbe(const AgentSession& session, FrontAnswer then);
  // The island opens on the agents tab with `id` first (the order held)
  // and open.
  void openIslandOnSession(const QString& id);
  void revealAfterFrontProbe(const AgentSession& session, bool inFront);
  void revealDoneSession(const QString& id, const std::optional<QString>& sound, bool reveal,
                         std::optional<bool> inFront);
  void notifyAgentAttention(const AgentSession& session, bool question);
  bool hidden(const AgentSession& session) const;
  // Runs `work` on `queue` and `done` with its result on the main thread,
  // unless the model is gone by then.
  template <typename Work, typename Done>
  void offMain(QThreadPool& queue, Work work, Done done);

  QString home_;
  AgentIslandHost& host_;
  SettingsStore* store_;
  AgentHub* hub_ = nullptr;
  const RemoteHosts* remote_ = nullptr;
  AgentHooks hooks_;
  QThreadPool titles_, front_, codex_;
  QTimer saveTimer_;

  AgentSessionMap agents_;
  QHash<QString, QDateTime> archived_;
  QSet<QString> unread_;
  QHash<QString, QDateTime> unreadSince_;
  std::optional<QString> detail_, rowClick_, lastVisited_, composerFocus_, doneReveal_;
  QDateTime rowDragEnded_;
  QStringList manualOrder_;
  std::optional<QStringList> listFrozen_;
  bool attentionOnly_ = false, autoOpened_ = false;
  bool hooksInstalled_ = false, codexTrustPending_ = false;
  bool codexAuthorizing_ = false, codexTrustFailed_ = false, codexVerifying_ = false;
  QString codexOwnError_;
  QDateTime codexVerifiedAt_;
  QString hookError_;
  bool statusLineDeclined_ = false;
  // The Claude desktop app's state as last read.
  std::optional<QSet<QString>> claudeUnread_;
  QString claudeUnreadStamp_;
  QHash<QString, QString> claudeSessions_;
  bool claudeUnreadBusy_ = false;
  std::vector<AgentPendingRequest> requests_;
  QHash<QString, QList<AgentTranscriptToolCall>> recentToolUses_;
  QStringList backgroundRuns_;
  QHash<QString, QString> transcriptStamps_;
  QHash<QString, QString> codexQuestions_;
};

template <typename Work, typename Done>
void AgentSessionsModel::offMain(QThreadPool& queue, Work work, Done done) {
  offMainThen(this, queue, std::move(work), std::move(done));
}

}  // namespace zarp::native_island
