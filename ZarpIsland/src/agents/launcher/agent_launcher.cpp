/*
 * Keeps the composer's state and sends the slow work, probing the desktop and starting a terminal,
 * to a worker of one thread. Opening the composer queues a probe and shows the targets known so
 * far; the answer comes back through onMain and works the target out again. A launch freezes the
 * fields into a request, turns it into a step, executes that on the worker and ends in
 * finishLaunch, which records it only on success. The jobs carry copies and a QPointer, so the
 * worker reads no field of the launcher.
 */
#include "agents/launcher/agent_launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "agents/main_queue.h"

#include <algorithm>

#include "model/settings_store.h"

namespace zarp::native_island {

namespace {

QList<AgentSession> newestFirst(const QList<AgentSession>& sessions) {
  QList<AgentSession> out = sessions;
  std::stable_sort(out.begin(), out.end(),
                   [](const AgentSession& a, const AgentSession& b) { return a.updated > b.updated; });
  return out;
}

// Nothing means the session gives no hint, and defaultTarget goes on to an older one. The desktop
// app counts only with an empty terminal: its bundle with terminal "tmux" gives tmux.
std::optional<AgentLaunchTarget> terminalTarget(const AgentSession& session) {
  if (session.bundle == "com.anthropic.claudefordesktop" && session.terminal.isEmpty())
    return AgentLaunchTarget::claudeDesktop;
  if (session.terminal == "ghostty") return AgentLaunchTarget::ghostty;
  if (session.terminal == "iTerm.app") return AgentLaunchTarget::iterm;
  if (session.terminal == "Apple_Terminal") return AgentLaunchTarget::terminal;
  if (session.terminal == "tmux") return AgentLaunchTarget::tmux;
  // Any other terminal of this machine: the desktop's terminal.
  if (!session.tty.isEmpty()) return AgentLaunchTarget::terminal;
  return std::nullopt;
}

// What this desktop offers: tmux with a running server; the desktop's
// terminal when an emulator is installed; the Claude desktop app when
// xdg-mime knows a handler of its links. The AppleScript terminals are not
// here: their script runner is unavailable on Linux.
QList<AgentLaunchTarget> probeDesktop() {
  // The order matters: applySourceRule takes the first entry that is not the Claude desktop app,
  // so the terminal goes ahead of tmux there.
  QList<AgentLaunchTarget> out;
  const auto handler = runBounded("/usr/bin/xdg-mime", {"query", "default", "x-scheme-handler/claude"}, 3000);
  if (handler && !handler->trimmed().isEmpty()) out << AgentLaunchTarget::claudeDesktop;
  if (!installedTerminalEmulators().isEmpty()) out << AgentLaunchTarget::terminal;
  if (const auto tmux = tmuxPath(); tmux && runBounded(*tmux, {"has-session"}, kLaunchTmuxTimeoutMs))
    out << AgentLaunchTarget::tmux;
  return out;
}

}  // namespace

QStringList recentFolders(const QList<AgentSession>& sessions, const QStringList& launched, int limit) {
  QStringList candidates;
  for (const AgentSession& s : newestFirst(sessions))
    if (!s.host && !s.isOwnAssistantSession()) candidates << s.cwd;
  candidates << launched;
  QStringList out;
  for (QString c : candidates) {
    // Cut before the checks, so that worktrees of one project become one entry:
    // "/srv/app/.claude/worktrees/x" is listed as "/srv/app".
    if (const int at = c.indexOf("/.claude/worktrees/"); at >= 0) c = c.left(at);
    if (!c.startsWith('/') || c == "/") continue;
    if (c.startsWith("/tmp/") || c.startsWith("/private/tmp/") || c.startsWith("/var/folders/") ||
        c.startsWith("/private/var/folders/") || out.contains(c))
      continue;
    out << c;
    if (out.size() >= limit) break;
  }
  return out;
}

AgentLaunchTarget defaultTarget(const QList<AgentSession>& sessions, const QList<AgentLaunchTarget>& installed) {
  for (const AgentSession& s : newestFirst(sessions)) {
    if (s.host || s.isOwnAssistantSession()) continue;
    // A session whose target is not offered is passed over and does not end the search: with
    // ghostty newest, tmux next and only tmux installed, the answer is tmux.
    if (const auto t = terminalTarget(s); t && installed.contains(*t)) return *t;
  }
  // With nothing to go by: the user's tmux while its server runs, else the
  // desktop's terminal.
  for (AgentLaunchTarget t : {AgentLaunchTarget::tmux, AgentLaunchTarget::terminal})
    if (installed.contains(t)) return t;
  // Without a session that points to it, the Claude desktop app is not chosen; a list that is
  // empty or holds only that app ends in terminal.
  for (AgentLaunchTarget t : installed)
    if (t != AgentLaunchTarget::claudeDesktop) return t;
  return AgentLaunchTarget::terminal;
}

QString tmuxOuterBundle(const QList<AgentSession>& sessions) {
  for (const AgentSession& s : newestFirst(sessions))
    if (!s.host && s.terminal == "tmux" && !s.bundle.isEmpty()) return s.bundle;
  return {};
}

QString launchFailureText(AgentLaunchTarget target, bool english, const QString& emulator) {
  if (target == AgentLaunchTarget::tmux)
    return english ? "Couldn't open a tmux window. Make sure tmux is running"
                   : "没能在 tmux 里开新窗口：确认 tmux 正在运行";
  const QString title =
      target == AgentLaunchTarget::terminal && !emulator.isEmpty() ? emulator : launchTargetTitle(target, english);
  return english ? "Couldn't open " + title + ". Make sure it is installed and starts on this desktop"
                 : "没能打开 " + title + "：确认它已安装、能在这个桌面上启动";
}

AgentLauncher::AgentLauncher(QString home, SettingsStore* store, QObject* parent)
    : QObject(parent), home_(std::move(home)), store_(store) {
  // One thread takes the jobs in turn, so a probe and a launch never overlap.
  worker_.setMaxThreadCount(1);
  probeInstalled = probeDesktop;
  findCodex = [](const QString& h) {
    for (const QString& c : {h + "/.local/bin/codex", h + "/.npm-global/bin/codex", h + "/.bun/bin/codex",
                             QString("/usr/local/bin/codex"), QString("/usr/bin/codex")})
      if (QFileInfo(c).isExecutable()) return std::optional<QString>(c);
    for (const QString& folder : qEnvironmentVariable("PATH").split(':', Qt::SkipEmptyParts))
      if (QFileInfo(folder + "/codex").isExecutable()) return std::optional<QString>(folder + "/codex");
    return std::optional<QString>();
  };
  if (!store_) return;
  if (const auto chosen = store_->read(kLaunchEmulatorKey)) emulator = QString::fromStdString(*chosen);
  const auto text = store_->read(kLaunchRecordKey);
  if (!text) return;
  auto record = parse_json(*text, DuplicateKeys::keep_last);
  // A record that does not parse leaves the defaults. Below, each field is taken on its own, so
  // one of the wrong type does not lose the others.
  if (!record.ok() || !record->is_object()) return;
  if (const auto dirs = record->find("dirs"); dirs != record->end() && dirs->is_array()) {
    QStringList list;
    // One entry that is not text drops the whole list: ["/a", 3] leaves launched empty.
    bool texts = true;
    for (const Json& d : *dirs) {
      if (!d.is_string()) texts = false;
      else list << QString::fromStdString(d.get<std::string>());
    }
    if (texts) launched = list;
  }
  if (const auto t = record->find("target"); t != record->end() && t->is_string())
    savedTarget = launchTargetNamed(QString::fromStdString(t->get<std::string>()));
  if (const auto s = record->find("source"); s != record->end() && s->is_string())
    source = QString::fromStdString(s->get<std::string>());
}

// Waits while the members still exist; a slow probe or launch holds up destruction for as long as
// it takes.
AgentLauncher::~AgentLauncher() { worker_.waitForDone(); }

QList<AgentSession> AgentLauncher::consideredSessions() const {
  QList<AgentSession> out;
  for (const auto& [id, session] : sessions()) out << session;
  return out;
}

// The limit of 8 applies before the folders are looked up on disk, so a deleted one uses a place
// and fewer may come back.
QStringList AgentLauncher::recentDirs() const {
  QStringList out;
  for (const QString& folder : recentFolders(consideredSessions(), launched, 8))
    if (QFileInfo(folder).isDir()) out << folder;
  return out;
}

// makeStep gives no step for the Claude desktop app with a source other than "claude", so the
// target moves off it, to terminal if nothing else is installed. Going back to "claude" does not
// restore it.
void AgentLauncher::applySourceRule() {
  if (target != AgentLaunchTarget::claudeDesktop || source == "claude") return;
  target = AgentLaunchTarget::terminal;
  for (AgentLaunchTarget t : installed)
    if (t != AgentLaunchTarget::claudeDesktop) {
      target = t;
      break;
    }
}

// The last launch's target wins while it is offered, then the guess from the sessions. The source
// rule runs last because either can yield the Claude desktop app.
void AgentLauncher::applyInstalled(QList<AgentLaunchTarget> next) {
  installed = std::move(next);
  if (savedTarget && installed.contains(*savedTarget)) target = *savedTarget;
  else target = defaultTarget(consideredSessions(), installed);
  applySourceRule();
  emit changed();
}

void AgentLauncher::refreshInstalled() {
  // tmux's server and the codex program are asked on the worker, never on
  // the main thread; the composer shows what it knew until they answer.
  QPointer<AgentLauncher> self(this);
  // What the job needs is copied here, since the fields may change on the main thread while it
  // runs.
  worker_.start([self, probe = probeInstalled, probeEmulators = probeEmulators, find = findCodex, home = home_] {
    QList<AgentLaunchTarget> found = probe ? probe() : QList<AgentLaunchTarget>{};
    const QStringList emulators = probeEmulators ? probeEmulators() : QStringList{};
    const bool codex = find && find(home).has_value();
    onMain(self, [found, emulators, codex](AgentLauncher& launcher) {
      launcher.emulators = emulators;
      launcher.codexAvailable = codex;
      // Settled before applyInstalled, whose source rule reads it.
      if (!codex && launcher.source == "codex") launcher.source = "claude";
      // While the composer is closed only the list is kept; begin works the target out from it at
      // the next opening.
      if (launcher.open) launcher.applyInstalled(found);
      else launcher.installed = found;
      emit launcher.changed();
    });
  });
}

void AgentLauncher::begin(const std::optional<QString>& folder) {
  refreshInstalled();
  if (folder) cwd = *folder;
  else if (const QStringList dirs = recentDirs(); !dirs.isEmpty()) cwd = dirs.first();
  else cwd = home_;
  open = true;
  applyInstalled(installed);
  note.clear();
  if (sizeChanged) sizeChanged();
  emit changed();
}

// The prompt stays for the next opening, and a launch already on the worker goes on.
void AgentLauncher::closeComposer() {
  open = false;
  note.clear();
  if (sizeChanged) sizeChanged();
  emit changed();
}

void AgentLauncher::toggleComposer() {
  if (open) closeComposer();
  else begin(std::nullopt);
}

void AgentLauncher::selectSource(const QString& next) {
  source = next;
  applySourceRule();
  emit changed();
}

void AgentLauncher::selectTarget(AgentLaunchTarget next) {
  target = next;
  emit changed();
}

void AgentLauncher::selectFolder(const QString& folder) {
  cwd = folder;
  emit changed();
}

// The emulator is stored at once, while source and target reach the settings only when a launch
// succeeds.
void AgentLauncher::selectEmulator(const QString& name) {
  target = AgentLaunchTarget::terminal;
  emulator = name;
  if (store_) store_->write(kLaunchEmulatorKey, name.toStdString());
  emit changed();
}

// A choice that is no longer installed is kept but not used. With no emulator at all this is "",
// and makeStep then takes the script for the terminal target.
QString AgentLauncher::emulatorInUse() const {
  if (emulators.contains(emulator)) return emulator;
  return emulators.value(0);
}

void AgentLauncher::launch() {
  // Cleared only by finishLaunch; until then a second call does nothing.
  if (launching) return;
  // A snapshot: edits made while the worker runs change neither the step nor the failure note nor
  // the record.
  const AgentLaunchRequest request{source, cwd, prompt, target, tmuxOuterBundle(consideredSessions()), emulatorInUse()};
  const auto step = makeStep(request);
  if (!step) return;
  launching = true;
  note.clear();
  emit changed();
  QPointer<AgentLauncher> self(this);
  worker_.start([self, step = *step, request, desktop = desktop] {
    const bool ok = executeStep(step, desktop);
    onMain(self, [ok, request](AgentLauncher& launcher) { launcher.finishLaunch(ok, request); });
  });
}

void AgentLauncher::finishLaunch(bool ok, const AgentLaunchRequest& request) {
  launching = false;
  if (!ok) {
    note = launchFailureText(request.target, english(), request.emulator);
    emit changed();
    return;
  }
  // The folder moves to the front without a duplicate, and five are kept: [a, b, c, d, e] with c
  // gives [c, a, b, d, e], with f it gives [f, a, b, c, d].
  QStringList next{request.cwd};
  for (const QString& d : launched)
    if (d != request.cwd) next << d;
  launched = next.mid(0, 5);
  savedTarget = request.target;
  if (store_) {
    // The keys must match those the constructor reads. The prompt is not part of the record.
    Json dirs = Json::array();
    for (const QString& d : launched) dirs.push_back(d.toStdString());
    store_->write(kLaunchRecordKey, dump_json(Json{{"dirs", dirs},
                                                   {"target", launchTargetName(request.target).toStdString()},
                                                   {"source", request.source.toStdString()}}));
  }
  prompt.clear();
  open = false;
  emit changed();
  if (collapseIsland) collapseIsland();
}

}  // namespace zarp::native_island
