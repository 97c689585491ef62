// The agents on the island: the hook socket and the sessions' model made at
// start and wired to the island, their timers (the transcript poll every 2
// seconds, the heartbeat every 30), the report of the sessions to the core,
// the row and hide-rule menus, and the island as the model's host.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QQmlContext>
#include <QQuickView>
#include <QUuid>

#include "agents/hub/agent_state_report.h"
#include "agents/jump/jump_plan.h"
#include "agents/panel/brand_marks.h"
#include "agents/panel/row_texts.h"
#include "agents/panel/session_menu.h"
#include "agents/requests/danger_guard.h"
#include "agents/sessions/display_text.h"
#include "controller/agents_host.h"
#include "controller/island_controller.h"
#include "controller/terminal_windows.h"
#include "controller/x11_windows.h"
#include "model/agents_view.h"
#include "model/quota_view.h"
#include "shared/language.h"
#include "sound/island_audio.h"
#include "zarp/folder_chooser/folder_chooser.h"

namespace zarp::native_island {

namespace {

// Builds the agents' objects in dependency order, joins them through callbacks and takes the joins
// apart at shutdown. Hook events and requests come from the hub, whose tasks are queued on the
// application's event loop, and go to the sessions' model; the model reaches the island through
// IslandAgentsHost, and its changes come back to agentsDidChange, which updates the cat sessions,
// the report and keep-awake. Menus start from queued calls and act on the model by session id or
// rule. Many callbacks capture the controller itself, so tearDownAgents has to clear them while
// their targets still exist.
AgentPalette paletteOf(const IslandColors& colors) {
  auto rgb = [](const Rgb& c) { return AgentRgb(c.r) << 16 | AgentRgb(c.g) << 8 | c.b; };
  AgentPalette palette;
  palette.blue = rgb(colors.blue);
  palette.orange = rgb(colors.orange);
  palette.red = rgb(colors.red);
  palette.green = rgb(colors.green);
  palette.info = rgb(colors.info);
  if (colors.fg) palette.fg = rgb(*colors.fg);
  return palette;
}

}  // namespace

// The order follows the references: the model takes the host, the services take the host and the
// model, and the views take the model, the services or the launcher. Moving a construction up
// would hand out an object that does not exist yet.
void IslandController::setUpAgents() {
  const QString home = QDir::homePath();
  // The callback reads agents_, which is made two statements later, so it must not run before
  // then.
  agentState_ = std::make_unique<AgentStateReporter>([this] { pushAgentState(); });
  agentsHost_ = std::make_unique<IslandAgentsHost>(*this);
  agents_ = std::make_unique<AgentSessionsModel>(home, *agentsHost_, model_->settingsStore());
  agents_->palette = paletteOf(colors_from_tone(builtin_tone()));
  agents_->statusColorOverrides =
      parseAgentStatusColors(QString::fromStdString(model_->pref().text("agentStatusColors")));
  // Queued on the application object, so the hub's tasks run on the main thread whichever thread
  // posts them, and never inside the poster's own call.
  hub_ = std::make_unique<AgentHub>(home, [](std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
  });
  // A queued task can still be waiting when the controller is destroyed; the pointer then reads
  // null and the callbacks below do nothing with it.
  QPointer<IslandController> self(this);
  hub_->onEvent = [self](const Json& envelope) {
    if (self) self->agents_->handleHookEvent(envelope);
  };
  // Someone waits for the answer to a request, so with the controller gone the channel is still
  // answered, with no decision.
  hub_->onRequest = [self](const Json& envelope, ReplyChannelPtr channel) {
    if (self) self->agents_->handleAgentRequest(envelope, std::move(channel));
    else channel->reply(std::nullopt);
  };
  agentServices_ = std::make_unique<AgentServices>(home, *agentsHost_, agents_.get());
  hub_->onBatch = [self](bool begin) {
    if (!self) return;
    if (begin) self->agents_->beginEventBatch();
    else self->agents_->endEventBatch();
  };
  model_->agentSecondsForTask = [this](const QString& taskId) {
    return agentServices_ ? agentServices_->taskAgentSeconds(taskId) : 0.0;
  };
  hub_->onStatusLine = [self](const Json& envelope) {
    if (self && self->agentServices_) self->agentServices_->handleStatusLine(envelope);
  };
  hub_->setGuard(model_->pref().flag("agentDangerGuard"));
  hub_->dangerGuard = dangerGuardReply;
  agents_->setHub(hub_.get());
  agents_->preferencesChanged = [this] { model_->sendPreferencesChanged(); };
  model_->setAgentsModel(agents_.get());
  // Stored sessions are loaded before the hub starts, so an incoming event meets the sessions
  // already known. With the preference off both are skipped, but the objects exist, because the
  // views and callbacks below use them.
  if (model_->pref().flag("showAgents")) {
    agents_->loadStoredSessions();
    hub_->start();
  }
  agents_->refreshAgentHooks();
  pushAgentCatSessions();
  agentServices_->start();
  setUpLauncher();
  // Set after the hub has started, which loses nothing: tasks queued on the event loop cannot run
  // until this function has returned to it.
  agents_->routeHookEvent = [this](const QString& event, const std::optional<AgentSession>& before,
                                   const AgentSession& after) { agentServices_->routeHookEvent(event, before, after); };
  // keepAwake_ may be absent, so it is looked up at each call and not captured.
  agentServices_->refreshKeepAwake = [this] {
    if (keepAwake_) keepAwake_->refresh();
  };

  agentsView_ = std::make_unique<AgentsView>(*agents_, *model_);
  agentsView_->confirmStep = [this](const QString& id) { agentServices_->confirmStepTask(id); };
  agentsView_->dismissStep = [this](const QString& id) { agentServices_->dismissStepPrompt(id); };
  view_->rootContext()->setContextProperty("agents", agentsView_.get());
  quotaView_ = std::make_unique<QuotaView>(*agentServices_, [this] { return model_->english(); });
  quotaView_->metersShown = [this] { return model_->metersShown(); };
  model_->hasMeterQuotas = [this] { return agentServices_ && !agentServices_->detailQuotas().isEmpty(); };
  model_->lowQuotaWidth = [this] {
    const std::optional<AgentQuota> low = agentServices_ ? agentServices_->quotaMeterItem() : std::nullopt;
    return low ? quotaBatteriesWidth(*low) : 0.0;
  };
  // Closing works by toggling the detail that is open now; with none open there is nothing to
  // toggle, and a call would need a quota to name.
  model_->clearQuotaDetail = [this] {
    if (agentServices_ && agentServices_->quotaDetail())
      agentServices_->toggleQuotaDetail(*agentServices_->quotaDetail());
  };
  // The quota view reads the language and the shown meters from the island model through
  // functions, so a change there has to be announced as its own.
  connect(model_.get(), &IslandModel::changed, quotaView_.get(), &QuotaView::changed);
  view_->rootContext()->setContextProperty("usage", quotaView_.get());

  // The measured height is dropped even while another tab shows, so that the next layout measures
  // afresh; laying out at once is needed only when the agents' tab is in sight.
  connect(agents_.get(), &AgentSessionsModel::changed, this, [this] {
    model_->forgetContentHeight();
    if (model_->isOpen() && model_->tab() == kAgentsTab) applyLayout();
  });
  agentHeartbeat_.setInterval(30000);
  connect(&agentHeartbeat_, &QTimer::timeout, this, [this] { agents_->agentHeartbeat(); });
  agentHeartbeat_.start();
  transcriptPoll_.setInterval(2000);
  connect(&transcriptPoll_, &QTimer::timeout, this, [this] {
    agents_->pollTranscripts();
    if (agents_->hooksInstalled()) agents_->refreshClaudeDesktopUnread();
  });
  transcriptPoll_.start();
  setUpRemoteHosts();
}

// The launcher's callbacks are set before its view is made, so the view never meets an empty one.
// The view keeps using the launcher, which is why teardown destroys the view first.
void IslandController::setUpLauncher() {
  launcher_ = std::make_unique<AgentLauncher>(QDir::homePath(), model_->settingsStore());
  launcher_->english = [this] { return model_->english(); };
  launcher_->sessions = [this] { return agents_->agents(); };
  // Unlike a change of the sessions, this lays out again on whichever tab is open.
  launcher_->sizeChanged = [this] {
    model_->forgetContentHeight();
    if (model_->isOpen()) applyLayout();
  };
  launcher_->collapseIsland = [this] { model_->collapseIsland(); };
  // The terminal around the user's tmux client comes forward after a launch
  // there.
  launcher_->desktop.raiseWindowOf = raiseWindowFromMainThread();
  launcherView_ = std::make_unique<LauncherView>(*launcher_, [this] { return model_->english(); });
  view_->rootContext()->setContextProperty("launcher", launcherView_.get());
}

void IslandController::showLaunchFolderMenu() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        QMenu menu;
        const QString home = QDir::homePath();
        const QStringList dirs = launcher_->recentDirs();
        for (const QString& dir : dirs) {
          // The last folder name is the label; empty sections are skipped, so "/home/me/work/app/"
          // gives "app" and not an empty text.
          QAction* item = menu.addAction(dir.section('/', -1, -1, QString::SectionSkipEmpty));
          // The tip tells apart folders of the same name. With "/home/me" as home,
          // "/home/me/work/app" becomes "~/work/app"; the slash in the test keeps "/home/me2/app"
          // from matching.
          item->setToolTip(dir.startsWith(home + "/") ? "~" + dir.mid(home.size()) : dir);
          item->setCheckable(true);
          item->setChecked(dir == launcher_->cwd);
          QObject::connect(item, &QAction::triggered, &menu, [this, dir] { launcher_->selectFolder(dir); });
        }
        if (!dirs.isEmpty()) menu.addSeparator();
        // Queued once more, on the controller and not on the menu: the chooser opens after the
        // menu's loop has ended and the local menu is gone.
        QObject::connect(menu.addAction(pick("Other folder…", "其他文件夹…")), &QAction::triggered, &menu, [this] {
          QMetaObject::invokeMethod(
              this, [this] { chooseLaunchFolder(); }, Qt::QueuedConnection);
        });
        // QMenu does not show its actions' tips unless told to.
        menu.setToolTipsVisible(true);
        runMenu(menu);
      },
      Qt::QueuedConnection);
}

