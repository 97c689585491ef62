// Remote hosts against a real OpenSSH server on 127.0.0.1: sshd is started on
// a free port with a host key of its own, the test's key authorised, and
// another folder as the "remote" user's HOME (set by the key's environment
// option, so the same account on this machine acts as the remote one). The
// real ssh deploys the hooks there, keeps the reverse socket tunnel to a
// real hook socket here, and an envelope that the deployed hook script sends
// on the remote side reaches the hub; a killed tunnel comes back after its
// reconnect delay.
//
// As root (as in CI) sshd needs its privilege-separation folder /run/sshd,
// which the test makes when it is missing; as another user sshd runs without
// privilege separation and serves that user alone. Under CI=true a missing
// sshd fails the test instead of skipping it (scripts/bootstrap installs
// openssh-server).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "agents/hooks/agent_hooks.h"
#include "agents/hooks/hook_script.h"
#include "agents/hub/agent_hub.h"
#include "agents/remote/remote_hosts.h"
#include "agents/sessions/reducer.h"
#include "agents_test_support.h"
#include "zarp/base/json.h"
#include "zarp/testing/peers.h"

namespace zarp::native_island {
namespace {

constexpr char kSshd[] = "/usr/sbin/sshd";
constexpr char kKeygen[] = "/usr/bin/ssh-keygen";

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "remote_ssh_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

bool spinUntil(const std::function<bool()>& done, int limitMs = 30000) {
  application();
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

bool keygen(const QString& file) {
  return QProcess::execute(kKeygen, {"-q", "-t", "ed25519", "-N", "", "-C", "zarp-test", "-f", file}) == 0;
}

// sshd on 127.0.0.1 and a client configuration naming its hosts: one alias
// per remote home, each with a key of its own.
class OpenSshServer {
 public:
  struct Remote {
    QString alias;
    QString home;
  };

  OpenSshServer(QString dir, std::vector<Remote> remotes) : dir_(std::move(dir)), remotes_(std::move(remotes)) {}
  ~OpenSshServer() {
    if (sshd_.state() != QProcess::NotRunning) {
      sshd_.terminate();
      if (!sshd_.waitForFinished(5000)) sshd_.kill();
      sshd_.waitForFinished(5000);
    }
  }

  // Empty when it listens; else why not.
  QString start() {
    // Suites running side by side may make it at the same moment.
    if (::geteuid() == 0 && ::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST) return "cannot make /run/sshd";
    const passwd* me = ::getpwuid(::geteuid());
    if (!me) return "no user";
    user_ = QString::fromLocal8Bit(me->pw_name);
    if (!keygen(dir_ + "/host_key")) return "ssh-keygen failed";
    port_ = freePort();
    QByteArray authorized, client;
    for (size_t i = 0; i < remotes_.size(); ++i) {
      const QString key = dir_ + "/client_key_" + QString::number(i);
      if (!keygen(key)) return "ssh-keygen failed";
      authorized += "environment=\"HOME=" + remotes_[i].home.toUtf8() + "\" " + readAll(key + ".pub");
      client += "Host " + remotes_[i].alias.toUtf8() + "\n  HostName 127.0.0.1\n  Port " + QByteArray::number(port_) +
                "\n  User " + user_.toUtf8() + "\n  IdentityFile " + key.toUtf8() +
                "\n  IdentitiesOnly yes\n  UserKnownHostsFile " + dir_.toUtf8() +
                "/known_hosts\n  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking yes\n  LogLevel ERROR\n";
    }
    writeFile(dir_ + "/authorized_keys", authorized);
    writeFile(dir_ + "/ssh_config", client);
    const QList<QByteArray> hostKey = readAll(dir_ + "/host_key.pub").split(' ');
    writeFile(dir_ + "/known_hosts",
              "[127.0.0.1]:" + QByteArray::number(port_) + " " + hostKey[0] + " " + hostKey[1] + "\n");
    writeFile(dir_ + "/sshd_config", "Port " + QByteArray::number(port_) + "\nListenAddress 127.0.0.1\nHostKey " +
                                         dir_.toUtf8() + "/host_key\nPidFile " + dir_.toUtf8() +
                                         "/sshd.pid\nAuthorizedKeysFile " + dir_.toUtf8() +
                                         "/authorized_keys\n"
                                         // The keys sit in a temporary folder below the
                                         // world-writable /tmp.
                                         "StrictModes no\n"
                                         "PubkeyAuthentication yes\nPasswordAuthentication no\n"
                                         "KbdInteractiveAuthentication no\nUsePAM no\n"
                                         "PermitRootLogin prohibit-password\nPermitUserEnvironment yes\n"
                                         "AllowStreamLocalForwarding yes\nX11Forwarding no\nLogLevel VERBOSE\n");
    sshd_.setStandardInputFile(QProcess::nullDevice());
    sshd_.setStandardOutputFile(dir_ + "/sshd.log");
    sshd_.setStandardErrorFile(dir_ + "/sshd.log");
    sshd_.start(kSshd, {"-D", "-e", "-f", dir_ + "/sshd_config"});
    if (!sshd_.waitForStarted(10000)) return "sshd did not start";
    QElapsedTimer waited;
    waited.start();
    while (!accepts(port_)) {
      if (sshd_.state() == QProcess::NotRunning || waited.elapsed() > 10000)
        return "sshd does not listen: " + QString::fromUtf8(readAll(dir_ + "/sshd.log"));
      QThread::msleep(20);
    }
    return {};
  }

  SshCommand ssh() const { return SshCommand{kSshProgram, {"-F", dir_ + "/ssh_config"}}; }
  const QString& user() const { return user_; }
  QString log() const { return QString::fromUtf8(readAll(dir_ + "/sshd.log")); }

 private:
  QString dir_;
  std::vector<Remote> remotes_;
  QString user_;
  int port_ = -1;
  QProcess sshd_;
};

// The ssh processes of this machine that forward `socket`.
int tunnelProcesses(const QString& socket) {
  int count = 0;
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QList<QByteArray> arguments = readAll("/proc/" + pid + "/cmdline").split('\0');
    if (arguments.isEmpty() || arguments[0] != kSshProgram) continue;
    for (const QByteArray& argument : arguments)
      if (argument.startsWith(socket.toUtf8() + ":")) ++count;
  }
  return count;
}

class RemoteOverSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    ZARP_REQUIRE_PEER(QFileInfo(kSshd).isExecutable() && QFileInfo(kSshProgram).isExecutable())
        << "OpenSSH's sshd and ssh (scripts/bootstrap installs openssh-server)";
    local = root.filePath("local");
    remoteHome = root.filePath("remote");
    spacedHome = root.filePath("remote with space");
    for (const QString& dir : {local, remoteHome, spacedHome, root.filePath("sshd")}) QDir().mkpath(dir);
    server = std::make_unique<OpenSshServer>(
        root.filePath("sshd"),
        std::vector<OpenSshServer::Remote>{{"zarp-remote", remoteHome}, {"zarp-spaced", spacedHome}});
    const QString why = server->start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    host = server->user() + "@zarp-remote";

