// The island on screen: one frameless, always-on-top Qt Quick window at the
// top centre of the screen that holds the pointer. It takes the pointer only
// over the island's body (the window's shape is the body), opens under a
// resting pointer and collapses when it leaves, toggles with a global hot
// key and shows a context menu. The controller owns the model and is the
// only writer of the shell state that the views animate.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "agents/hub/agent_hub.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents/remote/remote_hosts.h"
#include "agents/services/agent_services.h"
#include "agents/services/sound_file_cache.h"
#include "git/git_board_view.h"
#include "model/calendar_tab.h"
#include "model/cat_tab.h"
#include "model/coffee_tab.h"
#include "model/focus_tab.h"
#include "model/git_host.h"
#include "model/island_host.h"
#include "model/island_model.h"
#include "model/journal_tab.h"
#include "model/keep_awake_button_view.h"
#include "model/launcher_view.h"
#include "model/menu_bar_tab.h"
#include "model/quota_view.h"
#include "panels/keep_awake/keep_awake_service.h"
#include "platform_power/logind_power.h"
#include "shared/modifier_hold.h"
#include "shared/spring_animation.h"
#include "sound/island_cues.h"

class QMenu;
class QQuickView;
class QScreen;

namespace zarp::native_island {

class X11HotKey;
class StateProbe;
class IslandAgentsHost;
class AgentsView;
class AgentStateReporter;

class IslandController : public QObject, public IslandHost {
  Q_OBJECT
  Q_PROPERTY(double bodyWidth READ bodyWidth NOTIFY shellChanged)
  Q_PROPERTY(double bodyHeight READ bodyHeight NOTIFY shellChanged)
  Q_PROPERTY(bool expanded READ expanded NOTIFY shellChanged)
  Q_PROPERTY(bool contentShown READ contentShown NOTIFY shellChanged)
  Q_PROPERTY(bool compactShown READ compactShown NOTIFY shellChanged)
  Q_PROPERTY(bool animate READ animate NOTIFY shellChanged)
  Q_PROPERTY(double notchWidth READ notchWidth NOTIFY shellChanged)
  Q_PROPERTY(double sideWidth READ sideWidth NOTIFY shellChanged)
  // The body as drawn while the shell moves on its spring (opening or
  // closing): size and expansion (0 compact, 1 expanded).
  Q_PROPERTY(double shownWidth READ shownWidth NOTIFY motionChanged)
  Q_PROPERTY(double shownHeight READ shownHeight NOTIFY motionChanged)
  Q_PROPERTY(double shownExpansion READ shownExpansion NOTIFY motionChanged)
  // The compact body's scale under the pointer as drawn, moving on the
  // shell's springs toward the hover scale (1 open or with reduced motion).
  Q_PROPERTY(double hoverScale READ hoverScale NOTIFY hoverMotionChanged)
  // The content is leaving: the body shrinks toward the compact bar.
  Q_PROPERTY(bool closing READ closing NOTIFY shellChanged)
  // The preference or the desktop asks for no motion.
  Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY shellChanged)
  // The desktop's fixed-width font, for clocks and digits.
  Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT)

 public:
  explicit IslandController(ZarpHostCallback callback);
  ~IslandController() override;  // the teardown

  IslandModel& model() { return *model_; }
  QQuickView* window() const { return view_; }
  // What the keep-awake and cat tabs show (the state probe reads them).
  const CoffeeTab& coffeeTab() const { return *coffeeTab_; }
  const CatTab& catTab() const { return *catTab_; }

  // Layout.
  void applyLayout();
  QRect bodyTarget() const { return bodyTarget_; }

  // Pointer (from the views).
  Q_INVOKABLE void pointerEntered();
  Q_INVOKABLE void pointerExited();
  Q_INVOKABLE void pointerMoved(double x);
  Q_INVOKABLE void bodyClicked();
  Q_INVOKABLE void bodyRightClicked();
  // Where travelling pieces sit between the two forms (p: expansion, h:
  // hover scale).
  Q_INVOKABLE QPointF riderOffset(QPointF compact, QPointF expanded, double p, double h) const;
  // The riding cat: {compact, expanded (points), shown} for the panel and
  // notch widths, the compact wing width and what the two forms show.
  Q_INVOKABLE QVariantMap ridingCat(double panelWidth, double notchWidth, double sideWidth, bool expanded,
                                    bool headerHasAgentsTab, bool compactGlyphIsCat) const;
  Q_INVOKABLE double headerSlideOffset(double compactX, double expandedX, double p, double h) const;
  // The body's shadow ({opacity, radius, y, and the effect's blur kernel})
  // and the expanded content's reveal look ({opacity, scale, blur}), bound
  // by the views.
  Q_INVOKABLE QVariantMap shadowLook(bool expanded, bool hovering, bool light) const;
  Q_INVOKABLE QVariantMap revealLook(bool contentShown, bool closing, bool reduceMotion) const;
  // The shared button look and the clock's two parts, for the views.
  Q_INVOKABLE QVariantMap buttonLook(bool primary, bool pressed, bool light, int fontPt, bool reduceMotion) const;
  Q_INVOKABLE QStringList clockParts(const QString& clock) const;
  Q_INVOKABLE QPointF tabSlideOffset(QPointF compact, QPointF expanded, bool inCompactRow, double p, double h) const;
  // Keys on the open island; true when taken.
  Q_INVOKABLE bool handleKey(int key, int modifiers, const QString& text);
  // Releases matter only to the held-Control badges.
  Q_INVOKABLE void keyReleased(int key, int modifiers);
  // The open map tab takes the keyboard, so its arrows reach the island.
  void focusMapIfNeeded();
  Q_INVOKABLE void takeScreenshot();
  // A text field of the island took focus: the window takes the keyboard.
  Q_INVOKABLE void takeKeyboard() { focusIslandWindow(); }
  Q_INVOKABLE void openSettings();
  // The git tab: folders to add (the island stays open while the dialog
  // shows), the recovery copies in the file manager, a chip's menu.
  Q_INVOKABLE void addGitRepositories();
  Q_INVOKABLE void showGitRecoveryCopies();
  Q_INVOKABLE void showGitChipMenu(const QString& path);
  // The menus of a stash row, a history entry and an outline row (by their
  // places), of the settings button and of the commit button's arrow.
  Q_INVOKABLE void showGitStashMenu(int index);
  Q_INVOKABLE void showGitCommitMenu(int index);
  Q_INVOKABLE void showGitOutlineMenu(int index);
  Q_INVOKABLE void showGitSettingsMenu();
  // The keep-awake tab's "Until…" menu: today's half-hour marks.
  Q_INVOKABLE void showCoffeeUntilMenu();
  // The header's keep-awake menu; nothing when another menu of the island
  // closed less than 0.35 s ago (the click that closed it).
  Q_INVOKABLE void showKeepAwakeMenu();
  Q_INVOKABLE void showGitCommitButtonMenu();
  // The agents tab's menus: a row's, and the hide rules'.
  Q_INVOKABLE void showAgentRowMenu(const QString& id);
  Q_INVOKABLE void showAgentHideRulesMenu();
  // The launcher's folder and target menus.
  Q_INVOKABLE void showLaunchFolderMenu();
  Q_INVOKABLE void showLaunchTargetMenu();
  Q_INVOKABLE void showLauncherMenu();
  // The manual clean-up of stale sessions, behind its confirmation alert.
  Q_INVOKABLE void cleanUpAgentSessions();
  // The clean-up's confirmation; the index of the button chosen (-1 none).
  int runCleanUpAlert(const AgentSessionsModel::CleanUpAlert& alert);
  // Opens the island on a session (from the core, a notification's click).
  void openAgent(const QString& id);
  AgentSessionsModel* agents() const { return agents_.get(); }
  AgentHub* agentHub() const { return hub_.get(); }
  AgentServices* agentServices() const { return agentServices_.get(); }
  QuotaView* quotaView() const { return quotaView_.get(); }
  AgentLauncher* launcher() const { return launcher_.get(); }
  bool pointerInsideBody() const { return pointerOverBody(); }
  void agentsDidChange();
  // An outline row's working-tree file with the user's handler.
  Q_INVOKABLE void openGitFile(int index);
  // A history entry's patch in a preview (by its place in the history).
  Q_INVOKABLE void openGitCommit(int index);
  // A stash's patch in a preview (by its place in the stash list).
  Q_INVOKABLE void openGitStash(int index);
  // A change's diff (by its id) in a preview window of its own.
  Q_INVOKABLE void openGitPreview(const QString& changeId, bool headFile);

  // Measured by the state probe of the end-to-end tests, when there is one.
  void snapshotApplied();
  // The desktop notice that the hot key could not be grabbed at start.
  void postHotKeyNotice();
  void toggleFromHotKey();
  void registerHotKey();
  void pausePopUps(int minutes);
  void hideIsland();

  // IslandHost.
  void cancelHoverWork() override;
  void collapsePanel() override;
  void focusIslandWindow() override;
  void applyPreferencesToServices() override;
  void runAgentServicesCommand(const std::string& command) override;
  bool screenAsleepOrLocked() const override { return false; }
  void playTone(bool force, double hertz) override;
  // A cue of the agents (sounds on and a volume above 0), in the vibe voicing when that is the tone.
  void playCue(IslandCue cue);
  // The user's sound file for the agent event, else the cue (empty: none
  // named; "failed" and "danger" then play their own).
  void playAgentSound(const QString& event, const QString& cue);
  // "~/.zarp-island/sounds", beside the hook socket.
  QString soundFolder() const;
  void openSoundFolder();
  void importSoundPack();
  void greetOnStartup(bool onlyOnce) override;
  void ringBell() override;

  // Shell state.
  double bodyWidth() const { return bodySize_.width(); }
  double bodyHeight() const { return bodySize_.height(); }
  bool expanded() const { return expanded_; }
  bool contentShown() const { return contentShown_; }
  bool compactShown() const { return compactShown_; }
  bool animate() const { return animate_; }
  double notchWidth() const { return notchWidth_; }
  double sideWidth() const;
  bool contextMenuOpen() const { return contextMenuOpen_; }
  double shownWidth() const { return shown_.width(); }
  double shownHeight() const { return shown_.height(); }
  double shownExpansion() const { return shownExpansion_; }
  double hoverScale() const { return hoverScale_; }
  bool reduceMotion() const;
  bool closing() const { return !expanded_ && settleWork_.isActive(); }
  QString fixedFontFamily() const;

 signals:
  void motionChanged();
  void hoverMotionChanged();
  void shellChanged();

 private:
  QScreen* islandScreen();
  void placePanel(QScreen* screen, bool exact, int bodyHeight);
  void updateShell(bool expanded, QSizeF size);
  void settleShell();
  void moveShown(bool animated);
  void updateMask();
  void updateHoverScale();
  double maskHoverScale() const;
  void hoverChanged(bool entering);
  bool pointerOverBody() const;
  void showContextMenu();
  void setUpGitBoard();
  void setUpAgents();
  void setUpKeepAwake();
  void setUpRemoteHosts();
  void setUpLauncher();
  void chooseLaunchFolder();
  void tearDownAgents();
  void pushAgentCatSessions();
  void pushAgentState();
  void runAgentRowMenu(const QString& id);
  void runAgentHideRulesMenu();
  void setUpCardKeys();
  std::set<int> wantedCardKeys() const;
  void refreshCardKeys();
  void saveGitPatch(const QString& hash, bool stash);
  GitMenuHooks gitMenuHooks();
  // Runs `show`, which shows a window (a folder panel) until it closes,
  // with the island kept open meanwhile.
  void keepOpenWhile(const std::function<void()>& show);
  void popUpGitMenu(const GitMenu& items);
  // Shows a menu at the pointer and waits for it; the island stays open
  // meanwhile, and the test probe tells when it is up.
  void runMenu(QMenu& menu);

  std::unique_ptr<IslandModel> model_;
  std::unique_ptr<FocusTab> focusTab_;
  std::unique_ptr<JournalTab> journalTab_;
  QQuickView* view_ = nullptr;
  std::unique_ptr<X11HotKey> hotKey_;
  // The keys of a card the island shows without the keyboard, grabbed
  // while it is up (card_keys.cpp).
  std::unique_ptr<X11HotKey> cardKeys_;
  std::set<int> cardKeysHeld_;
  std::unique_ptr<StateProbe> probe_;
  std::unique_ptr<AgentHub> hub_;
  std::unique_ptr<IslandAgentsHost> agentsHost_;
  std::unique_ptr<AgentSessionsModel> agents_;
  // Quotas, the usage book, the status-line intake and the alerts.
  std::unique_ptr<AgentServices> agentServices_;
  std::unique_ptr<QuotaView> quotaView_;
  std::unique_ptr<AgentLauncher> launcher_;
  std::unique_ptr<LauncherView> launcherView_;
  std::unique_ptr<AgentsView> agentsView_;
  // The machine kept awake: a manual session, working agents, focus, the
  // chosen programs (one owner of the locks).
  // The user's sound files, decoded once off this thread; the number of the
  // newest sound asked for.
  std::unique_ptr<SoundFileCache> agentSoundFiles_ = std::make_unique<SoundFileCache>(
      [](const QString& file) { return decodeSoundFile(QFile::encodeName(file).toStdString()); });
  quint64 agentSoundTicket_ = 0;
  std::unique_ptr<PowerBackend> power_;
  // What keep-awake last read of the system, and the worker that reads it.
  struct AwakeFacts {
    double askedAt = -1e9;
    bool reading = false;
    bool programsRead = false;  // the last read looked at the running programs
    BatteryState battery;
    std::vector<std::pair<QString, QString>> programs;
  } awakeFacts_;
  QThreadPool awakeFactsReader_;
  void readAwakeFacts(double now, bool programsWanted);
  std::unique_ptr<KeepAwakeService> keepAwake_;
  std::unique_ptr<CoffeeTab> coffeeTab_;
  std::unique_ptr<KeepAwakeButtonView> keepAwakeButton_;
  std::unique_ptr<CatTab> catTab_;
  std::unique_ptr<CalendarTab> calendarTab_;
  std::unique_ptr<MenuBarTab> menuBarTab_;
  QTimer agentHeartbeat_, transcriptPoll_;
  // The remote hosts' tunnels, brought in line every minute.
  std::unique_ptr<RemoteHosts> remoteHosts_;
  QTimer remoteRefresh_;
  std::unique_ptr<AgentStateReporter> agentState_;
  std::unique_ptr<IslandGitHost> gitHost_;
  std::unique_ptr<GitBoardView> gitView_;
  double gitPanelHeight_ = 0;

  QString screenName_;
  QRect bodyTarget_;
  QRect maskRect_;
  // The shapes last given to the window: rebuilding the X input shape costs
  // milliseconds, and most changes (an agent's event) leave them alone.
  std::optional<QRegion> appliedDrawn_, appliedInput_;
  WId appliedWindow_ = 0;
  int panelBodyHeight_ = 0;
  double notchWidth_ = 0;
  double compactHeight_ = 30;
  bool compositing_ = false;  // a compositing manager ran when the window was made

  QSizeF bodySize_{246, 30};
  bool expanded_ = false, contentShown_ = false, compactShown_ = true, animate_ = false;
  bool shellLaidOut_ = false;
  SpringAnimation spring_;
  QSizeF shown_{246, 30}, shownFrom_;
  double shownExpansion_ = 0, shownExpansionFrom_ = 0;
  QTimer settleWork_;
  SpringAnimation hoverSpring_;
  double hoverScale_ = 1, hoverScaleFrom_ = 1, hoverTarget_ = 1;

  QTimer hoverWork_, leaveWork_;
  ModifierHold modifierHold_;
  bool hoverGate_ = false;
  QElapsedTimer uptime_;
  qint64 hoverCooldownUntil_ = 0;
  bool contextMenuOpen_ = false;
  qint64 menuClosedAtMs_ = 0;    // monotonic, 0: none yet
  bool gitMenuPending_ = false;  // a git menu was asked for and opens on the next turn
  bool greeted_ = false;
  bool hotKeyNoticeDue_ = false;
};

// The one controller of the process (zarp_island_install .. zarp_island_destroy).
IslandController* installed_controller();

}  // namespace zarp::native_island
