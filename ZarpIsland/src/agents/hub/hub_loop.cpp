/*
 * Runs one epoll loop on its own thread that takes hook connections, gathers one JSON envelope
 * from each and hands them to the sink in batches. Listener changes and shutdown from other
 * threads are queued as tasks through run(), which wakes the loop. A "wait" envelope keeps its
 * socket open as a reply channel, watched for hang-up and for the exit of the processes it names;
 * other connections are closed once handled. Only one batch is with the sink at a time, and the
 * listener pauses while too many connections or deliveries are pending.
 */
#include "agents/hub/hub_loop.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <set>

namespace zarp::native_island {

namespace {

// A connection that brings no bytes for this long is finished with whatever it has sent.
constexpr auto kQuietLimit = std::chrono::seconds(1);

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// A JSON number as a process id, when it is one.
std::optional<pid_t> processId(const Json& envelope, const char* key) {
  auto found = envelope.find(key);
  if (found == envelope.end() || !found->is_number()) return std::nullopt;
  return static_cast<pid_t>(found->get<double>());
}

// A missing member and one of another type both read as empty, so callers need a single test.
std::string textMember(const Json& envelope, const char* key) {
  auto found = envelope.find(key);
  return found != envelope.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Requests without a session id all share the empty one, and so count together against the
// per-session cap.
std::string payloadSession(const Json& envelope) {
  auto payload = envelope.find("payload");
  return payload != envelope.end() && payload->is_object() ? textMember(*payload, "session_id") : std::string();
}

// The parent of a process, from /proc; 0 when it cannot be read.
pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The name in parentheses may hold anything, spaces and ")" included.
  const size_t close = text.rfind(')');
  if (close == std::string::npos || close + 4 > text.size()) return 0;
  pid_t parent = 0;
  char state = 0;
  // For "42 (my app) S 7 ..." the scan starts after the last ")" and reads state S and parent 7.
  if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

// Whether `ancestor` is `pid` or one of its nearest forebears: a hook names
// its own pid and its agent's, and the process that connects is the hook or
// a helper it started (nc, python3), so a few steps up reach both.
bool descendsFrom(pid_t pid, pid_t ancestor) {
  // Six comparisons: the process itself and up to five forebears. The walk also ends at pid 1, or
  // at the 0 parentOf gives for a process it cannot read.
  for (int step = 0; step < 6 && pid > 1; ++step) {
    if (pid == ancestor) return true;
    pid = parentOf(pid);
  }
  return false;
}

}  // namespace

// Sends the whole text even when the socket takes it in pieces. MSG_NOSIGNAL turns a vanished
// reader into an error instead of a SIGPIPE that could end the process. A full socket buffer gets
// one second to drain, then the rest is given up.
void writeAnswer(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{fd, POLLOUT, 0};
      if (::poll(&wait, 1, 1000) > 0) continue;
    }
    return;
  }
}

std::shared_ptr<HubLoop> HubLoop::create(std::weak_ptr<HubSink> sink, PostToMain post) {
  std::shared_ptr<HubLoop> loop(new HubLoop(std::move(sink), std::move(post)));
  // The thread keeps the loop alive until it ends, so tasks may use it.
  loop->thread_ = std::thread([self = loop] { self->loop(); });
  return loop;
}

// Runs before the thread exists, so it may register descriptors directly.
HubLoop::HubLoop(std::weak_ptr<HubSink> sink, PostToMain post) : sink_(std::move(sink)), post_(std::move(post)) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  add(wake_, Kind::wake);
  socketTimer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (socketTimer_ >= 0) {
    itimerspec every{};
    every.it_interval.tv_sec = kSocketCheckMs / 1000;
    // The interval is split into whole seconds and nanoseconds: 2500 ms would give 2 s and
    // 500000000 ns.
    every.it_interval.tv_nsec = (kSocketCheckMs % 1000) * 1000000L;
    // The first expiry must be set too, because a zero it_value leaves the timer disarmed.
    every.it_value = every.it_interval;
    ::timerfd_settime(socketTimer_, 0, &every, nullptr);
    add(socketTimer_, Kind::socketCheck);
  }
}

