/*
 * Brings the user to the place where a session runs by building an ordered list of steps and
 * trying them until one reports success. jumpPlan picks the steps from the session's fields, from
 * the most exact target down to merely finding its application, and runJumpPlan hands them in turn
 * to runJumpStep. A step that returns false is not an error but passes control to the next. Links,
 * scripts and window raising go through the callbacks in JumpDesktop, while tmux and /proc are
 * asked directly. These calls can block for seconds, since child processes get up to 5 seconds and
 * scripts are given 20.
 */
#include "agents/jump/jump_plan.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>

#include <unistd.h>

#include "agents/session/terminal_control.h"
#include "agents/sessions/session_rules.h"
#include "agents/sessions/tty_probe.h"
#include "agents/transcripts/transcript_window.h"
#include "zarp/base/child_process.h"

namespace zarp::native_island {

namespace {

using Kind = AgentJumpStep::Kind;
using Target = AgentTerminalTarget::Kind;

// How far above the processes on a tty its terminal's window is looked for.
constexpr qsizetype kTerminalAncestorsAsked = 4;

// Prints one line for each terminal: its id, a tab, its name. runJumpStep counts the lines and
// cuts the id out at the tab, so the format must stay in step with it.
constexpr char kGhosttyListScript[] = R"(on run argv
  set target to item 1 of argv
  set out to ""
  tell application id "com.mitchellh.ghostty"
    if target is "" then
      set found to every terminal
    else
      set found to every terminal whose working directory is target
    end if
    repeat with t in found
      set out to out & (id of t) & (character id 9) & (name of t) & linefeed
    end repeat
  end tell
  return out
end run)";

std::optional<QString> runTmux(const QString& tmux, const QStringList& args) { return runBounded(tmux, args, 5000); }

}  // namespace

// Returns the output only when the program started, finished in time and exited with 0. Success
// without output is an empty string, not nullopt, so callers test has_value. The deadline uses the
// steady clock, which changes to the system time do not move, and null input keeps the child from
// waiting for someone to type.
std::optional<QString> runBounded(const QString& program, const QStringList& args, int timeoutMs) {
  ChildSpec spec;
  spec.program = program.toStdString();
  for (const QString& arg : args) spec.args.push_back(arg.toStdString());
  spec.input_from_null = true;
  spec.own_group = true;
  auto child = ChildProcess::start(spec);
  if (!child.ok()) return std::nullopt;
  auto output = child->finish(
      {std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(200)});
  if (!output.ok() || output->exit_code != 0) return std::nullopt;
  return QString::fromUtf8(output->out.data(), static_cast<qsizetype>(output->out.size()));
}

// One terminal name can stand for several applications, as vscode does with three. An unknown name
// such as tmux gives an empty list.
QStringList terminalBundles(const QString& terminal) {
  static const QHash<QString, QStringList> table{
      {"Apple_Terminal", {"com.apple.Terminal"}},
      {"iTerm.app", {"com.googlecode.iterm2"}},
      {"ghostty", {"com.mitchellh.ghostty"}},
      {"WezTerm", {"com.github.wez.wezterm"}},
      {"vscode", {"com.microsoft.VSCode", "com.todesktop.230313mzl4w4u92", "com.exafunction.windsurf"}},
      {"WarpTerminal", {"dev.warp.Warp-Stable"}},
      {"zed", {"dev.zed.Zed"}},
      {"kitty", {"net.kovidgoyal.kitty"}},
      {"Alacritty", {"org.alacritty"}},
  };
  return table.value(terminal);
}

// Tmux and window targets have no script; runJumpStep deals with them before it asks for a bundle.
QString terminalScriptBundle(Target kind) {
  switch (kind) {
    case Target::appleTerminal: return "com.apple.Terminal";
    case Target::iterm: return "com.googlecode.iterm2";
    case Target::ghostty: return "com.mitchellh.ghostty";
    case Target::tmux:
    case Target::window: return {};
  }
  return {};
}