void IslandController::chooseLaunchFolder() {
  // winId() is an X11 window id only on the xcb platform; elsewhere the chooser gets 0, no window
  // to stay above.
  const bool x11 = QGuiApplication::platformName() == "xcb";
  // Paths cross to the chooser as file-system bytes: encodeName here and decodeName on the result
  // must stay a pair, or names outside ASCII could change on the way.
  const folder_chooser::FolderRequest request{
      .start_folder = QFile::encodeName(launcher_->cwd).toStdString(),
      .message = pick("Choose", "选择").toStdString(),
      .prompt = pick("Choose", "选择").toStdString(),
      .above_x11_window = x11 ? static_cast<unsigned long>(view_->winId()) : 0,
  };
  std::vector<std::string> chosen;
  // The result is written to a local by reference, which works because the chooser is finished
  // before the next line. An empty list, as after a cancel, keeps the launcher's present folder.
  keepOpenWhile([&] { chosen = folder_chooser::system_folder_chooser().choose_folders(request); });
  if (!chosen.empty()) launcher_->selectFolder(QFile::decodeName(chosen.front().c_str()));
  // Back to the composer: the pointer is where the panel's buttons were,
  // off the island, but the launch is not done; the island stays open (until
  // the pointer comes and goes again) and takes the keyboard for the prompt.
  cancelHoverWork();
  focusIslandWindow();
}

