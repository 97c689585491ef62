#include "agents/remote/remote_hosts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <thread>

#include "agents/remote/remote_install.h"
#include "agents/sessions/display_text.h"

namespace zarp::native_island {

namespace {

constexpr std::chrono::seconds kDeployTimeout{60};
constexpr std::chrono::seconds kStaleSocketTimeout{20};
constexpr int kTunnelStartWaitMs = 10000;
constexpr int kTunnelEndGraceMs = 5000;

void onMain(std::function<void()> task) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

// Ends a tunnel that is no longer tracked: SIGTERM, SIGKILL if it lingers;
// the process object goes once the process has.
void endProcess(QProcess* process) {
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
    return;
  }
  process->terminate();
  QTimer::singleShot(kTunnelEndGraceMs, process, [process] { process->kill(); });
}

}  // namespace

DeployOutcome deployOutcome(const SshResult& run) {
  if (run.output.contains(kRemoteNoPython)) return {remote_status::noPython(), std::nullopt};
  if (run.status == 0) {
    for (const QString& line : run.output.split('\n')) {
      if (!line.startsWith(kRemoteHomeLine)) continue;
      const QString home = trimBlanksAndBreaks(line.mid(qsizetype(sizeof kRemoteHomeLine) - 1));
      if (usableRemoteHome(home)) return {remote_status::deployed(), home};
      break;
    }
  }
  return {remote_status::failed(run.output), std::nullopt};
}

RemoteHosts::RemoteHosts(QString home, QObject* parent) : QObject(parent), home_(std::move(home)) {}

RemoteHosts::~RemoteHosts() {
  // The tunnels and those still ending after a sync.
  const QList<QProcess*> processes = findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
  for (QProcess* process : processes) {
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) process->terminate();
  }
  for (QProcess* process : processes) {
    if (process->state() == QProcess::NotRunning) continue;
    if (!process->waitForFinished(1000)) process->kill();
    process->waitForFinished(1000);
  }
}

Json RemoteHosts::statusObject() const {
  Json object = Json::object();
  for (const auto& [host, text] : status_) object[host.toStdString()] = text.toStdString();
  return object;
}

void RemoteHosts::setStatus(const QString& host, const QString& text) {
  auto found = status_.find(host);
  if (found != status_.end() && found->second == text) return;
  status_[host] = text;
  emit statusChanged();
}

void RemoteHosts::deployRemoteHooks() {
  const QStringList hosts = parseSSHHosts(hostsText ? hostsText() : QString());
  if (hosts.isEmpty()) {
    status_.clear();
    emit statusChanged();
    return;
  }
  for (const QString& host : hosts) status_[host] = remote_status::deploying();
  emit statusChanged();
  QPointer<RemoteHosts> self(this);
  std::thread([self, hosts, file = remoteHomesFile(home_), ssh = ssh] {
    RemoteHomes homes = readRemoteHomes(file);
    std::map<QString, QString> statuses;
    for (const QString& host : hosts) {
      const DeployOutcome outcome =
          deployOutcome(runSSH(ssh, {host, "sh -s"}, remoteInstallScript(host), kDeployTimeout));
      statuses[host] = outcome.status;
      // A host that fails now keeps the home an earlier deployment found.
      if (outcome.home) homes[host] = *outcome.home;
    }
    (void)writeRemoteHomes(homes, file);
    onMain([self, statuses = std::move(statuses)] {
      if (!self) return;
      self->status_ = statuses;
      self->syncSSHTunnels(true);
      emit self->statusChanged();
    });
  }).detach();
}