// The scripts share a contract with runJumpStep: they return "ok" once the terminal is selected,
// and any other answer counts as failure. Their arguments are read by position, so a change here
// needs the same change there.
QString terminalSelectScript(Target kind) {
  switch (kind) {
    case Target::appleTerminal:
      return R"(on run argv
  set target to item 1 of argv
  tell application id "com.apple.Terminal"
    repeat with w in windows
      repeat with t in tabs of w
        if tty of t is target then
          set miniaturized of w to false
          set selected of t to true
          set index of w to 1
          activate
          return "ok"
        end if
      end repeat
    end repeat
  end tell
  return "miss"
end run)";
    // Either the session id or the tty is enough, and an empty one is ignored so that it cannot
    // match by accident. The `try` lets the selection go on when the window cannot be taken out of
    // the Dock.
    case Target::iterm:
      return R"(on run argv
  set sid to item 1 of argv
  set target to item 2 of argv
  tell application id "com.googlecode.iterm2"
    repeat with w in windows
      repeat with t in tabs of w
        repeat with s in sessions of t
          if (sid is not "" and (id of s) is sid) or (target is not "" and (tty of s) is target) then
            try
              set miniaturized of w to false
            end try
            select w
            select t
            select s
            activate
            return "ok"
          end if
        end repeat
      end repeat
    end repeat
  end tell
  return "miss"
end run)";
    // The id comes from the list script above, because a session itself carries no Ghostty id.
    case Target::ghostty:
      return R"(on run argv
  tell application id "com.mitchellh.ghostty"
    focus (first terminal whose id is (item 1 of argv))
    activate
  end tell
  return "ok"
end run)";
    case Target::tmux:
    case Target::window: return {};
  }
  return {};
}

// The order is the order of preference, as the first step that succeeds ends the jump. At most one
// terminal step is added, and the activate step always comes last.
QList<AgentJumpStep> jumpPlan(const AgentSession& session, const QString& home) {
  if (session.isOwnAssistantSession()) return {AgentJumpStep{Kind::zarpWindow, {}, {}, {}}};
  QList<AgentJumpStep> plan;
  if (isClaudeDesktopApp(session)) plan.append({Kind::claudeDesktop, session.id, {}, {}});
  if (session.source == "codex") plan.append({Kind::codexThread, session.id, {}, {}});
  const QString& term = session.terminal;
  // The order of these tests matters: a ghostty session with a tty on this machine takes the tmux
  // or window branch, and the search by folder is left for one without a tty or on a remote host.
  if (term == "Apple_Terminal" && !session.tty.isEmpty())
    plan.append({Kind::terminal, {}, {Target::appleTerminal, session.tty, {}, {}}, {}});
  else if (term == "iTerm.app" && (!session.itermSession.isEmpty() || !session.tty.isEmpty()))
    plan.append({Kind::terminal, {}, {Target::iterm, session.tty, session.itermSession, {}}, {}});
  else if (!session.host && !session.tty.isEmpty())
    // Any terminal of this machine (a remote session's tty is the remote
    // machine's): tmux by its pane, the others by their window.
    plan.append({Kind::terminal, {}, {term == "tmux" ? Target::tmux : Target::window, session.tty, {}, {}}, {}});
  else if (term == "ghostty" && !session.cwd.isEmpty())
    plan.append({Kind::terminal, {}, {Target::ghostty, session.tty, {}, session.cwd}, {}});
  // The session's own bundle comes first, or else the one found for its design project, then those
  // of its terminal. A vscode session with the bundle com.microsoft.VSCode thus lists that one
  // once, followed by the other two.
  QStringList bundles;
  if (!session.bundle.isEmpty()) bundles.append(session.bundle);
  else if (auto design = openDesignProjectName(session, home)) bundles.append(design->second);
  for (const QString& bundle : terminalBundles(term))
    if (!bundles.contains(bundle)) bundles.append(bundle);
  bundles.removeDuplicates();
  plan.append({Kind::activate, {}, {}, bundles});
  return plan;
}

// Stands in where scripts cannot run: the answer is nullopt, which does not equal "ok", so a
// script step fails and the plan moves on.
ScriptRunner unavailableScriptRunner() {
  return [](const QString&, const QStringList&, int) -> std::optional<QString> { return std::nullopt; };
}

// The fixed folders are tried before PATH, and the first executable file wins. A folder in PATH
// may be relative, hence the absolute path.
std::optional<QString> tmuxPath() {
  QStringList candidates{"/opt/homebrew/bin/tmux", "/usr/local/bin/tmux", "/usr/bin/tmux"};
  for (const QString& folder : qEnvironmentVariable("PATH").split(':', Qt::SkipEmptyParts))
    candidates << folder + "/tmux";
  for (const QString& candidate : candidates) {
    const QFileInfo info(candidate);
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
  }
  return std::nullopt;
}