// The thread's own shared_ptr keeps the object until loop() has returned, so the loop no longer
// uses these descriptors when they close.
HubLoop::~HubLoop() {
  shutdown();
  if (socketTimer_ >= 0) ::close(socketTimer_);
  if (wake_ >= 0) ::close(wake_);
  if (epoll_ >= 0) ::close(epoll_);
}

void HubLoop::shutdown() {
  if (!thread_.joinable()) return;
  // A thread cannot join itself, so here the flag is set directly and the loop ends after its
  // current round.
  if (onLoopThread()) {
    stopping_ = true;
    thread_.detach();
    return;
  }
  // Set by a task, so the flag is written on the loop thread and the wake ends an epoll_wait that
  // has no timeout.
  if (run([this] { stopping_ = true; })) thread_.join();
  else thread_.detach();
}

bool HubLoop::run(std::function<void()> task) {
  {
    // The finished flag and the queue share one lock, so a task is either refused or run and
    // cannot slip in after the last sweep.
    std::lock_guard lock(tasksLock_);
    if (finished_) return false;
    tasks_.push_back(std::move(task));
  }
  // The eventfd adds up its writes, so several tasks may show as one wake; the loop therefore
  // takes the whole queue each time.
  const uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  return true;
}

void HubLoop::addListener(int fd, std::string path, ino_t inode) {
  run([this, fd, path = std::move(path), inode] {
    listener_ = fd;
    listenerPath_ = path;
    listenerInode_ = inode;
    // A new listener may report a replaced socket file again.
    replacementReported_ = false;
    listenerPaused_ = false;
    add(fd, Kind::listener);
    updateListenerPause();
  });
}

void HubLoop::removeListener() {
  std::promise<void> done;
  const bool queued = run([this, &done] {
    if (listener_ >= 0) {
      forget(listener_);
      ::close(listener_);
      listener_ = -1;
    }
    listenerPath_.clear();
    done.set_value();
  });
  if (queued && !onLoopThread()) done.get_future().wait();
}

void HubLoop::add(int fd, Kind kind, const AgentReplyChannel* channel) {
  epoll_event event{};
  // A held connection also tells a half-close (the hook still waits) from
  // a full close (EPOLLHUP: nobody is left to answer).
  event.events = kind == Kind::channelRead ? EPOLLIN | EPOLLRDHUP : EPOLLIN;
  event.data.fd = fd;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  registrations_[fd] = Registration{kind, channel};
}

// Comes before the descriptor is closed: its number can be reused at once, and a leftover entry
// would then describe another file.
void HubLoop::forget(int fd) {
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  registrations_.erase(fd);
}

// Epoll is level-triggered here, so a waiting connection that is not accepted would wake the loop
// again and again. Out of epoll, the listener stays open and connections wait in its backlog;
// adding it back reports them.
void HubLoop::pauseListener(bool paused) {
  if (listener_ < 0 || paused == listenerPaused_) return;
  listenerPaused_ = paused;
  if (paused) forget(listener_);
  else add(listener_, Kind::listener);
}

// Either count at its cap pauses the listener; both must be below for it to resume.
void HubLoop::updateListenerPause() {
  pauseListener(connections_.size() >= kMaxReadingConnections || waiting_.size() >= kMaxWaitingDeliveries);
}

void HubLoop::queueDelivery(Json envelope, std::string mode, ReplyChannelPtr channel) {
  waiting_.push_back(HubDelivery{std::move(envelope), std::move(mode), std::move(channel)});
  updateListenerPause();
}

