// The launcher of new agent sessions: the composer's state (folder, prompt,
// agent, target), the targets that can be offered here, the folders it
// proposes, the remembered last launch ("ZarpIsland.agentLaunch" in the
// settings file) and the life of one launch, run on a worker and ended on
// the main thread. One launch at a time. The checks that run programs
// (tmux's server, the codex program) run on the worker too.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

#include "agents/launcher/launch_steps.h"
#include "agents/sessions/session_rules.h"

namespace zarp::native_island {

class SettingsStore;

inline constexpr char kLaunchRecordKey[] = "ZarpIsland.agentLaunch";
// The terminal emulator the person chose for the terminal target.
inline constexpr char kLaunchEmulatorKey[] = "ZarpIsland.agentLaunchTerminal";
inline constexpr double kComposerHeight = 82;

// Session folders newest first, then the launched ones; worktrees stand for
// their project, temporary and root folders never show; each once.
QStringList recentFolders(const QList<AgentSession>& sessions, const QStringList& launched, int limit);
AgentLaunchTarget defaultTarget(const QList<AgentSession>& sessions, const QList<AgentLaunchTarget>& installed);
QString tmuxOuterBundle(const QList<AgentSession>& sessions);
// The failure text under the composer; `emulator` names the terminal
// target's program.
QString launchFailureText(AgentLaunchTarget target, bool english, const QString& emulator = {});

class AgentLauncher : public QObject {
  Q_OBJECT

 public:
  // `store` may be null (nothing remembered).
  AgentLauncher(QString home, SettingsStore* store, QObject* parent = nullptr);
  ~AgentLauncher() override;

  // What the launcher reads of the island.
  std::function<AgentSessionMap()> sessions = [] { return AgentSessionMap{}; };
  std::function<void()> sizeChanged, collapseIsland;
  // The island's language now (the failure note).
  std::function<bool()> english = [] { return true; };
  // Whether each target can be offered; blocking, run on the worker. By
  // default: tmux when its server answers "has-session", the terminal when
  // an emulator is installed, the Claude desktop app when a handler of
  // claude:// links is registered.
  std::function<QList<AgentLaunchTarget>()> probeInstalled;
  // The terminal emulators installed, in the order they are proposed.
  std::function<QStringList()> probeEmulators = installedTerminalEmulators;
  std::function<std::optional<QString>(const QString& home)> findCodex;
  LaunchDesktop desktop;

  bool open = false, launching = false, codexAvailable = false;
  QString cwd, prompt, source = "claude", note;
  AgentLaunchTarget target = AgentLaunchTarget::terminal;
  QStringList launched;
  std::optional<AgentLaunchTarget> savedTarget;
  QList<AgentLaunchTarget> installed;
  QStringList emulators;  // installed, for the terminal target
  QString emulator;       // the person's choice ("" until one is made)

  void begin(const std::optional<QString>& folder);
  void closeComposer();
  void toggleComposer();
  void selectSource(const QString& next);
  void selectTarget(AgentLaunchTarget next);
  void selectFolder(const QString& folder);
  // The terminal target with this emulator, remembered for next time.
  void selectEmulator(const QString& name);
  // The emulator the terminal target starts: the chosen one while it is
  // installed, else the first installed.
  QString emulatorInUse() const;
  void setPrompt(const QString& text) { prompt = text; }
  void launch();
  QStringList recentDirs() const;
  void refreshInstalled();
  QThreadPool& worker() { return worker_; }

 signals:
  void changed();

 private:
  QList<AgentSession> consideredSessions() const;
  void applySourceRule();
  void applyInstalled(QList<AgentLaunchTarget> next);
  void finishLaunch(bool ok, const AgentLaunchRequest& request);

  QString home_;
  SettingsStore* store_;
  QThreadPool worker_;
};

}  // namespace zarp::native_island
