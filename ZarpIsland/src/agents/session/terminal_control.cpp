/*
 * Finds the kitty or WezTerm window that holds a session and drives it through that terminal's own
 * command line. terminalControlOf reads a window id and socket from the environment of the
 * processes on a tty, and the other calls take that result together with the program's path. Those
 * variables can be inherited by a program running elsewhere, so terminalControlAnswers has to
 * confirm the window before text is sent to it. Each command passes through runCli, which blocks
 * until the child ends or its time is up and turns each failure into none.
 */
#include "agents/session/terminal_control.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <chrono>

#include "agents/sessions/tty_probe.h"
#include "zarp/base/child_process.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

constexpr int kTerminalCliTimeoutMs = 5000;
// An environment larger than this is not read to its end.
constexpr qint64 kEnvironmentLimit = 256 * 1024;

// The two fixed folders come before PATH, whose folders are tried in their own order; the first
// executable regular file wins. Links are followed, so a link to an executable counts too.
std::optional<QString> installed(const QString& name) {
  QStringList candidates{"/usr/bin/" + name, "/usr/local/bin/" + name};
  for (const QString& folder : qEnvironmentVariable("PATH").split(':', Qt::SkipEmptyParts))
    candidates << folder + "/" + name;
  for (const QString& candidate : candidates) {
    const QFileInfo info(candidate);
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
  }
  return std::nullopt;
}

// A process that has ended or belongs to another user gives an empty table, which the caller
// treats like a process that names no terminal.
QHash<QString, QString> environmentOf(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
  QHash<QString, QString> values;
  if (!file.open(QIODevice::ReadOnly)) return values;
  for (const QByteArray& entry : file.read(kEnvironmentLimit).split('\0')) {
    const qsizetype equals = entry.indexOf('=');
    // Splits at the first '=' only, so "A=b=c" gives A the value "b=c". The empty piece after the
    // last NUL, and an entry with no name, are dropped.
    if (equals > 0) values.insert(QString::fromUtf8(entry.left(equals)), QString::fromUtf8(entry.mid(equals + 1)));
  }
  return values;
}

// Each run gets this process's environment with the terminal's socket
// named the way its command line reads it.
std::optional<QString> runCli(const TerminalControl& control, const QString& program, const QStringList& args,
                              const std::optional<QString>& input) {
  ChildSpec spec;
  spec.program = program.toStdString();
  for (const QString& arg : args) spec.args.push_back(arg.toStdString());
  // A command without input reads end of file at once and can't wait on this program's own
  // standard input.
  spec.input_from_null = !input.has_value();
  spec.own_group = true;
  // WezTerm takes its socket from the environment, while kitty gets it as an argument from
  // kittyCommand. With an empty socket no environment is set here.
  if (control.kind == TerminalControl::Kind::wezterm && !control.socket.isEmpty()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WEZTERM_UNIX_SOCKET", control.socket);
    std::vector<std::string> entries;
    for (const QString& entry : environment.toStringList()) entries.push_back(entry.toStdString());
    spec.environment = entries;
  }
  auto child = ChildProcess::start(spec);
  if (!child.ok()) return std::nullopt;
  if (input && !child->write_input_and_close(input->toStdString()).ok()) return std::nullopt;
  auto output = child->finish({std::chrono::steady_clock::now() + std::chrono::milliseconds(kTerminalCliTimeoutMs),
                               std::chrono::milliseconds(200)});
  // Output counts only with exit code 0. A command that succeeds and prints nothing still gives a
  // value, an empty string, which is why callers test has_value() and not the text.
  if (!output.ok() || output->exit_code != 0) return std::nullopt;
  return QString::fromUtf8(output->out.data(), static_cast<qsizetype>(output->out.size()));
}

QStringList kittyCommand(const TerminalControl& control, const QStringList& rest) {
  return QStringList{"@", "--to", control.socket} + rest;
}

}  // namespace

std::optional<QString> kittyPath() { return installed("kitty"); }
std::optional<QString> weztermPath() { return installed("wezterm"); }

std::optional<TerminalControl> terminalControlOf(const QString& tty) {
  if (tty.isEmpty()) return std::nullopt;
  const std::optional<QList<qint64>> pids = processesOnTerminal(tty);
  if (!pids) return std::nullopt;
  for (qint64 pid : *pids) {
    const QHash<QString, QString> environment = environmentOf(pid);
    const QString kittyWindow = environment.value("KITTY_WINDOW_ID");
    const QString kittySocket = environment.value("KITTY_LISTEN_ON");
    // kitty needs both values, as each command to it names the socket after "--to"; a window id
    // alone falls through to the WezTerm check. For WezTerm the pane alone is enough, and its
    // socket may stay empty.
    if (!kittyWindow.isEmpty() && !kittySocket.isEmpty())
      return TerminalControl{TerminalControl::Kind::kitty, kittyWindow, kittySocket};
    if (const QString pane = environment.value("WEZTERM_PANE"); !pane.isEmpty())
      return TerminalControl{TerminalControl::Kind::wezterm, pane, environment.value("WEZTERM_UNIX_SOCKET")};
  }
  return std::nullopt;
}