// Hands over all that waits, unless a batch is still with the sink. With the sink gone, held
// requests get an empty reply so that none stays open.
void HubLoop::flushDeliveries() {
  if (batchInFlight_ || waiting_.empty()) return;
  auto sink = sink_.lock();
  if (!sink) {
    for (HubDelivery& delivery : waiting_)
      if (delivery.channel) delivery.channel->reply(std::nullopt);
    waiting_.clear();
    updateListenerPause();
    return;
  }
  batchInFlight_ = true;
  std::vector<HubDelivery> batch;
  // Leaves waiting_ empty to collect the next batch while this one is handled.
  batch.swap(waiting_);
  std::weak_ptr<HubLoop> weak = weak_from_this();
  // The callback returns to the loop through a task, so batchInFlight_ changes on the loop thread.
  // The weak pointer lets a late call find the loop gone.
  sink->deliver(std::move(batch), [weak] {
    if (auto loop = weak.lock())
      loop->run([l = loop.get()] {
        l->batchInFlight_ = false;
        l->flushDeliveries();
        l->updateListenerPause();
      });
  });
  updateListenerPause();
}

void HubLoop::checkSocketFile() {
  // The read clears the expiry; otherwise the timer would stay readable and the loop would not
  // sleep.
  uint64_t expirations = 0;
  (void)!::read(socketTimer_, &expirations, sizeof expirations);
  if (listener_ < 0 || listenerPath_.empty() || replacementReported_) return;
  struct stat info {};
  // A missing file, a different inode or anything but a socket counts as replaced. lstat does not
  // follow links, so a symlink at the path counts too.
  if (::lstat(listenerPath_.c_str(), &info) == 0 && info.st_ino == listenerInode_ && S_ISSOCK(info.st_mode)) return;
  replacementReported_ = true;
  if (auto sink = sink_.lock()) sink->socketReplaced();
}

void HubLoop::loop() {
  std::vector<epoll_event> events(64);
  while (!stopping_) {
    int timeout = -1;
    if (!connections_.empty()) {
      auto earliest = std::chrono::steady_clock::time_point::max();
      for (const auto& [fd, connection] : connections_) earliest = std::min(earliest, connection.deadline);
      // Rounded up, so 0.4 ms left sleeps 1 ms instead of spinning with a zero timeout until the
      // deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
    for (int i = 0; i < n; ++i) {
      const int fd = events[static_cast<size_t>(i)].data.fd;
      auto found = registrations_.find(fd);
      // An earlier event of the same round may have dropped this descriptor.
      if (found == registrations_.end()) continue;
      // A copy, since the handler may erase the entry.
      const Registration registration = found->second;
      switch (registration.kind) {
        case Kind::wake: {
          uint64_t count = 0;
          (void)!::read(wake_, &count, sizeof count);
          std::deque<std::function<void()>> tasks;
          {
            // The lock covers only the swap, so a task may call run() itself without a deadlock.
            std::lock_guard lock(tasksLock_);
            tasks.swap(tasks_);
          }
          for (auto& task : tasks) task();
          break;
        }
        case Kind::listener: acceptAll(); break;
        case Kind::connection: readConnection(fd); break;
        case Kind::channelRead: channelReadable(fd, events[static_cast<size_t>(i)].events, registration.channel); break;
        case Kind::channelExit: hangUpChannel(registration.channel); break;
        case Kind::socketCheck: checkSocketFile(); break;
      }
    }
    const auto now = std::chrono::steady_clock::now();
    // Gathered first, because finishConnection erases from connections_ and would break a loop
    // over it.
    std::vector<int> quiet;
    for (const auto& [fd, connection] : connections_)
      if (connection.deadline <= now) quiet.push_back(fd);
    for (int fd : quiet) finishConnection(fd, connections_.at(fd).buffer.object());
    flushDeliveries();
  }
  // Envelopes never handed over: held requests among them get no answer.
  for (HubDelivery& delivery : waiting_)
    if (delivery.channel) delivery.channel->reply(std::nullopt);
  waiting_.clear();
  // Everything still open goes with the loop; held requests get no answer.
  for (auto& [fd, connection] : connections_) ::close(fd);
  connections_.clear();
  // Strong pointers are gathered first, so channels_ is not being walked while the replies run.
  std::vector<std::shared_ptr<AgentReplyChannel>> held;
  for (auto& [key, watch] : channels_)
    if (auto channel = watch.channel.lock()) held.push_back(channel);
  for (auto& channel : held) channel->reply(std::nullopt);
  for (auto& [key, watch] : channels_)
    for (int exitFd : watch.exitFds) ::close(exitFd);
  channels_.clear();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
  // Work handed over meanwhile (answers, closes) still runs.
  std::deque<std::function<void()>> late;
  {
    std::lock_guard lock(tasksLock_);
    // Set together with the last swap: from here run() returns false, and what was queued before
    // runs below.
    finished_ = true;
    late.swap(tasks_);
  }
  for (auto& task : late) task();
}

void HubLoop::acceptAll() {
  // Accepts until the backlog is empty or a cap is reached; the rest stays in the backlog.
  while (connections_.size() < kMaxReadingConnections && waiting_.size() < kMaxWaitingDeliveries) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    // Only our own user's processes may report sessions or ask for answers.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
      ::close(fd);
      continue;
    }
    // The quiet limit starts at once, so a peer that connects and sends nothing is closed after
    // about a second.
    connections_[fd] = Connection{EnvelopeBuffer{}, std::chrono::steady_clock::now() + kQuietLimit, peer.pid};
    add(fd, Kind::connection);
  }
  updateListenerPause();
}