// True means that xdg-open exited with 0 within 5 seconds.
bool openURLWithXdgOpen(const QString& url) { return runBounded("/usr/bin/xdg-open", {url}, 5000).has_value(); }

// A file that cannot be opened reads as empty text, so a search in it finds nothing.
QString readFileHead(const QString& path, qint64 length) {
  QFile file;
  if (!openForeignFile(file, path)) return {};
  return QString::fromUtf8(readFirstBytes(file, length));
}

// The dash before the id is part of the match: for the id abc, rollout-x-abc.jsonl fits and
// rollout-xabc.jsonl does not. The first file that fits decides, whatever its head says.
bool isCodexDesktopThread(const QString& id, const QString& folder) {
  if (id.isEmpty()) return false;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  const QString suffix = "-" + id + ".jsonl";
  while (it.hasNext()) {
    const QString path = it.next();
    const QString name = it.fileName();
    if (!name.startsWith("rollout-") || !name.endsWith(suffix)) continue;
    static const QRegularExpression originator(R"re("originator"\s*:\s*"Codex Desktop")re");
    return originator.match(readFileHead(path)).hasMatch();
  }
  return false;
}

// The option -a lists the panes of all sessions. A line with /dev/pts/3, %5, work, 1 and 0 gives
// the target %5 in the session work, active in its window, while that window is not the current
// one. The tty must be spelled as tmux prints it.
std::optional<TmuxPane> tmuxPaneOfTty(const QString& tmux, const QString& tty) {
  if (tty.isEmpty()) return std::nullopt;
  const std::optional<QString> out = runTmux(
      tmux, {"list-panes", "-a", "-F", "#{pane_tty}\t#{pane_id}\t#{session_name}\t#{pane_active}\t#{window_active}"});
  if (!out) return std::nullopt;
  for (const QString& line : out->split('\n', Qt::SkipEmptyParts)) {
    const QStringList parts = line.split('\t');
    if (parts.size() < 5 || parts[0] != tty) continue;
    return TmuxPane{parts[1], parts[2], parts[3] == "1", parts[4] == "1"};
  }
  return std::nullopt;
}

// Empty both when tmux fails and when no client shows the session.
QList<qint64> tmuxClientPids(const QString& tmux, const QString& session) {
  QList<qint64> pids;
  const std::optional<QString> out = runTmux(tmux, {"list-clients", "-F", "#{client_pid}\t#{client_session}"});
  if (!out) return pids;
  for (const QString& line : out->split('\n', Qt::SkipEmptyParts)) {
    const QStringList parts = line.split('\t');
    if (parts.size() >= 2 && parts[1] == session) pids.append(parts[0].toLongLong());
  }
  return pids;
}

bool selectTmuxPane(const QString& tmux, const TmuxPane& pane) {
  // The window first (the pane's own window becomes current in its
  // session), then the pane inside it.
  if (!runTmux(tmux, {"select-window", "-t", pane.target})) return false;
  return runTmux(tmux, {"select-pane", "-t", pane.target}).has_value();
}

// Lists the process itself first, then its parents from the nearest up, leaving out process 1. A
// limit of 64 and the check for repeats end the walk even if ids are reused while it runs. When a
// stat file cannot be read, what was gathered so far is returned.
QList<qint64> processLineage(qint64 pid) {
  QList<qint64> lineage;
  while (pid > 1 && lineage.size() < 64 && !lineage.contains(pid)) {
    lineage.append(pid);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) break;
    const QByteArray text = stat.read(4096);
    // The program name stands in parentheses and may hold spaces or parentheses itself, so the
    // last one is searched for. In "310 (my (x) sh) S 300 ..." the text after it splits into S and
    // 300, and the second field is the parent.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) break;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 2) break;
    pid = fields[1].toLongLong();
  }
  return lineage;
}

