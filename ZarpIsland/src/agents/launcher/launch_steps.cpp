/*
 * Turns a launch request into one step and carries it out. makeStep only builds data: a link, a
 * script with its arguments, an emulator's command or a tmux window. executeStep runs it and
 * blocks meanwhile, so it belongs off the main thread. The prompt travels either as quoted text
 * for a shell that a script types into, or as separate arguments for programs started directly.
 * Emulator and tmux commands pass through runThenShell, so a shell remains after the agent ends.
 */
#include "agents/launcher/launch_steps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace zarp::native_island {

namespace {

// The text comes in as an argument and is never pasted into the script, so it needs quoting for
// the shell only. Each script ends with "ok", the answer executeStep tests for.
constexpr char kTerminalScript[] =
    "on run argv\n    tell application id \"com.apple.Terminal\"\n        do script (item 1 of argv)\n        "
    "activate\n    end tell\n    return \"ok\"\nend run";
constexpr char kItermScript[] =
    "on run argv\n    tell application id \"com.googlecode.iterm2\"\n        if (count of windows) is 0 then\n"
    "            create window with default profile\n        else\n"
    "            tell current window to create tab with default profile\n        end if\n"
    "        tell current session of current window to write text (item 1 of argv)\n        activate\n"
    "    end tell\n    return \"ok\"\nend run";
// Takes the folder first and the command second, the order makeStep gives them in. The linefeed
// enters the command.
constexpr char kGhosttyScript[] =
    "on run argv\n    tell application id \"com.mitchellh.ghostty\"\n"
    "        set config to new surface configuration\n"
    "        set initial working directory of config to (item 1 of argv)\n"
    "        set initial input of config to (item 2 of argv) & linefeed\n"
    "        if (count of windows) is 0 then\n            new window with configuration config\n        else\n"
    "            set createdTab to new tab in (first window) with configuration config\n"
    "            select tab createdTab\n        end if\n        activate\n    end tell\n    return \"ok\"\nend run";

}  // namespace

// These words are stored in the settings and matched by launchTargetNamed; changing one makes a
// remembered target unknown.
QString launchTargetName(AgentLaunchTarget target) {
  switch (target) {
    case AgentLaunchTarget::claudeDesktop: return "claudeDesktop";
    case AgentLaunchTarget::ghostty: return "ghostty";
    case AgentLaunchTarget::iterm: return "iterm";
    case AgentLaunchTarget::terminal: return "terminal";
    case AgentLaunchTarget::tmux: return "tmux";
  }
  return {};
}

std::optional<AgentLaunchTarget> launchTargetNamed(const QString& name) {
  for (AgentLaunchTarget t : kLaunchTargets)
    if (launchTargetName(t) == name) return t;
  return std::nullopt;
}

QString launchTargetTitle(AgentLaunchTarget target, bool english) {
  switch (target) {
    case AgentLaunchTarget::claudeDesktop: return english ? "Claude Desktop" : "Claude 桌面版";
    case AgentLaunchTarget::ghostty: return "Ghostty";
    case AgentLaunchTarget::iterm: return "iTerm";
    case AgentLaunchTarget::terminal: return english ? "Terminal" : "终端";
    case AgentLaunchTarget::tmux: return "tmux";
  }
  return {};
}

// Between single quotes a shell takes every character as it is except the quote itself, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString singleQuoted(const QString& text) {
  QString inner = text;
  inner.replace("'", "'\\''");
  return "'" + inner + "'";
}

// Text beyond ASCII is spelled in ASCII and rebuilt by the shell: é, the bytes C3 A9, becomes
// "$(printf '\303\251')". The outer double quotes keep the result one word.
QString printfQuoted(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  bool ascii = true;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 128) ascii = false;
  if (ascii) return singleQuoted(text);
  QString out = "\"$(printf '";
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    // printf would interpret % and \, a quote would end the string, and a leading - could pass for
    // an option. Three fixed digits keep a following digit apart: é1 ends in \2511.
    if (b < 0x20 || b >= 0x7F || c == '%' || c == '\'' || c == '-' || c == '\\') out += QString::asprintf("\\%03o", b);
    else out += QChar(b);
  }
  return out + "')\"";
}

