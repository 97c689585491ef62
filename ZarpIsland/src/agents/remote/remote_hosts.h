// The island's remote hosts: deploying the hooks to every host the user
// lists ("agentSSHHosts"), and one ssh process per deployed host that
// forwards the host's "~/.zarp-island/agents.sock" back to the local hook
// socket ("-R remote:local"), so that the hook script there talks to this
// island as it does here. A tunnel that ends is started again after 30
// seconds. What happened last to each host is its status text.
//
// Main thread only: deployments and the removal of a stale remote socket run
// on threads of their own and come back through the main loop, dropped when
// this object is gone or the host's start was called off meanwhile.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "agents/remote/ssh_hosts.h"
#include "agents/remote/ssh_run.h"
#include "zarp/base/json.h"

class QProcess;
class QTimer;

namespace zarp::native_island {

// What one deployment run tells of its host: the status text, and the home
// folder when the run reported one that can be used.
struct DeployOutcome {
  QString status;
  std::optional<QString> home;
};
DeployOutcome deployOutcome(const SshResult& run);

class RemoteHosts : public QObject {
  Q_OBJECT

 public:
  // `home`: the local user's home, whose hook folder keeps "ssh-homes.json".
  explicit RemoteHosts(QString home, QObject* parent = nullptr);
  // Ends every tunnel.
  ~RemoteHosts() override;

  // Read at every deployment and sync.
  std::function<QString()> hostsText;
  // Tunnels run only while this holds (the hooks are installed and the
  // island is on).
  std::function<bool()> tunnelsWanted;
  std::function<QString()> localSocket;
  SshCommand ssh;
  std::chrono::milliseconds retryDelay{30000};

  // Host entry, exactly as listed, to its last status text.
  const std::map<QString, QString>& status() const { return status_; }
  Json statusObject() const;

  void deployRemoteHooks();
  void syncSSHTunnels(bool restart = false);

  // The tunnel process of a host while one runs; whether a reconnect waits.
  std::optional<qint64> tunnelPid(const QString& host) const;
  bool reconnectPending(const QString& host) const;

 signals:
  void statusChanged();

 private:
  void startTunnel(const QString& host, const QString& remoteSocket, const QString& local);
  void launchTunnel(const QString& host, const QString& remoteSocket, const QString& local);
  void tunnelEnded(const QString& host, QProcess* process);
  void cancelReconnect(const QString& host);
  void setStatus(const QString& host, const QString& text);

  QString home_;
  std::map<QString, QProcess*> tunnels_;
  std::map<QString, QTimer*> reconnects_;
  // Hosts whose stale socket is being removed before their tunnel starts:
  // the number of that start and the remote socket. A sync that calls the
  // start off drops it; a restart keeps it, since it will start a new
  // tunnel anyway, and a second removal running late could take the new
  // tunnel's socket away.
  struct Start {
    quint64 number;
    QString remoteSocket;
  };
  std::map<QString, Start> starting_;
  quint64 starts_ = 0;
  std::map<QString, QString> status_;
};

}  // namespace zarp::native_island