bool raiseTerminalOfTty(const QString& tty, const JumpDesktop& desktop) {
  const std::optional<QList<qint64>> onTerminal = processesOnTerminal(tty);
  if (!onTerminal || onTerminal->isEmpty()) return false;
  // kitty and WezTerm hold many tabs in one window: their own command line
  // selects the session's first.
  if (const std::optional<TerminalControl> control = terminalControlOf(tty)) {
    const std::optional<QString> program = control->kind == TerminalControl::Kind::kitty ? kittyPath() : weztermPath();
    // Selecting the tab is an extra: if it fails or no program is found, the window is still
    // raised below.
    if (program && terminalControlAnswers(*control, *program, tty)) focusTerminalWindow(*control, *program);
  }
  // The terminal program's window: the nearest ancestor of the processes on
  // the tty that has one (the shell's parent for most terminals, a few
  // levels up for editors' terminals). Never this program's own window: a
  // terminal it started is its child.
  QList<qint64> lineage;
  for (qint64 pid : *onTerminal) {
    const QList<qint64> up = processLineage(pid);
    qsizetype above = 0;
    for (qint64 ancestor : up) {
      // Processes on the tty itself do not count towards the limit. With 300 and its child 310 on
      // the tty, and 200 and 150 above them, the walk from 310 skips 310 and 300 and adds 200,
      // then 150.
      if (onTerminal->contains(ancestor)) continue;
      if (++above > kTerminalAncestorsAsked) break;
      if (ancestor != ::getpid() && !lineage.contains(ancestor)) lineage.append(ancestor);
    }
  }
  return desktop.raiseWindowOf && desktop.raiseWindowOf(lineage);
}

bool runJumpStep(const AgentJumpStep& step, const JumpDesktop& desktop) {
  switch (step.kind) {
    case Kind::claudeDesktop: {
      const QString id = QString::fromUtf8(QUrl::toPercentEncoding(step.id));
      return desktop.openURL && desktop.openURL("claude://resume?session=" + id);
    }
    case Kind::codexThread: {
      // A Codex session that was not started in the desktop app fails here, so the plan goes on to
      // its terminal.
      if (!isCodexDesktopThread(step.id, desktop.home + "/.codex/sessions")) return false;
      // The listed characters may stand in a path segment and stay as they are. A slash is not
      // among them and gets encoded, so the id remains one segment.
      const QString id = QString::fromUtf8(QUrl::toPercentEncoding(step.id, "-._~!$&'()*+,;=:@"));
      return desktop.openURL && desktop.openURL("codex://threads/" + id);
    }
    case Kind::terminal: {
      const AgentTerminalTarget& target = step.target;
      if (target.kind == Target::tmux || target.kind == Target::window) {
        // A pane of tmux even when the agent did not say so (a terminal
        // name set outside tmux is kept inside it).
        if (const std::optional<TmuxPane> pane = tmuxPaneOfTty(desktop.tmux, target.tty)) {
          if (!selectTmuxPane(desktop.tmux, *pane)) return false;
          // The terminal that shows the session: the window of a client's
          // nearest ancestor that has one.
          QList<qint64> lineage;
          for (qint64 client : tmuxClientPids(desktop.tmux, pane->session)) lineage += processLineage(client);
          // The result is not looked at: with the pane selected the step counts as done, even if
          // no client is attached.
          if (desktop.raiseWindowOf) desktop.raiseWindowOf(lineage);
          return true;
        }
        if (target.kind == Target::tmux) return false;
        return raiseTerminalOfTty(target.tty, desktop);
      }
      // Asked first because telling an application something in AppleScript would launch it when
      // it is not running.
      if (!desktop.applicationRunning(terminalScriptBundle(target.kind))) return false;
      if (target.kind == Target::ghostty) {
        // Ghostty's terminals in the session's folder; one of them is it.
        const std::optional<QString> listed = desktop.runScript(kGhosttyListScript, {target.cwd}, 20000);
        if (!listed) return false;
        const QStringList lines = listed->split('\n', Qt::SkipEmptyParts);
        // Two terminals in the same folder cannot be told apart, so anything but exactly one line
        // gives up and leaves the session to the next step.
        if (lines.size() != 1) return false;
        const QString id = lines[0].section('\t', 0, 0);
        return !id.isEmpty() && desktop.runScript(terminalSelectScript(target.kind), {id}, 20000) == QString("ok");
      }
      // The order follows the script: iTerm reads the session id as item 1 and the tty as item 2,
      // Terminal reads the tty alone.
      const QStringList arguments =
          target.kind == Target::iterm ? QStringList{target.session, target.tty} : QStringList{target.tty};
      return desktop.runScript(terminalSelectScript(target.kind), arguments, 20000) == QString("ok");
    }
    case Kind::activate:
      for (const QString& bundle : step.bundles)
        if (desktop.applicationRunning(bundle)) return true;
      return false;
    case Kind::zarpWindow: return false;
  }
  return false;
}

void runJumpPlan(const QList<AgentJumpStep>& plan, const JumpDesktop& desktop) {
  for (const AgentJumpStep& step : plan)
    if (runJumpStep(step, desktop)) return;
}

}  // namespace zarp::native_island