namespace {

// Only these two words can come out, so the source never reaches a command line as text.
QString programWord(const QString& source) { return source == "codex" ? "codex" : "claude"; }

// The prompt on one line: its line breaks joined by spaces, horizontal
// white space trimmed from both ends.
QString promptLine(const QString& prompt) {
  // \r\n stands first so that it counts as one break: "a\r\nb" gives "a b" with a single space.
  // Breaks at the ends become spaces, so the edges are trimmed after the join.
  static const QRegularExpression breaks("\\r\\n|\\r|\\n|\\x{2028}|\\x{2029}");
  static const QRegularExpression edges("^[ \\t]+|[ \\t]+$");
  QString line = prompt.split(breaks).join(' ');
  line.remove(edges);
  return line;
}

}  // namespace

QString agentCommand(const QString& source, const QString& prompt, bool octal) {
  const QString program = programWord(source);
  const QString line = promptLine(prompt);
  if (line.isEmpty()) return program;
  return program + " " + (octal ? printfQuoted(line) : singleQuoted(line));
}

// Nothing is quoted, as no shell parses these. After "--" a prompt that begins with a dash is not
// read as an option. A single word gets a space, "login" becoming "login ", so it cannot equal a
// subcommand's name.
QStringList agentArguments(const QString& source, const QString& prompt) {
  const QString line = promptLine(prompt);
  if (line.isEmpty()) return {programWord(source)};
  static const QRegularExpression space("\\s");
  return {programWord(source), "--", line.contains(space) ? line : line + " "};
}

const QStringList& knownTerminalEmulators() {
  static const QStringList names{"x-terminal-emulator", "gnome-terminal", "konsole", "kitty", "ghostty", "xterm"};
  return names;
}

QStringList installedTerminalEmulators() {
  QStringList out;
  for (const QString& name : knownTerminalEmulators())
    if (!QStandardPaths::findExecutable(name).isEmpty()) out << name;
  return out;
}

// The command must come last. For konsole in /srv/app the result is --workdir /srv/app -e and then
// the command; a name without its own branch gets only -e.
QStringList emulatorArguments(const QString& emulator, const QString& cwd, const QStringList& command) {
  // Each takes the rest of its arguments as the program and its own
  // arguments, run without a shell; the folder is also the process's own
  // working folder, for those that have no option for it.
  if (emulator == "gnome-terminal") return QStringList{"--working-directory=" + cwd, "--"} + command;
  if (emulator == "konsole") return QStringList{"--workdir", cwd, "-e"} + command;
  if (emulator == "kitty") return QStringList{"--directory", cwd} + command;
  if (emulator == "ghostty") return QStringList{"--working-directory=" + cwd, "-e"} + command;
  return QStringList{"-e"} + command;  // xterm, and x-terminal-emulator as Debian's policy defines it
}

QString findAgentProgram(const QString& word) {
  if (const QString found = QStandardPaths::findExecutable(word); !found.isEmpty()) return found;
  const QString home = QDir::homePath();
  if (const QString found =
          QStandardPaths::findExecutable(word, {home + "/.local/bin", home + "/.npm-global/bin", home + "/.bun/bin"});
      !found.isEmpty())
    return found;
  return word;
}

