// The agents tab as its views read it: which of the tab's layouts shows, its
// cards' texts, the rows of the sessions with every line, tag, badge and
// mark already decided (a keyed list model, so an unchanged row keeps its
// delegate), the footers, and the marks' motion at a moment. The actions go
// to the agents' model; menus to the controller.
#pragma once

#include <QObject>
#include <QTimer>

#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "agents/hub/agent_sessions_model.h"
#include "agents/requests/request_cards.h"
#include "model/agent_rows_model.h"
#include "model/session_view.h"

namespace zarp::native_island {

class IslandModel;

class AgentsView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap panel READ panel NOTIFY changed)
  // The rows the panel's layout shows, in order.
  Q_PROPERTY(QObject* rows READ rowsModel CONSTANT)
  Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)
  Q_PROPERTY(QString attentionColor READ attentionColor NOTIFY changed)
  // Marks and cursors move (the preference, unless motion is reduced).
  Q_PROPERTY(bool animated READ animated NOTIFY changed)
  Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
  // The moving marks' and cursors' clock (seconds since 1970): renewed at
  // the quickest frame a row on show asks for (40 ms while one works, 100 ms
  // while carets blink), else still. One timer for every
  // row, so the moving rows change in one frame, and nothing wakes the
  // window while nothing moves (a QML timer in each row would keep the
  // animation driver ticking for as long as any of them runs).
  Q_PROPERTY(double clock READ clock NOTIFY clockTicked)
  // The compact bar's count over the cat ("count" among its extras).
  Q_PROPERTY(bool showsCount READ showsCount NOTIFY changed)
  // One card per pending request, oldest first: {id, kind, header...};
  // keyed by request id, so a card keeps its own state while it is listed.
  Q_PROPERTY(QObject* requests READ requestsModel CONSTANT)
  // The same cards, only those of sessions without a row (shown above the
  // list, in a view that makes only the cards in sight).
  Q_PROPERTY(QObject* standaloneRequests READ standaloneModel CONSTANT)
  Q_PROPERTY(int requestCount READ requestCount NOTIFY changed)
  // The open session's view (null while none is open); a new one each time
  // a session opens.
  Q_PROPERTY(QObject* session READ sessionView NOTIFY sessionViewChanged)

 public:
  AgentsView(AgentSessionsModel& agents, IslandModel& island);
  ~AgentsView() override;

  AgentSessionView* sessionView() const { return session_.get(); }
  // What the open session's view uses (tests give their own).
  AgentSessionView::Tools sessionTools;

  const QVariantMap& panel() const { return panel_; }
  AgentRowsModel* rowsModel() { return &rows_; }
  int activeCount() const { return agents_.activeSessionCount(); }
  bool animated() const;
  bool reduceMotion() const;
  double clock() const { return clock_; }
  bool clockRunning() const { return clockTimer_.isActive(); }
  bool showsCount() const;
  // Empty without an attention colour.
  QString attentionColor() const;

  // {scale, rotation, underscore} of a mark at `seconds`.
  // A status's colour ("failed" for the launcher's note), as "#rrggbb".
  Q_INVOKABLE QString statusColor(const QString& status) const;
  // The mark of an agent's quota meter (still, one point per pixel).
  Q_INVOKABLE QVariantMap markFor(const QString& source) const;
  Q_INVOKABLE QVariantMap motion(const QString& brand, const QString& status, double seconds) const;
  Q_INVOKABLE void connectAgents() { agents_.setAgentHooks(true); }
  Q_INVOKABLE void authorizeCodex() { agents_.authorizeCodexHooks(); }
  Q_INVOKABLE void takeOverStatusLine() { agents_.takeOverStatusLine(true); }
  Q_INVOKABLE void declineStatusLine() { agents_.declineStatusLine(); }
  Q_INVOKABLE void clickRow(const QString& id, int count) { agents_.handleAgentRowClick(id, count); }
  Q_INVOKABLE void archive(const QString& id) { agents_.archiveSession(id); }
  Q_INVOKABLE void jump(const QString& id) { agents_.openAgentSession(id); }
  Q_INVOKABLE void showAll() { agents_.showAll(); }
  Q_INVOKABLE void restoreArchived() { agents_.restoreArchived(); }
  Q_INVOKABLE void collapseDetail() { agents_.clearDetail(); }
  // The step strip's buttons (the agent services' answers, set by the island).
  std::function<void(const QString&)> confirmStep, dismissStep;
  Q_INVOKABLE void checkOffStep(const QString& id) {
    if (confirmStep) confirmStep(id);
  }
  Q_INVOKABLE void notYetStep(const QString& id) {
    if (dismissStep) dismissStep(id);
  }
  // The pointer over the list holds its order still.
  Q_INVOKABLE void pointerOverList(bool inside);
  // A drag of row `id`, whose top was at `start`, by `translation`: the
  // order it shows now (rows swap past their neighbours' middles).
  Q_INVOKABLE QStringList dragOrder(const QString& id, const QStringList& order, double start,
                                    double translation) const;
  Q_INVOKABLE double rowTop(const QString& id, const QStringList& order) const;
  Q_INVOKABLE void dropOrder(const QStringList& order) { agents_.setAgentManualOrder(order); }

  // --- the request cards (their view state stays in the card) ---------------
  AgentRowsModel* requestsModel() { return &requestRows_; }
  AgentRowsModel* standaloneModel() { return &standaloneRows_; }
  int requestCount() const { return static_cast<int>(requestRows_.rows().size()); }
  // The permission card's look for its mode ("view", "reason", "edit");
  // `inlineForm`: shown in the open session, without its header (whose
  // logo is the toggle elsewhere).
  Q_INVOKABLE QVariantMap permissionCard(const QString& id, const QString& mode, const QString& reason,
                                         const QString& draft, bool expanded, bool inlineForm) const;
  Q_INVOKABLE void deny(const QString& id, const QString& mode, const QString& reason);
  Q_INVOKABLE void allow(const QString& id, const QString& mode, const QString& draft);
  Q_INVOKABLE void allowAndRemember(const QString& id);
  // Closes the request unanswered and switches to the session's terminal.
  Q_INVOKABLE void handBack(const QString& id);
  Q_INVOKABLE QVariantMap questionCard(const QString& id) const;
  Q_INVOKABLE void pickOption(const QString& id, const QString& label);
  Q_INVOKABLE void nextQuestion(const QString& id);
  Q_INVOKABLE void goToQuestion(const QString& id, int index);
  Q_INVOKABLE void setOtherAnswer(const QString& id, const QString& text);
  Q_INVOKABLE void skipQuestion(const QString& id);
  Q_INVOKABLE void submitAnswers(const QString& id);
  Q_INVOKABLE void approvePlan(const QString& id);
  Q_INVOKABLE void approvePlanAutoEdit(const QString& id);
  Q_INVOKABLE void sendPlanFeedback(const QString& id, const QString& feedback);
  Q_INVOKABLE void cardResized();
  // A key on the open agents tab for the oldest request; whether it was used.
  bool handleRequestKey(int key, int modifiers, const QString& text, bool textFocused);
  // Return on the done card (not while typing); whether it was used.
  bool handleDoneKey(int key, int modifiers, bool textFocused);

 signals:
  void changed();
  // The Control-Y / Control-N and digit keys, for the card showing `id`.
  void permissionKey(const QString& id, bool allow);
  void questionKey(const QString& id, int option);
  void sessionViewChanged();
  void clockTicked();

 private:
  // Reads the agents and the island again: the panel, then the rows.
  void refresh();
  void refreshSoon();
  // Runs the clock while the open agents tab shows a moving row.
  void updateClock();
  bool refreshQueued_ = false;
  QVariantMap panelNow() const;
  QVariantMap codexTrustCard() const;
  QVariantMap doneCard(const AgentSession& session) const;
  void updateSessionView();
  QVariantMap row(const AgentSession& session) const;
  QVariantList rows(const QList<AgentSession>& sessions) const;
  QHash<QString, double> rowHeights() const;
  QVariantList requestCards() const;
  QVariantMap requestHeader(const AgentPendingRequest& request) const;
  AgentQuestionFlow& flowOf(const AgentPendingRequest& request);

  AgentSessionsModel& agents_;
  IslandModel& island_;
  QVariantMap panel_;
  AgentRowsModel rows_;
  AgentRowsModel requestRows_;
  AgentRowsModel standaloneRows_;
  QHash<QString, AgentQuestionFlow> flows_;
  std::unique_ptr<AgentSessionView> session_;
  // What the tab's other properties read when `changed` was last sent: a
  // refresh that changes only rows (which tell their own views) sends none,
  // so one hook event re-evaluates the bindings of its own row alone.
  QVariantList sent_;
  QVariantList summary() const;
  QTimer clockTimer_;
  double clock_ = 0;
};

}  // namespace zarp::native_island