// The new-session button's menu: a new session, and the manual clean-up
// of stale sessions behind its confirmation.
void IslandController::showLauncherMenu() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        QPointer<AgentSessionsModel> agents(agents_.get());
        QMenu menu;
        // Without a launcher view the menu offers the clean-up alone.
        if (launcherView_)
          QObject::connect(menu.addAction(pick("New session", "新建会话")), &QAction::triggered, &menu,
                           [this] { launcherView_->toggle(); });
        QObject::connect(menu.addAction(pick("Clean up AI sessions", "清扫 AI 会话")), &QAction::triggered, &menu,
                         [this] { cleanUpAgentSessions(); });
        runMenu(menu);
      },
      Qt::QueuedConnection);
}

void IslandController::cleanUpAgentSessions() {
  // Outside the click's handling: the alert runs its own loop.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Tested when the queued call runs, not when it was posted, since the model may have gone
        // in between.
        if (!agents_) return;
        keepOpenWhile([this] {
          // The model words the alert and acts on the answer; this side only shows it and hands
          // back the index of the chosen button.
          agents_->cleanUpSessions(
              [this](const AgentSessionsModel::CleanUpAlert& alert) { return runCleanUpAlert(alert); });
        });
      },
      Qt::QueuedConnection);
}

// Returns the position of the pressed button in alert.buttons, or -1 when the box ended without
// one of them. The buttons share one role, so only this position tells them apart; the list must
// keep the order of the titles.
int IslandController::runCleanUpAlert(const AgentSessionsModel::CleanUpAlert& alert) {
  QMessageBox box(alert.warning ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("Zarp Calendar"),
                  alert.message);
  box.setInformativeText(alert.informative);
  QList<QPushButton*> buttons;
  for (const QString& title : alert.buttons) buttons.append(box.addButton(title, QMessageBox::AcceptRole));
  // An index outside the list, such as -1, leaves the choice of default to Qt.
  if (alert.defaultButton >= 0 && alert.defaultButton < buttons.size())
    box.setDefaultButton(buttons[alert.defaultButton]);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
  return static_cast<int>(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

void IslandController::showLaunchTargetMenu() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        QMenu menu;
        for (AgentLaunchTarget target : launcher_->installed) {
          // The desktop's terminal: one entry per installed emulator.
          if (target == AgentLaunchTarget::terminal && !launcher_->emulators.isEmpty()) {
            for (const QString& emulator : launcher_->emulators) {
              QAction* item = menu.addAction(emulator);
              item->setCheckable(true);
              // Both tests are needed: an emulator stays the one in use while another target is
              // selected, and must not look chosen then.
              item->setChecked(launcher_->target == target && launcher_->emulatorInUse() == emulator);
              QObject::connect(item, &QAction::triggered, &menu,
                               [this, emulator] { launcher_->selectEmulator(emulator); });
            }
            continue;
          }
          QAction* item = menu.addAction(launchTargetTitle(target, model_->english()));
          item->setCheckable(true);
          item->setChecked(target == launcher_->target);
          // This target stays listed for other sources but cannot be picked.
          item->setEnabled(target != AgentLaunchTarget::claudeDesktop || launcher_->source == "claude");
          QObject::connect(item, &QAction::triggered, &menu, [this, target] { launcher_->selectTarget(target); });
        }
        runMenu(menu);
      },
      Qt::QueuedConnection);
}