// Blocks for up to a second to see whether the program survives its start. posix_spawn does not
// search PATH, so `program` must be a path. `environment` replaces this process's own entirely.
bool startDetached(const QString& program, const QStringList& args, const QString& cwd,
                   const QStringList& environment) {
  std::vector<std::string> argText{program.toStdString()};
  for (const QString& a : args) argText.push_back(a.toStdString());
  std::vector<std::string> envText;
  for (const QString& e : environment) envText.push_back(e.toStdString());
  // The pointers are taken once both text vectors are complete; a later push_back could move the
  // strings and leave them dangling.
  std::vector<char*> argv, envp;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // None of this program's descriptors (the hook socket, the display's)
  // reaches the terminal, whatever their close-on-exec flag.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A folder that no longer exists makes the spawn fail. With an empty one the program inherits
  // this process's folder.
  if (!cwd.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(cwd).constData());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session: it outlives this program and no signal of ours
  // reaches it. Signals back at their defaults for it.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // The mask, the defaults and the new session take effect only through these flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argText[0].c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return false;
  // A program that cannot start (no display, a bad option) ends at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    // Ending early with 0 counts as started, since an emulator may hand its window to a running
    // server and exit. Another code or a signal is a failure.
    if (ended == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ended < 0 && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running: reaped whenever it ends.
  std::thread([pid] {
    // Without this wait the ended terminal would stay a zombie while this program runs. The thread
    // holds only the pid, so it depends on no object's life.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
  }).detach();
  return true;
}

std::optional<AgentLaunchStep> makeStep(const AgentLaunchRequest& request) {
  const QString command = agentCommand(request.source, request.prompt, false);
  const QStringList arguments = agentArguments(request.source, request.prompt);
  switch (request.target) {
    case AgentLaunchTarget::claudeDesktop: {
      if (request.source != "claude") return std::nullopt;
      // A query value's usual encoding keeps "/" and ":"; "+" is encoded
      // too, so that it is never read as a space.
      const auto encode = [](const QString& value) { return QString::fromUtf8(QUrl::toPercentEncoding(value, "/:@")); };
      QString query = "folder=" + encode(request.cwd);
      // Only the ends are trimmed; line breaks inside the prompt stay, percent-encoded, unlike for
      // the other targets.
      const QString trimmed = request.prompt.trimmed();
      if (!trimmed.isEmpty()) query += "&q=" + encode(trimmed);
      return LaunchUrlStep{"claude://code/new?" + query};
    }
    case AgentLaunchTarget::ghostty:
      // The folder is an argument of its own, so no cd is needed, and the octal form keeps the
      // typed command in ASCII.
      return LaunchScriptStep{
          kGhosttyBundle, kGhosttyScript, {request.cwd, agentCommand(request.source, request.prompt, true)}};
    case AgentLaunchTarget::iterm:
      // With && the agent does not start in the wrong folder when cd fails.
      return LaunchScriptStep{
          "com.googlecode.iterm2", kItermScript, {"cd " + singleQuoted(request.cwd) + " && " + command}};
    case AgentLaunchTarget::terminal:
      // The desktop's terminal emulator where one is named; Terminal's
      // script otherwise.
      if (!request.emulator.isEmpty()) return LaunchEmulatorStep{request.cwd, request.emulator, arguments};
      return LaunchScriptStep{
          "com.apple.Terminal", kTerminalScript, {"cd " + singleQuoted(request.cwd) + " && " + command}};
    case AgentLaunchTarget::tmux: return LaunchTmuxStep{request.cwd, arguments, request.outer};
  }
  return std::nullopt;
}

QStringList filteredEnvironment(const QStringList& environment) {
  QStringList out;
  for (const QString& entry : environment) {
    const QString name = entry.section('=', 0, 0);
    // The two folder settings stay, so a new agent finds the same configuration. Other variables
    // with these prefixes go, so it does not take on those of a session this program was started
    // from: CLAUDECODE=1 is dropped.
    if (name != "CLAUDE_CONFIG_DIR" && name != "CODEX_HOME" &&
        (name.startsWith("CLAUDE") || name.startsWith("CODEX_") || name.startsWith("ZARP_ISLAND_")))
      continue;
    out << entry;
  }
  return out;
}

// `command` must not be empty. The "sh" after the script fills $0, so the agent's program is $1
// and "$@" is exactly the command.
QStringList runThenShell(QStringList command, const LaunchDesktop& desktop) {
  if (desktop.agentProgram) command[0] = desktop.agentProgram(command[0]);
  // The script is fixed; the agent and its prompt are its positional
  // parameters, which the shell passes on as they are and never reads as
  // code. When the agent ends the person's own shell takes the terminal.
  return QStringList{"/bin/sh", "-c", "\"$@\"; exec \"${SHELL:-/bin/sh}\"", "sh"} + command;
}

// The listed variables describe the terminal this program was started in; left in place, programs
// in the new window would take themselves to be in the old pane or tab.
QStringList emulatorEnvironment(const QStringList& environment) {
  static const QStringList outerTerminal{"TERM_PROGRAM",        "TERM_PROGRAM_VERSION", "TMUX",      "TMUX_PANE",
                                         "KITTY_WINDOW_ID",     "KITTY_LISTEN_ON",      "KITTY_PID", "WEZTERM_PANE",
                                         "WEZTERM_UNIX_SOCKET", "ITERM_SESSION_ID",     "WINDOWID"};
  QStringList out;
  for (const QString& entry : filteredEnvironment(environment))
    if (!outerTerminal.contains(entry.section('=', 0, 0))) out << entry;
  return out;
}

bool executeStep(const AgentLaunchStep& step, const LaunchDesktop& desktop) {
  if (const auto* url = std::get_if<LaunchUrlStep>(&step)) return desktop.openURL && desktop.openURL(url->url);
  if (const auto* script = std::get_if<LaunchScriptStep>(&step)) {
    const auto answer = desktop.runScript ? desktop.runScript(script->source, script->args, 120000) : std::nullopt;
    return answer && answer->trimmed() == "ok";
  }
  QStringList command;
  if (const auto* emulator = std::get_if<LaunchEmulatorStep>(&step)) {
    command = runThenShell(emulator->command, desktop);
    // Looked up again, as it may have gone since the probe. emulatorArguments gets the name and
    // not this path, because it compares names.
    const QString program = QStandardPaths::findExecutable(emulator->emulator);
    if (program.isEmpty()) return false;
    return startDetached(program, emulatorArguments(emulator->emulator, emulator->cwd, command), emulator->cwd,
                         emulatorEnvironment(QProcessEnvironment::systemEnvironment().toStringList()));
  }
  // std::get throws on any other alternative, so a new kind of step needs its own branch above.
  const auto& tmux = std::get<LaunchTmuxStep>(step);
  if (!desktop.tmux) return false;
  // More than one argument: tmux runs them itself (execvp), no shell reads
  // them.
  command = runThenShell(tmux.command, desktop);
  // -P with -F prints the new window's id, such as @7, which shows that it was made. Without -d it
  // becomes its session's current window.
  const auto window =
      runBounded(*desktop.tmux, QStringList{"new-window", "-P", "-F", "#{window_id}", "-c", tmux.cwd, "--"} + command,
                 kLaunchTmuxTimeoutMs);
  const QString id = window ? window->trimmed() : QString();
  if (id.isEmpty()) return false;
  // The terminal that shows the user's most recently active client.
  if (desktop.raiseWindowOf) {
    // Starting at -1 lets an activity of 0 count; client stays 0 when no line can be read. Of
    // "1700000100 4120" and "1700000300 4188" the second wins.
    qint64 newest = -1, client = 0;
    const auto clients =
        runBounded(*desktop.tmux, {"list-clients", "-F", "#{client_activity} #{client_pid}"}, kLaunchTmuxTimeoutMs);
    for (const QString& line : clients.value_or(QString()).split('\n', Qt::SkipEmptyParts)) {
      const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
      bool activityOk = false, pidOk = false;
      if (parts.size() != 2) continue;
      const qint64 activity = parts[0].toLongLong(&activityOk);
      const qint64 pid = parts[1].toInt(&pidOk);
      if (activityOk && pidOk && activity > newest) {
        newest = activity;
        client = pid;
      }
    }
    // The window belongs to an ancestor of the client, so its lineage is offered, at most 12
    // processes long. The answer is ignored: the agent's window already exists, and failing to
    // raise it is no failed launch.
    if (client > 1) desktop.raiseWindowOf(processLineage(client).mid(0, 12));
  }
  return true;
}

}  // namespace zarp::native_island