    hub = std::make_unique<AgentHub>(local, [](std::function<void()> task) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    });
    hub->onEvent = [this](const Json& envelope) { events.push_back(envelope); };
    hub->start();
    ASSERT_TRUE(hub->listening());

    remote = std::make_unique<RemoteHosts>(local);
    remote->hostsText = [this] { return hostsText; };
    remote->tunnelsWanted = [this] { return wanted; };
    remote->localSocket = [this] { return hub->socketPath(); };
    remote->ssh = server->ssh();
    remote->retryDelay = std::chrono::milliseconds(1500);
  }

  void TearDown() override {
    remote.reset();
    if (hub) hub->stop();
  }

  QString status(const QString& of) const {
    auto found = remote->status().find(of);
    return found == remote->status().end() ? QString() : found->second;
  }

  // Sends one hook event through the deployed hook script on the remote side
  // until the hub has it: a tunnel that is starting has no socket yet, or a
  // stale one, and the script then sends nothing.
  std::optional<Json> sendFromRemote(const QString& sessionId) {
    const QString payload =
        R"({"session_id":")" + sessionId + R"(","hook_event_name":"UserPromptSubmit","prompt":"hi","cwd":"/srv/app"})";
    const QString command = "printf '%s' '" + payload + "' | \"$HOME/.zarp-island/bin/zarp-island-hook\" claude";
    for (int attempt = 0; attempt < 40; ++attempt) {
      const SshResult sent = runSSH(server->ssh(), {host, command}, std::nullopt, std::chrono::seconds(20));
      if (sent.status != 0) ADD_FAILURE() << sent.output.toStdString();
      const bool arrived = spinUntil(
          [&] {
            for (const Json& e : events)
              if (e["payload"].value("session_id", "") == sessionId.toStdString()) return true;
            return false;
          },
          500);
      if (arrived) break;
    }
    for (const Json& e : events)
      if (e["payload"].value("session_id", "") == sessionId.toStdString()) return e;
    return std::nullopt;
  }

  QTemporaryDir root;
  QString local, remoteHome, spacedHome, host;
  QString hostsText;
  bool wanted = true;
  std::unique_ptr<OpenSshServer> server;
  std::unique_ptr<AgentHub> hub;
  std::unique_ptr<RemoteHosts> remote;
  std::vector<Json> events;
};