// Runs at the end of setUpAgents because its callbacks read the sessions' model and the hub. They
// are asked anew at each call, so changed hosts or preferences count from the next sync on.
void IslandController::setUpRemoteHosts() {
  remoteHosts_ = std::make_unique<RemoteHosts>(QDir::homePath());
  remoteHosts_->hostsText = [this] { return QString::fromStdString(model_->pref().text("agentSSHHosts")); };
  // Both conditions must hold: hooks installed and the island switched on.
  remoteHosts_->tunnelsWanted = [this] { return agents_->hooksInstalled() && model_->pref().flag("enabled"); };
  remoteHosts_->localSocket = [this] { return hub_->socketPath(); };
  connect(remoteHosts_.get(), &RemoteHosts::statusChanged, this, [this] { model_->sendPreferencesChanged(); });
  agents_->setRemoteHosts(remoteHosts_.get());
  remoteRefresh_.setInterval(60000);
  connect(&remoteRefresh_, &QTimer::timeout, this, [this] { remoteHosts_->syncSSHTunnels(false); });
  remoteRefresh_.start();
  // The first sync is made by hand, since the timer's first tick comes only after 60 seconds.
  remoteHosts_->syncSSHTunnels(false);
}

// The services get the command first, and one they accept ends here. The rest are compared by
// name, and an unknown command does nothing.
void IslandController::runAgentServicesCommand(const std::string& command) {
  if (agentServices_ && agentServices_->runFeatureCommand(QString::fromStdString(command))) return;
  if (command == "ssh-deploy" && remoteHosts_) remoteHosts_->deployRemoteHooks();
  if (command == "keep-awake-off" && keepAwake_) keepAwake_->keepAwakeUntilDate(std::nullopt);
  if (command == "play-startup") {
    const double volume = model_->pref().number("volume");
    if (volume > 0) islandAudio().playStartup(volume);
  }
  if (command == "open-sounds") openSoundFolder();
  // Queued because the import opens a folder chooser and waits for it; the command's caller has
  // returned by then.
  if (command == "import-sounds")
    QMetaObject::invokeMethod(
        this, [this] { importSoundPack(); }, Qt::QueuedConnection);
}

