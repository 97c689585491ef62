#include "agents/hub/agent_hub.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "agents/hub/hub_loop.h"
#include "agents/sessions/session_file.h"
#include "zarp/base/fs.h"

namespace zarp::native_island {

// --- the reply channel ----------------------------------------------------------

AgentReplyChannel::AgentReplyChannel(int fd, std::weak_ptr<HubLoop> loop, PostToMain post)
    : fd_(fd), loop_(std::move(loop)), post_(std::move(post)) {}

AgentReplyChannel::~AgentReplyChannel() {
  // Dropped unanswered: the hook gets no decision rather than waiting on.
  const int fd = takeFd();
  if (fd < 0) return;
  auto loop = loop_.lock();
  if (!loop || !loop->run([l = loop.get(), fd, key = this] {
        l->unwatchChannel(key);
        ::close(fd);
      }))
    ::close(fd);
}

int AgentReplyChannel::takeFd() {
  std::lock_guard lock(lock_);
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool AgentReplyChannel::open() const {
  std::lock_guard lock(lock_);
  return fd_ >= 0;
}

bool AgentReplyChannel::reply(const std::optional<std::string>& data) {
  const int fd = takeFd();
  if (fd < 0) return false;
  auto answer = [fd, data] {
    if (data) writeAnswer(fd, *data + "\n");
    ::close(fd);
  };
  auto loop = loop_.lock();
  if (!loop || !loop->run([l = loop.get(), answer, key = this] {
        l->unwatchChannel(key);
        answer();
      }))
    answer();
  return true;
}

void AgentReplyChannel::hangUp() {
  const int fd = takeFd();
  if (fd < 0) return;
  auto loop = loop_.lock();
  if (loop && loop->onLoopThread()) {
    loop->unwatchChannel(this);
    ::close(fd);
  } else if (!loop || !loop->run([l = loop.get(), fd, key = this] {
               l->unwatchChannel(key);
               ::close(fd);
             })) {
    ::close(fd);
  }
  // The channel stays alive until its owner heard of the hang-up.
  post_([self = shared_from_this()] {
    if (self->onHangup) self->onHangup();
  });
}

// --- the hub ----------------------------------------------------------------------

struct AgentHub::Callbacks : HubSink {
  AgentHub* hub = nullptr;
  std::atomic<bool> guardOn{true};
  std::weak_ptr<Callbacks> self;

  void deliver(Json envelope, const std::string& mode, ReplyChannelPtr channel) override {
    hub->post_([weak = self, envelope = std::move(envelope), mode, channel] {
      auto alive = weak.lock();
      AgentHub* hub = alive ? alive->hub : nullptr;
      if (mode == "wait") {
        if (hub && hub->onRequest) hub->onRequest(envelope, channel);
        else channel->reply(std::nullopt);
      } else if (mode == "statusline") {
        if (hub && hub->onStatusLine) hub->onStatusLine(envelope);
      } else if (hub && hub->onEvent) {
        hub->onEvent(envelope);
      }
    });
  }

  std::optional<std::string> guardAnswer(const Json& envelope) override {
    if (hub->guardReply)
      if (auto answer = hub->guardReply(envelope)) return answer;
    if (hub->dangerGuard) return hub->dangerGuard(envelope, guardOn.load());
    return std::nullopt;
  }
};

AgentHub::AgentHub(QString home, PostToMain post)
    : home_(std::move(home)), post_(std::move(post)), callbacks_(std::make_shared<Callbacks>()) {
  callbacks_->hub = this;
  callbacks_->self = callbacks_;
}

AgentHub::~AgentHub() {
  stop();
  if (loop_) loop_->shutdown();
  loop_.reset();
  callbacks_.reset();
}

void AgentHub::setGuard(bool on) { callbacks_->guardOn = on; }

QString AgentHub::hookFilePath(const QString& name) const { return islandHomeDirectory(home_) + "/" + name; }

void AgentHub::start() {
  if (fd_ >= 0) return;
  // The user's own folder may have been made with other rights: narrowed.
  (void)ensure_private_dir(islandHomeDirectory(home_).toStdString());
  const QByteArray path = socketPath().toLocal8Bit();
  ::unlink(path.constData());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) {
    ::close(fd);
    return;
  }
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return;
  }
  ::chmod(path.constData(), 0600);
  struct stat info {};
  if (::lstat(path.constData(), &info) == 0) boundInode_ = info.st_ino;
  (void)write_file_atomic(hookFilePath("agents.pid").toStdString(), std::to_string(::getpid()), 0644);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  fd_ = fd;
  if (!loop_) loop_ = HubLoop::create(callbacks_, post_);
  loop_->addListener(fd);
}

bool AgentHub::ownsSocketFile() const {
  if (!boundInode_) return false;
  struct stat info {};
  return ::lstat(socketPath().toLocal8Bit().constData(), &info) == 0 && info.st_ino == *boundInode_;
}

void AgentHub::closeListener() {
  if (loop_) loop_->removeListener();
  fd_ = -1;
  boundInode_.reset();
}

void AgentHub::stop() {
  if (fd_ >= 0 && ownsSocketFile()) {
    ::unlink(socketPath().toLocal8Bit().constData());
    ::unlink(hookFilePath("agents.pid").toLocal8Bit().constData());
  }
  closeListener();
}

void AgentHub::reclaimSocketIfNeeded() {
  if (fd_ < 0 || ownsSocketFile()) return;
  QFile pidFile(hookFilePath("agents.pid"));
  QString text;
  if (pidFile.open(QIODevice::ReadOnly)) text = QString::fromUtf8(pidFile.readAll()).trimmed();
  bool number = false;
  const int pid = text.toInt(&number, 10);
  if (number && pid > 0 && pid != ::getpid()) {
    // Another living process (of ours or another user's) holds the path.
    if (::kill(pid, 0) == 0 || errno == EPERM) return;
  }
  closeListener();
  start();
}

}  // namespace zarp::native_island