void HubLoop::readConnection(int fd) {
  auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  Connection& connection = found->second;
  char chunk[kEnvelopeChunk];
  for (;;) {
    // Every finishConnection call returns at once, because it erases the entry that `connection`
    // refers to.
    if (connection.buffer.full()) return finishConnection(fd, connection.buffer.object());
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      connection.buffer.append(std::string_view(chunk, static_cast<size_t>(n)));
      connection.deadline = std::chrono::steady_clock::now() + kQuietLimit;
      if (auto envelope = connection.buffer.object()) return finishConnection(fd, std::move(envelope));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing more for now: the buffer is kept, and the next readable event goes on from here.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Closed by the hook, or failed.
    return finishConnection(fd, connection.buffer.object());
  }
}

void HubLoop::finishConnection(int fd, std::optional<Json> envelope) {
  forget(fd);
  // Read before the erase. The descriptor itself stays open for handleEnvelope to use.
  const pid_t peer = connections_.at(fd).peer;
  connections_.erase(fd);
  updateListenerPause();
  if (!envelope) {
    ::close(fd);
    return;
  }
  handleEnvelope(fd, peer, std::move(*envelope));
}

// Returns the agent's pid when it holds no request yet, 0 when the request counts against the
// caps, and nothing when it is refused. With none held, agent 500 gets 500 whatever the caps say;
// its second request gets 0, or is refused once a cap is reached.
std::optional<pid_t> HubLoop::admitRequest(const Json& envelope, pid_t peer, const std::vector<pid_t>& pids) const {
  // The agent is the last process the envelope names ("ppid"), and only
  // counts when the connecting hook really runs under it.
  pid_t agent = 0;
  // Signal 0 sends nothing and only tests that the process exists and may be signalled.
  if (!pids.empty() && pids.back() > 1 && peer > 1 && descendsFrom(peer, pids.back()) && ::kill(pids.back(), 0) == 0)
    agent = pids.back();
  std::set<pid_t> agentsHolding;
  size_t counted = 0, ofSession = 0;
  const std::string session = payloadSession(envelope);
  for (const auto& [key, watch] : channels_) {
    if (watch.agent) agentsHolding.insert(watch.agent);
    else ++counted;
    if (watch.session == session) ++ofSession;
  }
  if (agent && !agentsHolding.count(agent)) return agent;
  if (counted >= kMaxHeldInAll || ofSession >= kMaxHeldPerSession) return std::nullopt;
  return pid_t{0};
}