// Stops what can start new work first (timers, the reporter), then cuts the callbacks, then stops
// the services and the hub. The sessions' model, the host and the hub are not destroyed here, so
// the steps may still call them.
void IslandController::tearDownAgents() {
  agentHeartbeat_.stop();
  transcriptPoll_.stop();
  agentState_->stop();
  remoteRefresh_.stop();
  // The model lets go of the remote hosts before they are destroyed, or it would keep a dangling
  // pointer.
  agents_->setRemoteHosts(nullptr);
  remoteHosts_.reset();
  // From here the island model can no longer reach the agents: these callbacks capture the
  // controller and would otherwise outlive what they read.
  model_->setAgentsModel(nullptr);
  model_->agentSecondsForTask = nullptr;
  model_->hasMeterQuotas = nullptr;
  model_->lowQuotaWidth = nullptr;
  model_->clearQuotaDetail = nullptr;
  // Open requests are dismissed while the hub still runs, and the pending save is written after
  // that, so it includes what the dismissal changed.
  agents_->dismissAllRequests();
  agents_->flushPendingSave();
  agents_->routeHookEvent = nullptr;
  agentServices_->refreshKeepAwake = nullptr;
  launcherView_.reset();
  launcher_.reset();
  agentServices_->stop();
  hub_->stop();
}

// Only visible sessions count here, with their times as milliseconds since the epoch. The whole
// list is sent each time, so a session that has ended or been hidden drops out without a separate
// message.
void IslandController::pushAgentCatSessions() {
  std::vector<CatSession> cat;
  for (const AgentSession& session : agents_->visible())
    cat.push_back({agentStatusName(session.status), session.updated.toMSecsSinceEpoch(),
                   session.activityDate().toMSecsSinceEpoch()});
  model_->setAgentSessions(std::move(cat));
}

// Unlike the cat sessions, the report is built from all sessions, and the two hide lists go into
// it as their raw preference text.
void IslandController::pushAgentState() {
  model_->sendRaw(dump_json(agentStateMessage(agents_->agents(), agents_->home(),
                                              QString::fromStdString(model_->pref().text("agentHiddenDirs")),
                                              QString::fromStdString(model_->pref().text("agentHiddenPrompts")))));
}

void IslandController::openAgent(const QString& id) {
  // An id from an older view may name a session that has gone; nothing opens for it.
  if (!agents_->agents().count(id)) return;
  // The detail is chosen before the tab and the opening, so the first layout already has it. When
  // the agents' tab is hidden the island still opens, on the tab it had.
  agents_->openAgentDetail(id);
  if (model_->isTabVisible(kAgentsTab)) model_->selectTab(kAgentsTab);
  if (!model_->isOpen()) model_->openIsland(false);
}

// The menus run their own event loop; they start once the click that asked
// for them is done, because the rows that asked may be rebuilt meanwhile.
void IslandController::showAgentRowMenu(const QString& id) {
  QMetaObject::invokeMethod(
      this, [this, id] { runAgentRowMenu(id); }, Qt::QueuedConnection);
}

void IslandController::showAgentHideRulesMenu() {
  QMetaObject::invokeMethod(
      this, [this] { runAgentHideRulesMenu(); }, Qt::QueuedConnection);
}

