// The island's one state object: what the core pushed (snapshot,
// preferences), what the user is doing on the island (tab, selection, entry
// boxes), the focus timer display and the one action awaiting its answer.
// Main thread only. Views read it through the properties below; every change
// emits `changed` once.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/settings_store.h"
#include "panels/calendar_peek/calendar_days.h"
#include "records/palette.h"
#include "records/preferences.h"
#include "records/snapshot.h"
#include "shared/agent_cat.h"
#include "shared/language.h"
#include "shared/operations.h"
#include "shared/tab_drop.h"
#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

namespace zarp::native_island {

class IslandHost;
class AgentSessionsModel;

class IslandModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool open READ isOpen NOTIFY changed)
  Q_PROPERTY(bool pinned READ isPinned NOTIFY changed)
  Q_PROPERTY(bool hovering READ isHovering NOTIFY changed)
  Q_PROPERTY(int tab READ tab NOTIFY changed)
  Q_PROPERTY(QVariantList tabStrip READ tabStripVariant NOTIFY changed)
  Q_PROPERTY(QVariantList compactLeft READ compactLeftVariant NOTIFY changed)
  Q_PROPERTY(QVariantList compactRight READ compactRightVariant NOTIFY changed)
  Q_PROPERTY(QString compactGlyph READ compactGlyphText NOTIFY changed)
  // The compact island shows the low quota's batteries beside the cat.
  Q_PROPERTY(bool compactUsageShown READ compactUsageShown NOTIFY changed)
  Q_PROPERTY(QString compactTitle READ compactTitle NOTIFY changed)
  Q_PROPERTY(QString phase READ phaseText NOTIFY changed)
  Q_PROPERTY(QString clock READ clockText NOTIFY changed)
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(bool meetingSoon READ meetingSoon NOTIFY changed)
  Q_PROPERTY(bool hasTimer READ hasTimer NOTIFY changed)
  Q_PROPERTY(bool timerRunning READ timerRunning NOTIFY changed)
  Q_PROPERTY(QString taskTitle READ taskTitle NOTIFY changed)
  Q_PROPERTY(QString stepText READ stepText NOTIFY changed)
  Q_PROPERTY(QString message READ messageText NOTIFY changed)
  Q_PROPERTY(bool pending READ hasPending NOTIFY changed)
  Q_PROPERTY(QString quote READ quoteText NOTIFY changed)
  Q_PROPERTY(int duration READ duration NOTIFY changed)
  Q_PROPERTY(int rounds READ rounds NOTIFY changed)
  Q_PROPERTY(bool english READ english NOTIFY changed)
  Q_PROPERTY(bool light READ light NOTIFY changed)
  Q_PROPERTY(int fontPt READ fontPt NOTIFY changed)
  Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor phaseColor READ phaseColor NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)
  // The frame around the pages: the message line and the map page's sizes.
  Q_PROPERTY(bool messageHasAction READ messageHasAction NOTIFY changed)
  Q_PROPERTY(QColor messageColor READ messageColor NOTIFY changed)
  Q_PROPERTY(double mapTextSize READ mapTextSize NOTIFY changed)
  Q_PROPERTY(double mapTitleSize READ mapTitleSize NOTIFY changed)
  Q_PROPERTY(QColor mapMuted READ mapMuted NOTIFY changed)
  // The map tab: camera inputs, the bar, the banner and the step overlay.
  Q_PROPERTY(double zoom READ zoom NOTIFY changed)
  Q_PROPERTY(QPointF pan READ pan NOTIFY changed)
  Q_PROPERTY(bool entry READ entry NOTIFY changed)
  Q_PROPERTY(int step READ step NOTIFY changed)
  Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
  Q_PROPERTY(QString mapBanner READ mapBanner NOTIFY changed)
  Q_PROPERTY(QVariantMap mapBar READ mapBar NOTIFY changed)
  Q_PROPERTY(QVariantMap stepOverlay READ stepOverlay NOTIFY changed)
  // The tab number badges while Control is held alone.
  Q_PROPERTY(bool showsTabShortcuts READ showsTabShortcuts NOTIFY changed)
  // The expanded header row (header_view.cpp).
  Q_PROPERTY(QVariantMap headerFit READ headerFitVariant NOTIFY changed)
  // The expanded content's width (the preference), whatever the body's.
  Q_PROPERTY(int panelWidth READ panelWidth NOTIFY changed)
  Q_PROPERTY(QString tabHint READ tabHint NOTIFY changed)
  Q_PROPERTY(QString focusTabSymbol READ focusTabSymbol NOTIFY changed)
  Q_PROPERTY(bool soundOn READ soundOn NOTIFY changed)
  Q_PROPERTY(bool catChatOpen READ catChatOpen NOTIFY changed)
  Q_PROPERTY(QString compactTrailing READ compactTrailing NOTIFY changed)
  // The compact bar's keep-awake cup (the layout's "awake" extra).
  Q_PROPERTY(bool keepAwakeBadge READ keepAwakeBadgeShown NOTIFY changed)
  // The closed island's event reminder ({} while none is shown).
  Q_PROPERTY(QVariantMap eventPeek READ eventPeekVariant NOTIFY changed)

 public:
  // The store may be null (nothing is read or written).
  IslandModel(ZarpHostCallback callback, std::unique_ptr<SettingsStore> store, QObject* parent = nullptr);
  ~IslandModel() override;

  void setHost(IslandHost* host) { host_ = host; }
  // The agents' model that the preferences' "agentHooks" switch and the
  // integration state go to (none: the agents are off).
  void setAgentsModel(AgentSessionsModel* agents) { agents_ = agents; }
  AgentSessionsModel* agentsModel() const { return agents_; }
  SettingsStore* settingsStore() const { return store_.get(); }
  std::function<void()> sizeChanged;
  // The agents' recorded seconds on a task (the agent services'; none: 0).
  std::function<double(const QString& taskId)> agentSecondsForTask;
  // Whether the usage meters have a quota to show, and the closing of the
  // quota in detail (the agent services'; none: no meters).
  std::function<bool()> hasMeterQuotas;
  // The width of the low quota's batteries on the compact island (0: none
  // is low).
  std::function<double()> lowQuotaWidth;
  std::function<void()> clearQuotaDetail;
  // The header's usage meters are slid out (with "agentUsageMeters" "cat",
  // a click on the agents tab toggles them).
  bool metersShown() const { return metersShown_; }
  bool compactUsageShown() const;
  // The clock: now in milliseconds since 1970, and the local minute of day.
  std::function<std::int64_t()> nowMs;
  std::function<int()> minuteOfDay;
  // Replies waiting for the acknowledgement of an action sent beside the
  // island's own (the git board's commit message), by request id. An
  // acknowledgement whose "requestId" is here goes to its reply alone.
  std::map<std::string, std::function<void(const Json&)>> backgroundAcks;

  // How long an action waits for its answer.
  int actionTimeoutMs = 8000;
  int chatTimeoutMs = 45000;

  // --- entry points ------------------------------------------------------
  void applySnapshotText(std::string_view text);
  void applyAcknowledgement(std::string_view text);
  // A preferences request from the main window; nullopt when it fails.
  std::optional<std::string> preferencesRequest(std::string_view text);

  // --- actions -----------------------------------------------------------
  void sendAction(const std::string& action, const IslandTask* task = nullptr,
                  std::optional<std::string> text = std::nullopt, std::optional<std::int64_t> minutes = std::nullopt,
                  std::optional<std::string> mode = std::nullopt, std::optional<std::string> entity = std::nullopt);
  void sendPreferencesChanged();
  // The preferences as the core reads them: with "available" and the agent
  // integration's state.
  Json preferencesWithIntegration() const;
  // The controller's own texts to the core (dock, settings).
  void sendRaw(const std::string& json) const;

  // --- timer, tasks, companion ---------------------------------------------
  void tick();
  void rescheduleTick();
  void timerCompleted(const IslandTimer& timer);
  void startFocus();
  void startRound(const IslandTask* task, bool breakRound);
  void pickNextTask();
  void selectTask(const std::string& id, bool entering);
  void resetMap();
  std::vector<IslandTask> searchTasks() const;
  void addTaskFromQuery();
  void refreshQuote();
  void setQuote(const std::string& line);
  void sendCatChat();

  // --- opening and tabs ----------------------------------------------------
  void selectTab(int tab);
  void setTab(int tab);  // with its change hook
  void tabClicked(int tab);
  void tabShortcutUsed();
  void openIsland(bool pinned);
  void expandIsland(bool pinned);
  void collapseIsland();
  // The page's measured height (paddings and message line included).
  Q_INVOKABLE void reportContentHeight(double height);
  void setHovering(bool hovering);
  void setCompactHoverTab(std::optional<int> tab);

  // --- view controls (QML) -------------------------------------------------
  Q_INVOKABLE void clickTab(int tab) { tabClicked(tab); }
  Q_INVOKABLE void startFromView();
  Q_INVOKABLE void pauseFromView();
  Q_INVOKABLE void resumeFromView();
  Q_INVOKABLE void finishFromView();
  Q_INVOKABLE QString tabLabel(int tab) const;
  Q_INVOKABLE QString tabName(int tab) const;
  // The frame of a tab's page: {kind, inset, top, bottom, scrolls}.
  Q_INVOKABLE QVariantMap pageFrame(int tab) const;
  // A click on the message line runs its action, when it offers one.
  Q_INVOKABLE void runMessageAction();
  // --- the map (map_view.cpp) ---------------------------------------------
  Q_INVOKABLE void mapTap(const QString& id);
  Q_INVOKABLE void mapDoubleTap(const QString& id);
  Q_INVOKABLE void mapPickAgain();
  Q_INVOKABLE void mapShowAnother();
  Q_INVOKABLE void mapMainAction();
  Q_INVOKABLE void mapFreeFocus();
  Q_INVOKABLE void mapUndoComplete();
  Q_INVOKABLE void stepClicked(int index);
  Q_INVOKABLE void stepDoubleClicked(int index);
  Q_INVOKABLE void stepBack();
  Q_INVOKABLE void zoomMapIn();
  Q_INVOKABLE void zoomMapOut();
  Q_INVOKABLE void locateCurrentTask();
  // A drag moves the pan without limits; the wheel clamps it.
  Q_INVOKABLE void setMapPan(QPointF pan);
  // A wheel over the map: zooms with the zoom modifier, else pans.
  Q_INVOKABLE void mapScroll(double dx, double dy, bool zoomModifier);
  Q_INVOKABLE void mapMagnify(double magnification);
  // An arrow on the map tab: walks the places, or the steps of the entered task.
  void mapArrow(int dx, int dy);
  bool showsTabShortcuts() const { return showsTabShortcuts_; }
  // --- the header row (header_view.cpp) -----------------------------------
  // The gap over the camera housing, a setting of the compact bar.
  void setNotchWidth(double width) { notchWidth_ = width; }
  // Whether the hot key of the preferences could not be grabbed (another
  // program holds it); the preferences answer tells the settings page.
  void setHotKeyTaken(bool taken) { hotKeyTaken_ = taken; }
  bool hotKeyTaken() const { return hotKeyTaken_; }
  double notchWidth() const { return notchWidth_; }
  // What the header's fit and the right-tab slots are computed from.
  struct HeaderFitInput headerFitInput() const;
  struct HeaderFit headerFit() const;
  QVariantMap headerFitVariant() const;
  // Compact and expanded places of the right-wing tabs: {tab: [cx, cy, ex, ey]}.
  Q_INVOKABLE QVariantMap rightTabSlots() const;
  // The badge number of a tab while Control is held (0: none).
  Q_INVOKABLE int shortcutBadge(int tab) const;
  Q_INVOKABLE QString tabTipText(int tab) const;
  Q_INVOKABLE void toggleSound();
  Q_INVOKABLE void toggleCatChat();
  QString tabHint() const;
  QString focusTabSymbol() const;
  bool soundOn() const { return pref_.flag("sound"); }
  int panelWidth() const { return static_cast<int>(pref_.integer("width")); }
  // What the right wing shows without right tabs: minutes, "meeting", "".
  QString compactTrailing() const;
  void setShowsTabShortcuts(bool shows);
  std::int64_t mapDirectInputRevision() const { return mapDirectInputRevision_; }
  const std::set<std::string>& rejected() const { return rejected_; }
  const std::optional<std::string>& completedTask() const { return completedTask_; }
  // A named pixel glyph's rows ("#" filled, "." empty); empty when unknown.
  Q_INVOKABLE QStringList glyphRows(const QString& name) const;
  // The hourglass's rows for the share of the round still to run (negative:
  // unknown, the outline alone), with or without the falling grain.
  Q_INVOKABLE QStringList hourglassRows(double level, bool grain) const;
  // The share of the focus round still to run, or -1 without one.
  Q_INVOKABLE double focusLevel() const;
  // The agents' cat at `seconds`: its rows, the rows in the ready colour,
  // offsets, colour and label ({rows, readyRows, dx, dy, color, label, mood}).
  Q_INVOKABLE QVariantMap agentCat(double seconds) const;
  // The agent sessions the cat watches; the agents hub fills them (until it
  // does, the cat stays calm).
  void setAgentSessions(std::vector<CatSession> sessions);
  const std::vector<CatSession>& agentSessions() const { return agentSessions_; }

  // --- the event peek (event_peek.cpp) -----------------------------------
  // Shows a due reminder (each phase once a day) and schedules the next check.
  void refreshEventPeek();
  // Shows it for six seconds, replacing a shown one.
  void showEventPeek(const IslandEventPeek& peek);
  void clearEventPeek();
  const std::optional<IslandEventPeek>& eventPeek() const { return eventPeek_; }
  const std::set<std::string>& eventPeeksShown() const { return eventPeeksShown_; }
  // The pending check's delay in milliseconds, or -1 without one.
  int eventPeekCheckMs() const { return eventPeekWork_.isActive() ? eventPeekWork_.interval() : -1; }
  QVariantMap eventPeekVariant() const;

  // --- derived -------------------------------------------------------------
  std::vector<int> visibleTabs() const { return visible_tabs(pref_); }
  bool isTabVisible(int tab) const;
  std::vector<int> tabStripTabs() const;
  std::vector<int> shortcutTabOrder() const;
  std::string tabShortcutHint(int tab) const;
  IslandLayout layout() const { return layout_from_preferences(pref_); }
  std::optional<IslandCompactTabs> compactTabs() const;
  std::string compactGlyph() const;
  double compactSideWidth() const;
  // Keep-awake holds for an application, a manual session or focus (the
  // keep-awake cycle says so); the bar shows its cup when its layout asks.
  void setKeepAwakeBadge(bool active);
  bool keepAwakeBadgeShown() const;
  const IslandTask* selectedTask() const;
  const IslandTask* activeTask() const;
  bool popUpsPaused() const;
  bool reduceMotion() const { return pref_.flag("reduceMotion"); }
  // The preference or the desktop's own switch.
  bool reduceMotionEnabled() const;

  // --- state read by the controller and tests --------------------------------
  const IslandSnapshot& snapshot() const { return snapshot_; }
  const IslandPreferences& pref() const { return pref_; }
  void setPref(IslandPreferences pref);
  // Where the views drew each tab icon and the notch gap (plain state, no
  // change signal), and the end of a Control-drag of an icon.
  Q_INVOKABLE void reportIconFrame(const QString& key, const QRectF& frame);
  const IconFrames& iconFrames() const { return iconFrames_; }
  // True when the drop changed the compact layout.
  Q_INVOKABLE bool dropTab(int tab, bool compact, double x, double y);
  const IslandColors& colors() const { return colors_; }
  bool isOpen() const { return open_; }
  bool isPinned() const { return pinned_; }
  bool isHovering() const { return hovering_; }
  int tab() const { return tab_; }
  const std::optional<std::string>& selected() const { return selected_; }
  int step() const { return step_; }
  void setStep(int step);
  bool entry() const { return entry_; }
  const std::string& phase() const { return phase_; }
  const std::string& clock() const { return clock_; }
  double progress() const { return progress_; }
  double remainingMs() const { return remainingMs_; }
  bool meetingSoon() const { return meetingSoon_; }
  int duration() const { return duration_; }
  const std::string& message() const { return message_; }
  void setMessage(const std::string& text);
  // A message that tells of a failure, shown in the failure colour.
  void setFailure(const std::string& text);
  // Makes the current message a button running the action (until the next
  // message replaces it).
  void setMessageAction(std::function<void()> action);
  const std::optional<std::string>& filter() const { return filter_; }
  // The journal's notes, narrowed to those that link to the filter task.
  std::vector<const IslandNote*> journalEntries() const;
  const std::optional<std::string>& pending() const { return pending_; }
  const std::optional<std::string>& lastEntity() const { return lastEntity_; }
  // The capture or journal entry the capture row may undo: set only by those
  // two acknowledgements, so a scheduled block or a swapped task is never
  // offered as an undoable capture.
  const std::optional<std::string>& captureEntity() const { return captureEntity_; }
  const std::optional<std::string>& scheduleEntity() const { return scheduleEntity_; }
  const std::string& quote() const { return quote_; }
  const std::optional<std::string>& notifiedTimer() const { return notifiedTimer_; }
  bool english() const { return english_; }
  double contentHeight() const { return contentHeight_; }
  // The content changed: the height falls back to its estimate until it is
  // measured again; the shown page measures itself again at once, since its
  // height may well not change (and would then never be reported).
  void forgetContentHeight() {
    contentHeight_ = 0;
    emit contentHeightForgotten();
  }
  std::optional<int> contentHeightTab() const { return contentHeightTab_; }
  std::optional<int> compactHoverTab() const { return compactHoverTab_; }
  std::optional<int> tabTip() const { return tabTip_; }
  const IslandTabTipState& tabTipState() const { return tabTipState_; }
  bool tickRunning() const { return tickTimer_.isActive(); }
  int tickInterval() const { return tickTimer_.interval(); }
  std::string& capture() { return capture_; }
  std::string& journal() { return journal_; }
  std::vector<QByteArray>& journalImages() { return journalImages_; }
  const std::vector<QByteArray>& journalImages() const { return journalImages_; }
  std::string& emptyText() { return emptyText_; }
  std::string& taskQuery() { return taskQuery_; }
  std::string& catDraft() { return catDraft_; }
  bool catChatOpen() const { return catChatOpen_; }
  void setCatChatOpen(bool open);
  // The cat tab's line as typed so far, the persona popover, the action in
  // flight and the conversation.
  int quoteCount() const { return quoteCount_; }
  void finishQuote();
  bool catPersonaPickerOpen() const { return catPersonaPickerOpen_; }
  void setCatPersonaPickerOpen(bool open);
  const std::string& pendingAction() const { return pendingAction_; }
  const std::vector<std::pair<std::string, std::string>>& catTurns() const { return catTurns_; }
  bool help() const { return help_; }
  bool swapOpen() const { return swap_; }
  bool ready() const { return ready_; }
  bool captureTask() const { return captureTask_; }
  // The focus tab's own switches; each redraws and re-measures the island.
  void setHelp(bool help);
  void setSwap(bool swap);
  void setReady(bool ready);
  void setCaptureTask(bool toTask);
  void setDuration(int minutes);
  // "End focus": the last result is put aside and the tab returns to idle.
  void dismissResult();
  // The duration picker's minutes field.
  bool customDuration() const { return customDuration_; }
  std::string& customMinutes() { return customMinutes_; }
  void setCustomDuration(bool open);
  void closeSubStates();
  void leaveEntry();
  void setPopUpsPausedUntil(std::optional<QDateTime> until);
  const std::optional<QDateTime>& popUpsPausedUntil() const { return popUpsPausedUntil_; }
  bool agentPopupUntouched() const { return agentPopupUntouched_; }
  // Inserts the image at the editor's caret (its marker in the text, its
  // bytes among the entry's images in marker order).
  void insertJournalImage(QByteArray png);

  // --- the unsaved journal entry -------------------------------------------
  QString journalText() const { return QString::fromStdString(journal_); }
  // Moves the recorded references along with the edit and resets the picker.
  void setJournalText(const QString& text);
  const std::vector<JournalLink>& journalLinks() const { return journalLinks_; }
  int referenceIndex() const { return referenceIndex_; }
  void setReferenceIndex(int index);
  void insertTaskReference(const IslandTask& task);
  // The editor's caret (UTF-16 offset), when an editor is shown.
  std::function<int()> journalCaret;
  // Where the editor puts its caret after a programmatic insertion, once.
  std::optional<int> takeJournalCaretAfterInsert() { return std::exchange(journalCaretAfterInsert_, std::nullopt); }
  void setFilter(std::optional<std::string> taskId);
  void setEnglish(bool english);

  // --- QML getters -----------------------------------------------------------
  QVariantList tabStripVariant() const;
  QVariantList compactLeftVariant() const;
  QVariantList compactRightVariant() const;
  QString compactGlyphText() const { return QString::fromStdString(compactGlyph()); }
  QString compactTitle() const;
  QString phaseText() const { return QString::fromStdString(phase_); }
  QString clockText() const { return QString::fromStdString(clock_); }
  bool hasTimer() const { return snapshot_.timer.has_value(); }
  bool timerRunning() const { return snapshot_.timer && snapshot_.timer->status == "running"; }
  QString taskTitle() const;
  QString stepText() const;
  QString messageText() const { return QString::fromStdString(message_); }
  bool hasPending() const { return pending_.has_value(); }
  QString quoteText() const { return QString::fromStdString(quote_); }
  int rounds() const { return static_cast<int>(snapshot_.rounds); }
  bool light() const { return pref_.flag("light"); }
  int fontPt() const { return static_cast<int>(pref_.integer("fontPt")); }
  QColor foreground() const;
  QColor surface() const;
  QColor phaseColor() const;
  QColor accent() const;
  // A task's colour: red when overdue, else one of four by its id's hash.
  QColor taskAccent(const IslandTask& task) const;
  QColor orange() const;
  bool messageHasAction() const { return static_cast<bool>(messageAction_); }
  QColor messageColor() const;
  // The palette's red, in which failures show.
  QColor failureColor() const;
  double mapTextSize() const;
  double mapTitleSize() const;
  QColor mapMuted() const;
  double zoom() const { return zoom_; }
  QPointF pan() const { return pan_; }
  QString selectedId() const { return selected_ ? QString::fromStdString(*selected_) : QString(); }
  QString mapBanner() const;
  QVariantMap mapBar() const;
  QVariantMap stepOverlay() const;

 signals:
  void changed();
  void contentHeightForgotten();

 private:
  void notify();
  void loadStoredPreferences();
  void prefDidChange(const IslandPreferences& old);
  void tabDidChange(int old);
  void storeTabTipState();
  std::string localized(const struct Localized& pair) const;
  std::int64_t now() const;
  void onActionTimeout(const std::string& requestId, const std::string& action);

  ZarpHostCallback callback_;
  std::unique_ptr<SettingsStore> store_;
  IslandHost* host_ = nullptr;
  AgentSessionsModel* agents_ = nullptr;
  IconFrames iconFrames_;

  IslandSnapshot snapshot_;
  IslandPreferences pref_;
  IslandColors colors_;
  bool english_ = true;
  bool desktopPatching_ = false;

  int tab_ = 0;
  bool open_ = false, pinned_ = false, hovering_ = false;
  std::optional<int> compactHoverTab_;
  double contentHeight_ = 0;
  std::optional<int> contentHeightTab_;
  bool showsTabShortcuts_ = false;
  std::optional<int> tabTip_;
  IslandTabTipState tabTipState_;
  QTimer tabTipHide_;
  bool metersShown_ = false;

  std::optional<std::string> selected_;
  bool entry_ = false;
  int step_ = 0;
  std::optional<std::string> filter_;
  std::set<std::string> rejected_;
  double zoom_ = 1.0;
  QPointF pan_;
  std::int64_t mapDirectInputRevision_ = 0;
  double notchWidth_ = 0;
  bool hotKeyTaken_ = false;
  std::string taskQuery_, capture_, emptyText_, journal_, catDraft_;
  bool captureTask_ = true;
  std::vector<JournalLink> journalLinks_;
  std::vector<QByteArray> journalImages_;
  int referenceIndex_ = 0;
  std::vector<CatSession> agentSessions_;
  std::optional<int> journalCaretAfterInsert_;

  std::string phase_ = "pick", clock_ = "25:00";
  double remainingMs_ = 0, progress_ = 0;
  bool meetingSoon_ = false;
  int duration_ = 25;
  bool ready_ = false, help_ = false, swap_ = false;
  std::optional<std::string> dismissedResult_, notifiedTimer_;
  // Set when a switch of task is acknowledged: the last result then. The
  // round the switch ended reaches the island in a later snapshot; its
  // result is put aside as it arrives, so the readied task shows.
  std::optional<std::optional<std::string>> switchedFromResult_;
  std::optional<IslandTimer> deferredCompletion_;
  QTimer tickTimer_, typingTimer_;

  std::string quote_, lastQuote_;
  int quoteCount_ = 0;
  std::vector<std::pair<std::string, std::string>> catTurns_;
  bool catChatOpen_ = false, catPersonaPickerOpen_ = false;
  bool keepAwakeBadge_ = false;
  std::optional<IslandEventPeek> eventPeek_;
  std::set<std::string> eventPeeksShown_;
  QTimer eventPeekWork_, eventPeekClear_;

  std::string message_;
  bool messageFailure_ = false;
  std::function<void()> messageAction_;
  std::optional<std::string> pending_;
  std::string pendingAction_;
  std::optional<std::string> pendingMode_, submittedTask_, submittedText_;
  std::optional<std::int64_t> submittedMinutes_;
  std::optional<std::string> lastEntity_, completedTask_, scheduleEntity_, captureEntity_;
  bool customDuration_ = false;
  std::string customMinutes_;
  std::optional<QDateTime> popUpsPausedUntil_;
  bool agentPopupUntouched_ = false;
};

}  // namespace zarp::native_island
