/*
 * Owns the hook socket's life and carries what arrives on it to the main thread. Starting binds
 * the path and hands the listener to the loop, which reports envelopes through Callbacks; these
 * post them on to the hub's handlers. A held request travels with a reply channel, whose
 * descriptor is given up exactly once, by answer, hang-up or destruction. The inode noted at bind
 * time tells later whether the socket file is still this hub's, which decides both cleanup and
 * rebinding.
 */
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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// Swapping in -1 under the lock settles races between reply, hangUp and the destructor: one of
// them gets the descriptor, the others see -1 and do nothing.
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
  // Kept as one closure because it runs either on the loop or, when the loop is gone or refuses
  // the task, right here.
  auto answer = [fd, data] {
    if (data) writeAnswer(fd, *data + "\n");
    ::close(fd);
  };
  auto loop = loop_.lock();
  if (!loop || !loop->run([l = loop.get(), answer, key = this] {
        // Unwatching comes before the close, since a closed descriptor's number can be reused at
        // once by another connection.
        l->unwatchChannel(key);
        answer();
      }))
    answer();
  // True means this call took the connection, not that the hook received the bytes.
  return true;
}

void AgentReplyChannel::hangUp() {
  const int fd = takeFd();
  if (fd < 0) return;
  auto loop = loop_.lock();
  // Already on the loop's thread, the work is done directly instead of being queued as a task.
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

namespace {

// Seconds since the epoch at which a process started, from /proc.
std::optional<double> processStart(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The process name stands in parentheses and may itself contain spaces or ")", so the last one
  // is searched for. In "12 (a) b) S 1" the fields then start at "S".
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Field 22 of the line; the ones after the name start at 3.
  for (int index = 3; index <= 22; ++index)
    if (!(fields >> field)) return std::nullopt;
  std::ifstream whole("/proc/stat");
  std::string line;
  double boot = -1;
  while (std::getline(whole, line))
    if (line.rfind("btime ", 0) == 0) boot = std::strtod(line.c_str() + 6, nullptr);
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (boot < 0 || ticks <= 0) return std::nullopt;
  // The start field counts clock ticks since boot: with btime 1000, 250 ticks and 100 ticks a
  // second, the result is 1002.5.
  return boot + std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks);
}

}  // namespace

bool isThisProgram(pid_t pid, const std::string& pidFile) {
  struct stat own {
  }, other{}, written{};
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  if (::stat("/proc/self/exe", &own) != 0 || ::stat(exe.c_str(), &other) != 0) return false;
  // Device and inode are compared rather than paths, so a different file at the same path does not
  // match.
  if (own.st_dev != other.st_dev || own.st_ino != other.st_ino) return false;
  // A process started after the pid file was written cannot have written
  // it: the number is a reused one. Start times have tick resolution.
  if (::stat(pidFile.c_str(), &written) != 0) return false;
  const std::optional<double> started = processStart(pid);
  const double writtenAt = static_cast<double>(written.st_mtim.tv_sec) + written.st_mtim.tv_nsec / 1e9;
  // The extra second absorbs rounding, as btime has whole seconds only. An unknown start time
  // counts as no match.
  return started && *started <= writtenAt + 1.0;
}

struct AgentHub::Callbacks : HubSink {
  AgentHub* hub = nullptr;
  std::atomic<bool> guardOn{true};
  // Posted tasks hold this weak pointer, so they can run after the hub is gone without touching
  // it.
  std::weak_ptr<Callbacks> self;

  void deliver(std::vector<HubDelivery> batch, std::function<void()> taken) override {
    hub->post_([weak = self, batch = std::move(batch), taken = std::move(taken)] {
      auto alive = weak.lock();
      AgentHub* hub = alive ? alive->hub : nullptr;
      if (hub && hub->onBatch) hub->onBatch(true);
      // Without a hub or handler, a waiting request is answered with no decision so that its hook
      // does not hang, while other deliveries are dropped. The taken callback runs in either case.
      for (const HubDelivery& delivery : batch) {
        if (delivery.mode == "wait") {
          if (hub && hub->onRequest) hub->onRequest(delivery.envelope, delivery.channel);
          else delivery.channel->reply(std::nullopt);
        } else if (delivery.mode == "statusline") {
          if (hub && hub->onStatusLine) hub->onStatusLine(delivery.envelope);
        } else if (hub && hub->onEvent) {
          hub->onEvent(delivery.envelope);
        }
      }
      if (hub && hub->onBatch) hub->onBatch(false);
      taken();
    });
  }

  void socketReplaced() override {
    hub->post_([weak = self] {
      if (auto alive = weak.lock()) alive->hub->reclaimSocketIfNeeded();
    });
  }

  std::optional<std::string> guardAnswer(const Json& envelope) override {
    // An empty result from guardReply falls through to the danger guard, and with neither set
    // there is no answer. The switch is atomic because setGuard may change it from another thread.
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
  // The order matters: stop needs the loop to remove the listener, and the loop calls into
  // callbacks that use this hub, so it is shut down before they are released.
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
  // A socket file left at the path would make bind fail, hence the unlink first.
  const QByteArray path = socketPath().toLocal8Bit();
  ::unlink(path.constData());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The comparison keeps one byte for the terminating zero, which the copy below leaves out and
  // the zeroed address supplies.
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
  // Set only once binding and listening succeeded, so a failed start leaves the hub not listening
  // and can be tried again.
  fd_ = fd;
  // A rebind reuses the running loop and only gives it a new listener.
  if (!loop_) loop_ = HubLoop::create(callbacks_, post_);
  loop_->addListener(fd, path.toStdString(), boundInode_.value_or(0));
}

bool AgentHub::ownsSocketFile() const {
  if (!boundInode_) return false;
  struct stat info {};
  // lstat does not follow links, so a symbolic link put at the path is judged by its own inode.
  return ::lstat(socketPath().toLocal8Bit().constData(), &info) == 0 && info.st_ino == *boundInode_;
}

void AgentHub::closeListener() {
  if (loop_) loop_->removeListener();
  fd_ = -1;
  boundInode_.reset();
}

void AgentHub::stop() {
  // Checked before closeListener, which clears the noted inode. If another run has replaced the
  // socket, its socket and pid files are left alone.
  if (fd_ >= 0 && ownsSocketFile()) {
    ::unlink(socketPath().toLocal8Bit().constData());
    ::unlink(hookFilePath("agents.pid").toLocal8Bit().constData());
  }
  closeListener();
}

void AgentHub::reclaimSocketIfNeeded() {
  if (fd_ < 0 || ownsSocketFile()) return;
  const QByteArray pidPath = hookFilePath("agents.pid").toLocal8Bit();
  QFile pidFile(QString::fromLocal8Bit(pidPath));
  QString text;
  if (pidFile.open(QIODevice::ReadOnly)) text = QString::fromUtf8(pidFile.read(32)).trimmed();
  bool number = false;
  const int pid = text.toInt(&number, 10);
  // Only a newer run of this same program may keep the path: any other
  // process that bound it (and named itself, or anything, in the pid file)
  // would be answering the agents' permission requests.
  if (number && pid > 0 && pid != ::getpid() && isThisProgram(pid, pidPath.toStdString())) return;
  // Must come before start, which returns at once while a descriptor is set.
  closeListener();
  start();
}

}  // namespace zarp::native_island