void IslandController::runAgentRowMenu(const QString& id) {
  auto found = agents_->agents().find(id);
  if (found == agents_->agents().end()) return;
  // A copy, because the menu runs an event loop: a hook event handled meanwhile may change or
  // remove the entry, and a reference into the map would dangle.
  const AgentSession session = found->second;
  QPointer<AgentSessionsModel> agents(agents_.get());
  // Wraps an action so that it finds the model when it is triggered, and does nothing if the model
  // was destroyed while the menu stood open. The actions carry the id and not the session, so they
  // act on its state at that time.
  auto run = [agents](std::function<void(AgentSessionsModel&)> action) {
    return [agents, action] {
      if (agents) action(*agents);
    };
  };
  QMenu menu;
  auto add = [&](const QString& title, std::function<void()> action) {
    QObject::connect(menu.addAction(title), &QAction::triggered, &menu, std::move(action));
  };
  for (const RowMenuEntry entry : rowMenuEntries(session)) {
    switch (entry) {
      case RowMenuEntry::toggleDetail:
        add(agents_->detail() == id ? pick("Collapse conversation", "收起对话")
                                    : pick("Expand conversation", "展开对话"),
            run([id](AgentSessionsModel& m) { m.toggleAgentDetail(id); }));
        break;
      case RowMenuEntry::jump:
        add(pick("Go to terminal", "跳到终端"), run([id](AgentSessionsModel& m) { m.openAgentSession(id); }));
        break;
      case RowMenuEntry::revealTask:
        // The message is made now, from the copied session, and only sent on the click.
        add(pick("Reveal in task board", "在任务看板中显示"), [this, message = revealAgentTaskMessage(session)] {
          model_->collapseIsland();
          model_->sendRaw(dump_json(message));
        });
        break;
      case RowMenuEntry::permissionMode: {
        // The permission mode, switched by Shift+Tab in the session's terminal.
        QMenu* modes = menu.addMenu(pick("Permission mode", "权限模式"));
        // A reason means the mode cannot be switched: it heads the submenu as a disabled line, and
        // the modes below are disabled too.
        const std::optional<QString> reason = permissionModeLockReason(session);
        if (reason) {
          modes->addAction(*reason)->setEnabled(false);
          modes->addSeparator();
        }
        QStringList offered = permissionModeCycle(session);
        // The current mode may lie outside the cycle. If the cycle is A, B and the session is in
        // C, the list becomes A, B, C with C checked.
        if (session.permissionMode && !offered.contains(*session.permissionMode))
          offered.append(*session.permissionMode);
        for (const QString& mode : offered) {
          QAction* item = modes->addAction(permissionModeLabel(mode));
          item->setCheckable(true);
          item->setChecked(session.permissionMode == mode);
          // The mode in force is disabled as well as checked, so choosing it cannot start a switch
          // to itself.
          item->setEnabled(!reason && session.permissionMode != mode);
          QObject::connect(item, &QAction::triggered, &menu,
                           run([id, mode](AgentSessionsModel& m) { m.setPermissionMode(id, mode); }));
        }
        break;
      }
      case RowMenuEntry::newSessionHere:
        // The launcher's composer, on the session's folder.
        add(pick("New session in this folder", "在这个目录新建会话"), [this, cwd = session.cwd] {
          if (launcher_) launcher_->begin(cwd);
        });
        break;
      case RowMenuEntry::copyFolder:
        add(pick("Copy working directory", "复制工作目录"),
            [cwd = session.cwd] { QGuiApplication::clipboard()->setText(cwd); });
        break;
      case RowMenuEntry::separator: menu.addSeparator(); break;
      case RowMenuEntry::archive:
        add(pick("Archive", "归档"), run([id](AgentSessionsModel& m) { m.archiveSession(id); }));
        break;
      case RowMenuEntry::hide:
        add(pick("Hide this session", "隐藏此会话"), run([id](AgentSessionsModel& m) { m.hideSession(id); }));
        break;
      case RowMenuEntry::hideFolder: {
        // Judged against all sessions, not just this one. The submenu serves as the confirmation:
        // its disabled lines inform, and only the last entry adds the rule.
        const HideFolderEntry folder = hideFolderEntry(session, agents_->agents());
        if (!folder.enabled) {
          menu.addAction(folder.title)->setEnabled(false);
          break;
        }
        QMenu* sub = menu.addMenu(folder.title);
        for (const QString& line : folder.info) sub->addAction(line)->setEnabled(false);
        sub->addSeparator();
        QObject::connect(sub->addAction(folder.confirm), &QAction::triggered, &menu,
                         run([path = folder.path](AgentSessionsModel& m) { m.addHiddenRule(path, false); }));
        break;
      }
      case RowMenuEntry::hidePrompt: {
        // The rule is the prefix shown in the title, so what the person reads is what gets stored;
        // true marks a prompt rule, false a folder rule.
        const QString prefix = promptPrefix(session);
        add(islandEnglish() ? "Hide prompts starting with “" + prefix + "”" : "屏蔽以「" + prefix + "」开头的提示词",
            run([prefix](AgentSessionsModel& m) { m.addHiddenRule(prefix, true); }));
        break;
      }
    }
  }
  runMenu(menu);
}

