// One run of ssh to a remote host: the common options (batch mode, so it
// never prompts; a 10-second connect time-out; keep-alives that end a dead
// connection), then the caller's arguments, with a time-out on every run.
// Blocking: run it off the main thread.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace zarp::native_island {

inline constexpr char kSshProgram[] = "/usr/bin/ssh";

// Put in front of every other argument of every ssh run.
QStringList sshCommonOptions();

// Which ssh and what follows the common options before the caller's
// arguments: nothing for the user's own configuration; tests name a
// configuration file of their own ("-F", file).
struct SshCommand {
  QString program = kSshProgram;
  QStringList options;
  QStringList arguments(const QStringList& rest) const;
};

struct SshResult {
  // The exit status; -1 when ssh did not start or ended on a signal, -2 when
  // it outlived the time-out and was ended.
  int status = 0;
  // Standard output followed by standard error (invalid UTF-8 replaced);
  // "ssh" when it did not start, the time-out text after a time-out.
  QString output;
};

SshResult runSSH(const SshCommand& ssh, const QStringList& arguments, const std::optional<QString>& input,
                 std::chrono::milliseconds timeout);

}  // namespace zarp::native_island
