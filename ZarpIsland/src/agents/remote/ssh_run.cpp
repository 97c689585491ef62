#include "agents/remote/ssh_run.h"

#include <QProcess>

#include "agents/remote/ssh_hosts.h"

namespace zarp::native_island {

namespace {

constexpr int kStartWaitMs = 10000;
constexpr int kEndGraceMs = 2000;

}  // namespace

QStringList sshCommonOptions() {
  return {"-o", "BatchMode=yes",          "-o", "ConnectTimeout=10",
          "-o", "ServerAliveInterval=30", "-o", "ServerAliveCountMax=3"};
}

QStringList SshCommand::arguments(const QStringList& rest) const { return sshCommonOptions() + options + rest; }

SshResult runSSH(const SshCommand& ssh, const QStringList& arguments, const std::optional<QString>& input,
                 std::chrono::milliseconds timeout) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (!input) process.setStandardInputFile(QProcess::nullDevice());
  process.start(ssh.program, ssh.arguments(arguments));
  if (!process.waitForStarted(kStartWaitMs)) return {-1, "ssh"};
  if (input) {
    process.write(input->toUtf8());
    process.closeWriteChannel();
  }
  if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
    process.terminate();
    if (!process.waitForFinished(kEndGraceMs)) {
      process.kill();
      process.waitForFinished(kEndGraceMs);
    }
    return {-2, remote_status::timedOut()};
  }
  const QString output = QString::fromUtf8(process.readAll());
  if (process.exitStatus() != QProcess::NormalExit) return {-1, output};
  return {process.exitCode(), output};
}

}  // namespace zarp::native_island