void IslandController::runAgentHideRulesMenu() {
  QPointer<AgentSessionsModel> agents(agents_.get());
  QMenu menu;
  // Returns the action so that a caller can add to it, as the rules below do with their tip.
  auto add = [&](QMenu& into, const QString& title, std::function<void(AgentSessionsModel&)> action) {
    QAction* item = into.addAction(title);
    QObject::connect(item, &QAction::triggered, &into, [agents, action] {
      if (agents) action(*agents);
    });
    return item;
  };
  add(menu, pick("Restore all hidden sessions", "恢复全部隐藏会话"),
      [](AgentSessionsModel& m) { m.restoreAllHidden(); });
  // Offered only when the count is not 0; it clears the single sessions' flags and leaves the
  // rules alone.
  if (const int flagged = agents_->hiddenFlagCount())
    add(menu,
        islandEnglish() ? "Restore only the " + QString::number(flagged) + " individually hidden sessions"
                        : "仅恢复单独隐藏的 " + QString::number(flagged) + " 个会话",
        [](AgentSessionsModel& m) { m.clearHiddenFlags(); });
  // Two passes, folder rules and then prompt rules; a list without rules adds neither separator
  // nor heading.
  for (const bool prompt : {false, true}) {
    const QStringList rules =
        nonEmptyLines(QString::fromStdString(model_->pref().text(prompt ? "agentHiddenPrompts" : "agentHiddenDirs")));
    if (rules.isEmpty()) continue;
    menu.addSeparator();
    menu.addAction(prompt ? pick("Prompt hide rules", "提示词隐藏规则") : pick("Folder hide rules", "目录隐藏规则"))
        ->setEnabled(false);
    for (const QString& rule : rules) {
      // The label is cut to one line of at most 80 characters, but the removal carries the full
      // rule, since a shortened text would not match the stored one.
      QAction* item = add(
          menu,
          (prompt ? pick("Remove prompt rule: ", "取消提示词规则：") : pick("Remove folder rule: ", "取消目录规则：")) +
              singleLine(rule, 80),
          [rule, prompt](AgentSessionsModel& m) { m.removeHideRule(rule, prompt); });
      item->setToolTip(rule);
    }
  }
  runMenu(menu);
}

// --- the island as the agents' host ----------------------------------------------------