TEST_F(RemoteOverSsh, DeploysTunnelsDeliversAndReconnectsAKilledTunnel) {
  // The remote user's own Claude Code hook, and Codex's folder.
  writeFile(remoteHome + "/.claude/settings.json",
            R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"notify-me"}]}]}})");
  QDir().mkpath(remoteHome + "/.codex");
  hostsText = host + ", zarp-spaced";

  remote->deployRemoteHooks();
  EXPECT_EQ(status(host), "Deploying…");
  EXPECT_EQ(status("zarp-spaced"), "Deploying…");
  ASSERT_TRUE(spinUntil([&] { return status(host) == "Connected"; })) << status(host).toStdString() << "\n"
                                                                      << server->log().toStdString();

  // Deployed: the script, the label, the merged settings, the home kept.
  EXPECT_EQ(readAll(remoteHome + "/.zarp-island/bin/zarp-island-hook"), hookScriptText().toUtf8());
  EXPECT_EQ(readAll(remoteHome + "/.zarp-island/host"), "zarp-remote");
  const Json claude = parse_json(readAll(remoteHome + "/.claude/settings.json").toStdString()).value();
  EXPECT_EQ(claude["hooks"].size(), 15u);
  EXPECT_EQ(claude["hooks"]["Stop"][0]["hooks"][0]["command"], "notify-me");
  EXPECT_EQ(claude["hooks"]["Stop"][1]["hooks"][0]["command"], hookCommand("claude").toStdString());
  EXPECT_TRUE(QFile::exists(remoteHome + "/.claude/settings.json.zarp-island.bak"));
  EXPECT_TRUE(QFile::exists(remoteHome + "/.codex/hooks.json"));
  EXPECT_EQ(readRemoteHomes(remoteHomesFile(local)), (RemoteHomes{{host, remoteHome}}));

  // The host whose home has a space ran the script, but its home is not
  // kept and it gets no tunnel.
  EXPECT_TRUE(status("zarp-spaced").startsWith("Failed: ")) << status("zarp-spaced").toStdString();
  EXPECT_FALSE(remote->tunnelPid("zarp-spaced"));

  // An event on the remote side reaches the hub through the tunnel, marked
  // with the host's label.
  const std::optional<Json> first = sendFromRemote("remote-1");
  ASSERT_TRUE(first) << server->log().toStdString();
  EXPECT_EQ((*first)["host"], "zarp-remote");
  EXPECT_EQ((*first)["source"], "claude");
  EXPECT_EQ((*first)["mode"], "send");
  const std::optional<AgentSession> session = reduceHookEvent(*first, std::nullopt, QDateTime::currentDateTimeUtc());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->host, "zarp-remote");

  // Killed: "Disconnected", a reconnect waits, and a new tunnel carries the
  // next event.
  const std::optional<qint64> killed = remote->tunnelPid(host);
  ASSERT_TRUE(killed);
  ASSERT_EQ(::kill(static_cast<pid_t>(*killed), SIGKILL), 0);
  ASSERT_TRUE(spinUntil([&] { return status(host) == "Disconnected; reconnecting in 30 s"; }));
  EXPECT_TRUE(remote->reconnectPending(host));
  EXPECT_FALSE(remote->tunnelPid(host));
  remote->syncSSHTunnels(false);
  EXPECT_FALSE(remote->tunnelPid(host)) << "a sync leaves a pending reconnect alone";
  ASSERT_TRUE(spinUntil([&] { return remote->tunnelPid(host).has_value(); }));
  EXPECT_NE(*remote->tunnelPid(host), *killed);
  EXPECT_EQ(status(host), "Connected");
  EXPECT_FALSE(remote->reconnectPending(host));
  ASSERT_TRUE(sendFromRemote("remote-2")) << server->log().toStdString();

  // A later deployment that fails keeps the home of the earlier one, so the
  // host still gets its tunnel.
  writeFile(remoteHome + "/.claude/settings.json", "{ not json");
  const qint64 before = *remote->tunnelPid(host);
  remote->deployRemoteHooks();
  ASSERT_TRUE(spinUntil([&] { return status(host).startsWith("Failed: "); }));
  EXPECT_EQ(readRemoteHomes(remoteHomesFile(local)), (RemoteHomes{{host, remoteHome}}));
  ASSERT_TRUE(spinUntil([&] { return remote->tunnelPid(host) && *remote->tunnelPid(host) != before; }));
  ASSERT_TRUE(sendFromRemote("remote-3"));

  // Hooks switched off: the tunnel ends and nothing reconnects.
  const pid_t last = static_cast<pid_t>(*remote->tunnelPid(host));
  wanted = false;
  remote->syncSSHTunnels(false);
  EXPECT_FALSE(remote->tunnelPid(host));
  EXPECT_FALSE(remote->reconnectPending(host));
  EXPECT_TRUE(spinUntil([&] { return ::kill(last, 0) != 0; }, 10000)) << "the ssh process ended";
  spinUntil([] { return false; }, 2000);
  EXPECT_FALSE(remote->tunnelPid(host));
  EXPECT_FALSE(remote->reconnectPending(host));

  // Back on, with syncs close together while the start removes the stale
  // socket: one tunnel, and it carries events.
  wanted = true;
  remote->syncSSHTunnels(false);
  remote->syncSSHTunnels(false);
  remote->syncSSHTunnels(true);
  ASSERT_TRUE(spinUntil([&] { return remote->tunnelPid(host).has_value(); }));
  // The started ssh shows its arguments once it has exec'd, in its own time;
  // then a while for a second one to show up.
  EXPECT_TRUE(spinUntil([&] { return tunnelProcesses(remoteHome + "/.zarp-island/agents.sock") > 0; }, 20000));
  spinUntil([] { return false; }, 1500);
  EXPECT_EQ(tunnelProcesses(remoteHome + "/.zarp-island/agents.sock"), 1);
  ASSERT_TRUE(sendFromRemote("remote-4"));
}