// Each path either closes the descriptor or gives it to a reply channel. A missing mode counts as
// "send".
void HubLoop::handleEnvelope(int fd, pid_t peer, Json envelope) {
  auto mode = envelope.find("mode");
  const std::string kind = mode != envelope.end() && mode->is_string() ? mode->get<std::string>() : "send";
  auto sink = sink_.lock();
  if (kind == "wait") {
    std::vector<pid_t> pids;
    // A hook of another machine: its processes are not ours to watch.
    if (textMember(envelope, "host").empty()) {
      // The order matters: admitRequest takes the last entry as the agent, so "ppid" must come
      // after "pid".
      for (const char* key : {"pid", "ppid"})
        if (auto pid = processId(envelope, key)) pids.push_back(*pid);
    }
    const std::optional<pid_t> agent = admitRequest(envelope, peer, pids);
    if (!agent || !sink) {
      // Over the cap: no answer, so the agent asks in its own window.
      ::close(fd);
      return;
    }
    auto channel = std::make_shared<AgentReplyChannel>(fd, weak_from_this(), post_);
    watchChannel(channel, pids, payloadSession(envelope), *agent);
    queueDelivery(std::move(envelope), kind, channel);
    return;
  }
  // Answered right here on the loop thread, then delivered as a plain event without a channel, so
  // the sink sees it but has nothing to reply to.
  if (kind == "guard") {
    if (sink)
      if (auto answer = sink->guardAnswer(envelope)) writeAnswer(fd, *answer + "\n");
    ::close(fd);
    if (sink) queueDelivery(std::move(envelope), "send", nullptr);
    return;
  }
  ::close(fd);
  if (sink) queueDelivery(std::move(envelope), kind == "statusline" ? kind : "send", nullptr);
}

void HubLoop::watchChannel(const ReplyChannelPtr& channel, const std::vector<pid_t>& pids, std::string session,
                           pid_t agent) {
  ChannelWatch watch{channel, -1, {}, std::move(session), agent};
  {
    std::lock_guard lock(channel->lock_);
    watch.readFd = channel->fd_;
  }
  add(watch.readFd, Kind::channelRead, channel.get());
  bool gone = false;
  for (pid_t pid : pids) {
    // Pids below 2 name no hook or agent, and our own exit would end this loop anyway.
    if (pid < 2 || pid == ::getpid()) continue;
    // A pidfd becomes readable when its process exits, which the loop sees as channelExit.
    const int exitFd = pidfdOpen(pid);
    if (exitFd >= 0) {
      watch.exitFds.push_back(exitFd);
      add(exitFd, Kind::channelExit, channel.get());
    } else if (errno == ESRCH || (::kill(pid, 0) != 0 && errno == ESRCH)) {
      gone = true;  // exited before the watch was armed
    }
  }
  channels_[channel.get()] = std::move(watch);
  // Queued rather than called, so the hang-up comes after the caller has queued the delivery.
  if (gone) run([this, key = channel.get()] { hangUpChannel(key); });
}

void HubLoop::channelReadable(int fd, uint32_t events, const AgentReplyChannel* key) {
  // Closed for good (both directions) or failed: nobody waits for the answer.
  if (events & (EPOLLHUP | EPOLLERR)) return hangUpChannel(key);
  char discard[256];
  const ssize_t n = ::recv(fd, discard, sizeof discard, MSG_DONTWAIT);
  if (n > 0) return;
  if (n == 0) {
    // The hook closed only its sending side after sending: it still waits.
    // Reading stops; the full close still shows as EPOLLHUP.
    epoll_event hangUpOnly{};
    // Hang-ups and errors are reported even with no events asked for. Left at EPOLLIN, the end of
    // the stream would stay readable and wake the loop without pause.
    hangUpOnly.events = 0;
    hangUpOnly.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &hangUpOnly);
    return;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
  hangUpChannel(key);
}

// A channel that still exists is told to hang up; for one already gone only its watch is removed.
void HubLoop::hangUpChannel(const AgentReplyChannel* key) {
  auto found = channels_.find(key);
  if (found == channels_.end()) return;
  if (auto channel = found->second.channel.lock()) channel->hangUp();
  else unwatchChannel(key);
}

void HubLoop::unwatchChannel(const AgentReplyChannel* key) {
  auto found = channels_.find(key);
  if (found == channels_.end()) return;
  // The socket is only taken out of epoll here, while the exit descriptors, opened by
  // watchChannel, are also closed. A second call for the same channel finds no entry and does
  // nothing.
  if (found->second.readFd >= 0) forget(found->second.readFd);
  for (int exitFd : found->second.exitFds) {
    forget(exitFd);
    ::close(exitFd);
  }
  channels_.erase(found);
}

}  // namespace zarp::native_island