bool IslandAgentsHost::preferenceFlag(const char* key) const { return controller_.model().pref().flag(key); }
QString IslandAgentsHost::preferenceText(const char* key) const {
  return QString::fromStdString(controller_.model().pref().text(key));
}
// Both lists go into one patch, so they change together or not at all; a patch that is refused
// leaves the preferences as they were, without a message.
void IslandAgentsHost::setHiddenRules(const QString& folders, const QString& prompts) {
  auto next = apply_preference_patch(controller_.model().pref(), Json{{"agentHiddenDirs", folders.toStdString()},
                                                                      {"agentHiddenPrompts", prompts.toStdString()}});
  if (next.ok()) controller_.model().setPref(std::move(next).value());
}
bool IslandAgentsHost::islandOpen() const { return controller_.model().isOpen(); }
int IslandAgentsHost::islandTab() const { return controller_.model().tab(); }
bool IslandAgentsHost::agentsTabVisible() const { return controller_.model().isTabVisible(kAgentsTab); }
void IslandAgentsHost::selectAgentsTab() { controller_.model().selectTab(kAgentsTab); }
void IslandAgentsHost::autoOpenIsland() { controller_.model().openIsland(false); }
void IslandAgentsHost::collapseIsland() { controller_.model().collapseIsland(); }
bool IslandAgentsHost::pointerInsideBody() const { return controller_.pointerInsideBody(); }
bool IslandAgentsHost::popUpsPaused() const { return controller_.model().popUpsPaused(); }
bool IslandAgentsHost::screenSleepingOrLocked() const { return controller_.screenAsleepOrLocked(); }
void IslandAgentsHost::sizeChanged() {
  controller_.model().forgetContentHeight();
  if (controller_.model().sizeChanged) controller_.model().sizeChanged();
}
void IslandAgentsHost::playAgentSound(const QString& event, const QString& cue) {
  controller_.playAgentSound(event, cue);
}
// Before the services exist an alert is dropped, not kept for later.
void IslandAgentsHost::pushAttentionAlert(const AgentSession& session, bool question) {
  if (AgentServices* services = controller_.agentServices())
    services->pushAgentAlert(session, question ? AgentAlertKind::question : AgentAlertKind::approval);
}
void IslandAgentsHost::sendToCore(const Json& message) { controller_.model().sendRaw(dump_json(message)); }
bool IslandAgentsHost::sendBackgroundRequest(const QString& action, Json payload,
                                             std::function<void(const Json&)> completion) {
  IslandModel& model = controller_.model();
  const std::int64_t revision = model.snapshot().revision;
  // Below 1 there is no revision to base a request on: nothing is sent, and the completion is not
  // called, so the caller must look at the result.
  if (revision < 1) return false;
  const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
  payload["requestId"] = id;
  payload["revision"] = revision;
  payload["action"] = action.toStdString();
  // Registered before sending, so that the answer finds its handler. An empty completion becomes a
  // function that does nothing, because calling an empty std::function throws.
  model.backgroundAcks[id] = completion ? std::move(completion) : [](const Json&) {};
  model.sendRaw(dump_json(payload));
  QPointer<IslandModel> alive(&model);
  // After 30 seconds the handler is forgotten without being called, so a caller cannot count on
  // its completion. If the answer came earlier and the entry is gone, the erase has no effect.
  QTimer::singleShot(30000, &model, [alive, id] {
    if (alive) alive->backgroundAcks.erase(id);
  });
  return true;
}

std::optional<AgentIslandHost::TaskInfo> IslandAgentsHost::taskInfo(const QString& taskId) const {
  const std::string id = taskId.toStdString();
  for (const IslandTask& task : controller_.model().snapshot().tasks)
    if (task.id == id) {
      TaskInfo info{QString::fromStdString(task.title), task.done, {}};
      if (task.stepIds)
        for (const std::string& step : *task.stepIds) info.stepIds << QString::fromStdString(step);
      return info;
    }
  return std::nullopt;
}

void IslandAgentsHost::agentsChanged() { controller_.agentsDidChange(); }
AgentFrontProbe IslandAgentsHost::frontProbe(const AgentSession& session) const {
  std::optional<FrontWindow> front;
  // With no active window `front` stays empty, which the probe takes as its own case and not as an
  // error.
  if (const std::optional<ActiveWindow> active = active_window()) front = FrontWindow{active->pid, active->wmClass};
  // Spelled with its namespace because the member of the same name hides the free function.
  return zarp::native_island::frontProbe(session, front, QCoreApplication::applicationPid());
}

std::optional<bool> IslandAgentsHost::sessionInFront(const AgentFrontProbe& probe) const {
  return isSessionInFront(probe);
}

void IslandAgentsHost::jumpToSession(const AgentSession& session) {
  const QList<AgentJumpStep> plan = jumpPlan(session, QDir::homePath());
  // Raising our own window is done at once on the calling thread, and only when it is the whole
  // plan; other plans go to the pool.
  if (plan.size() == 1 && plan[0].kind == AgentJumpStep::Kind::zarpWindow) {
    activate_own_main_window();
    return;
  }
  // Plan and desktop are captured by value, so the job does not touch the session, which may
  // change or vanish while it waits its turn.
  jumps_.start([plan, desktop = systemJumpDesktop()] { runJumpPlan(plan, desktop); });
}

// The reporter and keep-awake are tested because the model can announce a change while they are
// absent. The reporter is only told of the change; it decides when pushAgentState runs.
void IslandController::agentsDidChange() {
  pushAgentCatSessions();
  if (agentState_) agentState_->sessionsChanged();
  if (keepAwake_) keepAwake_->refresh();
}

}  // namespace zarp::native_island