namespace {

// An id that is missing or no integer becomes "", which can't equal the window id of a control
// from terminalControlOf, as that is never empty.
std::string idText(const Json& id) { return id.is_number_integer() ? std::to_string(id.get<long long>()) : ""; }

// kitty's window of `control` as its listing gives it, when it runs one of
// the processes on `tty`; `focused` when kitty shows it and has the
// keyboard (its own window, tab and window are focused).
struct KittyWindow {
  bool focused = false;
};
std::optional<KittyWindow> kittyWindowOn(const Json& listing, const std::string& window, const QString& tty) {
  const std::optional<QList<qint64>> onTerminal = processesOnTerminal(tty);
  if (!onTerminal || !listing.is_array()) return std::nullopt;
  // A key that is absent or not a boolean reads as false, so an incomplete listing never reports
  // focus.
  const auto flag = [](const Json& object, const char* key) {
    const Json value = object.value(key, Json());
    return value.is_boolean() && value.get<bool>();
  };
  for (const Json& osWindow : listing) {
    if (!osWindow.is_object() || !osWindow.value("tabs", Json()).is_array()) continue;
    for (const Json& tab : osWindow["tabs"]) {
      if (!tab.is_object() || !tab.value("windows", Json()).is_array()) continue;
      for (const Json& entry : tab["windows"]) {
        if (!entry.is_object() || idText(entry.value("id", Json())) != window) continue;
        const Json pid = entry.value("pid", Json());
        // The id matches but its process is not on `tty`: the variables came from another window,
        // so the search ends with none.
        if (!pid.is_number_integer() || !onTerminal->contains(pid.get<qint64>())) return std::nullopt;
        // Each level has its own flag, and all three must hold: a window focused within its tab
        // still gives false while another OS window has the keyboard.
        return KittyWindow{flag(osWindow, "is_focused") && flag(tab, "is_focused") && flag(entry, "is_focused")};
      }
    }
  }
  return std::nullopt;
}

// Both programs list their windows as a JSON array, and any other output counts as no answer.
// "--no-auto-start" keeps WezTerm from starting a server merely because it was asked.
std::optional<Json> listing(const TerminalControl& control, const QString& program) {
  const bool kitty = control.kind == TerminalControl::Kind::kitty;
  const std::optional<QString> listed =
      kitty ? runCli(control, program, kittyCommand(control, {"ls"}), std::nullopt)
            : runCli(control, program, {"cli", "--no-auto-start", "list", "--format", "json"}, std::nullopt);
  if (!listed) return std::nullopt;
  auto parsed = parse_json(listed->toStdString(), DuplicateKeys::keep_last);
  if (!parsed.ok() || !parsed->is_array()) return std::nullopt;
  return *parsed;
}

}  // namespace

// kitty's window is matched by its process id against the processes on `tty`, WezTerm's pane by
// the tty name it reports.
bool terminalControlAnswers(const TerminalControl& control, const QString& program, const QString& tty) {
  const std::optional<Json> listed = listing(control, program);
  if (!listed) return false;
  const std::string window = control.window.toStdString();
  if (control.kind == TerminalControl::Kind::kitty) return kittyWindowOn(*listed, window, tty).has_value();
  // WezTerm names each pane's tty.
  for (const Json& pane : *listed)
    if (pane.is_object() && idText(pane.value("pane_id", Json())) == window)
      return pane.value("tty_name", Json()).is_string() && pane["tty_name"].get<std::string>() == tty.toStdString();
  // The terminal answered, but no pane has this id, for instance because it was closed.
  return false;
}

// None means unknown and must be kept apart from false, which says that kitty listed the window
// without focus.
std::optional<bool> terminalWindowFocused(const TerminalControl& control, const QString& program, const QString& tty) {
  if (control.kind != TerminalControl::Kind::kitty) return std::nullopt;
  const std::optional<Json> listed = listing(control, program);
  if (!listed) return std::nullopt;
  const std::optional<KittyWindow> found = kittyWindowOn(*listed, control.window.toStdString(), tty);
  if (!found) return std::nullopt;
  return found->focused;
}

bool sendTerminalText(const TerminalControl& control, const QString& program, const QString& text) {
  // Read from standard input, the text goes as it is: kitty reads escapes
  // in a text given as an argument, and WezTerm would paste it bracketed.
  if (control.kind == TerminalControl::Kind::kitty)
    return runCli(control, program, kittyCommand(control, {"send-text", "--match", "id:" + control.window, "--stdin"}),
                  text)
        .has_value();
  return runCli(control, program, {"cli", "--no-auto-start", "send-text", "--pane-id", control.window, "--no-paste"},
                text)
      .has_value();
}

// An empty string is a successful read; none means the command failed or ran out of time.
std::optional<QString> readTerminalText(const TerminalControl& control, const QString& program) {
  if (control.kind == TerminalControl::Kind::kitty)
    return runCli(control, program, kittyCommand(control, {"get-text", "--match", "id:" + control.window}),
                  std::nullopt);
  return runCli(control, program, {"cli", "--no-auto-start", "get-text", "--pane-id", control.window}, std::nullopt);
}

bool focusTerminalWindow(const TerminalControl& control, const QString& program) {
  if (control.kind == TerminalControl::Kind::kitty)
    return runCli(control, program, kittyCommand(control, {"focus-window", "--match", "id:" + control.window}),
                  std::nullopt)
        .has_value();
  return runCli(control, program, {"cli", "--no-auto-start", "activate-pane", "--pane-id", control.window},
                std::nullopt)
      .has_value();
}

}  // namespace zarp::native_island
