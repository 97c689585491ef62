// Terminals whose own command line takes keys for one of their windows:
// kitty (`kitty @ send-text`, through the socket it listens on) and WezTerm
// (`wezterm cli send-text`). Which of them holds a session is read from the
// environment those terminals give the programs they start (KITTY_WINDOW_ID
// with KITTY_LISTEN_ON; WEZTERM_PANE, with WEZTERM_UNIX_SOCKET when set), in
// /proc/<pid>/environ of the processes on the session's terminal. The
// commands run without a shell, bounded in time; call off the main thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zarp::native_island {

struct TerminalControl {
  enum class Kind { kitty, wezterm };
  Kind kind = Kind::kitty;
  QString window;  // kitty's window id, WezTerm's pane id
  QString socket;  // KITTY_LISTEN_ON, WEZTERM_UNIX_SOCKET ("" for WezTerm's default)
  bool operator==(const TerminalControl&) const = default;
};

// The programs where they are installed (the usual places, then PATH).
std::optional<QString> kittyPath();
std::optional<QString> weztermPath();

// The terminal that started the processes on `tty`, when it is one of
// these; from the environment of the first such process that names one.
std::optional<TerminalControl> terminalControlOf(const QString& tty);

// Whether the terminal answers its own command line now (kitty only with
// remote control allowed on that socket, WezTerm with its mux running) and
// its window is the one on `tty`: the variables may have been inherited by
// a program started from that terminal in another one, whose input must
// not go to the old window.
bool terminalControlAnswers(const TerminalControl& control, const QString& program, const QString& tty);

// Whether the terminal shows the window on `tty` and has the keyboard, as
// kitty tells (its window, tab and own window focused); none for WezTerm
// and when it cannot be told.
std::optional<bool> terminalWindowFocused(const TerminalControl& control, const QString& program, const QString& tty);

// Types `text` into the window exactly as given (no escapes are read from
// it): "\r" is Enter, "\x1b" Escape, "\x1b[Z" Shift+Tab.
bool sendTerminalText(const TerminalControl& control, const QString& program, const QString& text);
// The text the window shows now.
std::optional<QString> readTerminalText(const TerminalControl& control, const QString& program);
// Brings the window (its tab and its own window) forward.
bool focusTerminalWindow(const TerminalControl& control, const QString& program);

}  // namespace zarp::native_island
