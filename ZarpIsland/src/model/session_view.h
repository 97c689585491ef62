// One session opened under its row on the agents tab, as its view reads it:
// the summary line, the running subagents, the transcript as rows (tool
// runs folded into groups), the placeholder, the message just sent, the
// thinking line, the "New messages" pill, the Codex question and the
// composer's state. It reads the transcript off the main thread when the
// session's `updated` changes and when the process-wide 0.8-second ticker
// finds the file's stamp changed; it finds the session's input route once,
// sends and stops through it off the main thread, and keeps each session's
// unsent draft (and the last transcript read) for the process's life.
// Main thread only. A new instance starts every state afresh.
#pragma once

#include <QClipboard>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "agents/session/session_view_rules.h"
#include "model/agent_rows_model.h"

namespace zarp::native_island {

class AgentSessionsModel;
class IslandModel;

class AgentSessionView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString sessionId READ sessionId CONSTANT)
  // {summary, subagents, placeholder, placeholderKind, pending, thinking,
  //  unseen, codexQuestion, composer{...}, sendNote}
  Q_PROPERTY(QVariantMap state READ state NOTIFY changed)
  // The transcript's rows, keyed, so an unchanged row keeps its delegate.
  Q_PROPERTY(QObject* rows READ rowsModel CONSTANT)
  Q_PROPERTY(QString draft READ draft NOTIFY draftReset)
  Q_PROPERTY(QStringList images READ imagePaths NOTIFY changed)

 public:
  struct Tools {
    InputRouteTools routes;
    // Runs blocking work (reads, routes, sends); results come back on the
    // main thread.
    QThreadPool* pool = QThreadPool::globalInstance();
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    bool english = true;
    // Where pasted pictures go (empty: the private runtime folder's).
    QString pasteFolder;
  };

  AgentSessionView(AgentSessionsModel& agents, AgentSession session, Tools tools, QObject* parent = nullptr);
  ~AgentSessionView() override;

  const QString& sessionId() const { return session_.id; }
  const AgentSession& session() const { return session_; }
  // The session as the panel last drew it: a new `updated` reads again.
  void setSession(const AgentSession& session);

  QVariantMap state() const;
  AgentRowsModel* rowsModel() { return &rows_; }
  const QString& draft() const { return draft_; }
  const QList<QUrl>& images() const { return images_; }
  QStringList imagePaths() const;
  const QList<AgentTranscriptItem>& items() const { return items_; }
  bool loaded() const { return loaded_; }
  const std::optional<AgentPendingMessage>& pending() const { return pending_; }
  const std::optional<AgentInputRoute>& route() const { return route_; }
  bool unseen() const { return unseen_; }
  const AgentScrollState& scroll() const { return scroll_; }
  const QString& sendNote() const { return sendNote_; }
  bool sending() const { return sending_; }
  bool interrupting() const { return interrupting_; }
  std::optional<AgentThinkingLine> thinking() const { return thinkingLine(session_, pending_.has_value()); }

  // One tick of the shared ticker (the stamp check, the pending message).
  void tick();

  Q_INVOKABLE void setDraft(const QString& text);
  Q_INVOKABLE void removeImage(const QString& path);
  void addImages(const QList<QUrl>& urls);
  Q_INVOKABLE void sendDraft();
  Q_INVOKABLE void stopAgent();
  // Control-V in the composer: image files or a picture on the clipboard
  // are attached (true); otherwise the text paste goes on (false).
  Q_INVOKABLE bool pasteImages();
  bool pasteFrom(const QMimeData* data);
  Q_INVOKABLE void toggleGroup(int id);
  // The list's report: its content height and the distance from its lower
  // edge to the content's end.
  Q_INVOKABLE void scrolled(double contentHeight, double distanceToEnd);
  Q_INVOKABLE void jumpToBottom(bool animated);
  Q_INVOKABLE QString elapsedText(double sinceMs) const;
  Q_INVOKABLE void answerCodexQuestion();
  // The session's terminal brought to the front (the island collapses).
  Q_INVOKABLE void goToTerminal();
  // A suggested next action: chosen in the Claude desktop app (true: the
  // outcome comes back as actionChosen), or the session's terminal brought
  // forward (false: nothing is in progress, the card stays as it was).
  Q_INVOKABLE bool chooseAction(const QString& label);

  // The process-wide stores (tests).
  static qsizetype transcriptCacheSize();
  static std::optional<AgentDraft> storedDraft(const QString& id);
  static void resetStores();

 signals:
  void changed();
  // The draft was set from here (restored, or cleared by a send).
  void draftReset();
  // Scroll the list: to its end, or to the row with this index at the top.
  void scrollToBottom(bool animated);
  void scrollToRow(int index);
  // The composer's line count changed (the panel measures again).
  void heightChanged();
  // A focus request for the composer was taken.
  void focusComposer();
  void actionChosen(const QString& label, const QString& note);

 private:
  void reloadTranscript();
  void applyRead(QList<AgentTranscriptItem> items, std::optional<AgentTokenUsage> tokens);
  void follow(bool itemsChanged);
  void settlePending();
  void stashDraft();
  void rebuildRows();
  void publish();

  AgentSessionsModel& agents_;
  AgentSession session_;
  Tools tools_;
  QList<AgentTranscriptItem> items_;
  bool loaded_ = false;
  std::optional<AgentTokenUsage> tokens_;
  QString draft_;
  QList<QUrl> images_;
  std::optional<AgentInputRoute> route_;
  bool sending_ = false, interrupting_ = false;
  QString sendNote_;
  std::optional<AgentPendingMessage> pending_;
  QSet<int> openGroups_;
  AgentScrollState scroll_;
  bool unseen_ = false, placed_ = false;
  bool thinkingShown_ = false;
  QString stamp_;
  AgentRowsModel rows_;
  // Ids of the rows in their list order (for scrollToRow).
  QStringList rowIds_;
};

}  // namespace zarp::native_island