TEST_F(RemoteOverSsh, ARunEndsInItsStatusAndOutputOrItsTimeOut) {
  const SshResult echoed =
      runSSH(server->ssh(), {host, "cat; echo to-stderr >&2; exit 3"}, QString("a script\n"), std::chrono::seconds(20));
  EXPECT_EQ(echoed.status, 3);
  EXPECT_EQ(echoed.output, "a script\nto-stderr\n");

  QElapsedTimer timer;
  timer.start();
  const SshResult slow = runSSH(server->ssh(), {host, "sleep 60"}, std::nullopt, std::chrono::milliseconds(1500));
  EXPECT_EQ(slow.status, -2);
  EXPECT_EQ(slow.output, "Timed out");
  EXPECT_LT(timer.elapsed(), 10000);

  const SshResult refused = runSSH(SshCommand{kSshProgram, {"-F", "/dev/null", "-o", "UserKnownHostsFile=/dev/null"}},
                                   {"-p1", "127.0.0.1", "true"}, std::nullopt, std::chrono::seconds(20));
  EXPECT_EQ(refused.status, 255);
  EXPECT_TRUE(remote_status::failed(refused.output).startsWith("Failed: ssh: connect to host 127.0.0.1 port 1"))
      << refused.output.toStdString();
}

TEST_F(RemoteOverSsh, AnEmptyListClearsEveryStatus) {
  hostsText = host;
  remote->deployRemoteHooks();
  ASSERT_TRUE(spinUntil([&] { return status(host) == "Connected"; }));
  hostsText = "";
  remote->deployRemoteHooks();
  EXPECT_TRUE(remote->status().empty());
  remote->syncSSHTunnels(false);
  EXPECT_FALSE(remote->tunnelPid(host));
}

}  // namespace
}  // namespace zarp::native_island