void RemoteHosts::syncSSHTunnels(bool restart) {
  const QString local = localSocket ? localSocket() : QString();
  const RemoteHomes homes = readRemoteHomes(remoteHomesFile(home_));
  std::map<QString, QString> wanted;  // host to its remote socket
  if (!local.isEmpty() && tunnelsWanted && tunnelsWanted()) {
    for (const QString& host : parseSSHHosts(hostsText ? hostsText() : QString()))
      if (auto found = homes.find(host); found != homes.end())
        wanted[host] = found->second + "/.zarp-island/agents.sock";
  }
  auto keep = [&](const QString& host) { return !restart && wanted.count(host); };
  for (auto it = tunnels_.begin(); it != tunnels_.end();) {
    if (keep(it->first)) {
      ++it;
      continue;
    }
    QProcess* process = it->second;
    const QString host = it->first;
    it = tunnels_.erase(it);
    endProcess(process);
    cancelReconnect(host);
  }
  // A restart reconnects at once; a host no longer wanted waits for nothing.
  for (auto it = reconnects_.begin(); it != reconnects_.end();) {
    if (keep(it->first)) {
      ++it;
      continue;
    }
    it->second->stop();
    it->second->deleteLater();
    it = reconnects_.erase(it);
  }
  for (auto it = starting_.begin(); it != starting_.end();) {
    auto found = wanted.find(it->first);
    if (found != wanted.end() && found->second == it->second.remoteSocket) ++it;
    else it = starting_.erase(it);
  }
  for (const auto& [host, remoteSocket] : wanted) {
    if (tunnels_.count(host) || reconnects_.count(host) || starting_.count(host)) continue;
    startTunnel(host, remoteSocket, local);
  }
}

void RemoteHosts::startTunnel(const QString& host, const QString& remoteSocket, const QString& local) {
  const quint64 number = ++starts_;
  starting_[host] = {number, remoteSocket};
  QPointer<RemoteHosts> self(this);
  std::thread([self, ssh = ssh, host, remoteSocket, local, number] {
    // sshd does not replace a socket file a tunnel left behind. The home
    // was checked to hold no quote.
    (void)runSSH(ssh, {host, "rm -f '" + remoteSocket + "'"}, std::nullopt, kStaleSocketTimeout);
    onMain([self, host, remoteSocket, local, number] {
      if (!self) return;
      auto found = self->starting_.find(host);
      if (found == self->starting_.end() || found->second.number != number) return;
      self->starting_.erase(found);
      self->launchTunnel(host, remoteSocket, local);
    });
  }).detach();
}

void RemoteHosts::launchTunnel(const QString& host, const QString& remoteSocket, const QString& local) {
  auto* process = new QProcess(this);
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->setProgram(ssh.program);
  process->setArguments(
      ssh.arguments({"-N", "-T", "-o", "ExitOnForwardFailure=yes", "-R", remoteSocket + ":" + local, host}));
  connect(process, &QProcess::finished, this, [this, host, process] { tunnelEnded(host, process); });
  process->start();
  if (!process->waitForStarted(kTunnelStartWaitMs)) {
    process->disconnect(this);
    process->deleteLater();
    // The next sync tries again.
    setStatus(host, remote_status::cannotStart());
    return;
  }
  tunnels_[host] = process;
  setStatus(host, remote_status::connected());
}

void RemoteHosts::tunnelEnded(const QString& host, QProcess* process) {
  process->deleteLater();
  auto found = tunnels_.find(host);
  // A tunnel a sync ended itself is no longer listed.
  if (found == tunnels_.end() || found->second != process) return;
  tunnels_.erase(found);
  cancelReconnect(host);
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(retryDelay);
  connect(timer, &QTimer::timeout, this, [this, host, timer] {
    auto pending = reconnects_.find(host);
    if (pending != reconnects_.end() && pending->second == timer) reconnects_.erase(pending);
    timer->deleteLater();
    syncSSHTunnels(false);
  });
  reconnects_[host] = timer;
  timer->start();
  setStatus(host, remote_status::disconnected());
}

void RemoteHosts::cancelReconnect(const QString& host) {
  auto found = reconnects_.find(host);
  if (found == reconnects_.end()) return;
  found->second->stop();
  found->second->deleteLater();
  reconnects_.erase(found);
}

std::optional<qint64> RemoteHosts::tunnelPid(const QString& host) const {
  auto found = tunnels_.find(host);
  if (found == tunnels_.end()) return std::nullopt;
  return found->second->processId();
}

bool RemoteHosts::reconnectPending(const QString& host) const { return reconnects_.count(host) > 0; }

}  // namespace zarp::native_island
