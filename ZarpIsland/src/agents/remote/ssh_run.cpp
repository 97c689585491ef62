#include "agents/remote/ssh_run.h"

#include <string>
#include <vector>

#include "agents/remote/ssh_hosts.h"
#include "zarp/base/child_process.h"

namespace zarp::native_island {

QStringList sshCommonOptions() {
  return {"-o", "BatchMode=yes",          "-o", "ConnectTimeout=10",
          "-o", "ServerAliveInterval=30", "-o", "ServerAliveCountMax=3"};
}

QStringList SshCommand::arguments(const QStringList& rest) const { return sshCommonOptions() + options + rest; }

// The repository's own child process rather than QProcess: a deployment may
// still run on its thread when the application goes away. ssh and whatever
// it starts (a ProxyCommand) form a group of their own, ended together at
// the time-out.
SshResult runSSH(const SshCommand& ssh, const QStringList& arguments, const std::optional<QString>& input,
                 std::chrono::milliseconds timeout) {
  ChildSpec spec{.program = ssh.program.toStdString(), .input_from_null = !input, .own_group = true};
  for (const QString& argument : ssh.arguments(arguments)) spec.args.push_back(argument.toStdString());
  auto child = ChildProcess::start(spec);
  if (!child) return {-1, "ssh"};
  // A short script fits the pipe; a host that stops reading early is told
  // by its exit status.
  if (input) (void)child->write_input_and_close(input->toStdString());
  auto finished = child->finish(ChildDeadline{.at = std::chrono::steady_clock::now() + timeout});
  if (!finished) return {-1, "ssh"};
  if (finished->timed_out) return {-2, remote_status::timedOut()};
  // Output first: the script's status lines; then what ssh or the host's
  // shell reported.
  const QString output = QString::fromUtf8(QByteArray::fromStdString(finished->out + finished->err));
  if (!finished->exit_code) return {-1, output};
  return {*finished->exit_code, output};
}

}  // namespace zarp::native_island
