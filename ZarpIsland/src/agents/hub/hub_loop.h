// The hook socket's own thread: an epoll loop over the listening socket, the
// connections being read, the held reply channels (their connection and the
// pidfds of the hook's processes), a timer that checks the socket file is
// still the one bound, and an eventfd for work handed to it.
//
// What it reads goes to the main thread in batches: at most one batch is on
// its way at a time, and while the main thread is behind the loop stops
// accepting once a bounded number of envelopes waits, so a flood of hook
// connections costs the main thread one hand-over per batch, not one per
// event, and never queues without bound.
#pragma once

#include <sys/types.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agents/hub/agent_hub.h"
#include "agents/hub/envelope_buffer.h"

namespace zarp::native_island {

// At most this many connections are read at once; more wait in the
// listener's backlog.
inline constexpr size_t kMaxReadingConnections = 64;
// Envelopes read but not yet handed to the main thread; beyond this the
// listener pauses until the main thread took the batch in flight.
inline constexpr size_t kMaxWaitingDeliveries = 4096;
// Held permission requests: the first one of each live agent process (one
// the connecting hook descends from) always gets in; every other one must
// fit both of these, so connections that name no live agent cannot crowd
// the real ones out or pile up cards.
inline constexpr size_t kMaxHeldPerSession = 4;
inline constexpr size_t kMaxHeldInAll = 32;
// How often the socket file is checked to be still the one bound.
inline constexpr int kSocketCheckMs = 2000;

// One envelope on its way to the main thread; `channel` is set for "wait"
// envelopes only.
struct HubDelivery {
  Json envelope;
  std::string mode;
  ReplyChannelPtr channel;
};

// Where the loop hands what it read; called on the loop thread.
class HubSink {
 public:
  virtual ~HubSink() = default;
  // Hands the batch to the main thread; `taken` runs on the main thread
  // once the batch was applied (or dropped), which lets the next one go.
  virtual void deliver(std::vector<HubDelivery> batch, std::function<void()> taken) = 0;
  virtual std::optional<std::string> guardAnswer(const Json& envelope) = 0;
  // The socket file at the path is no longer the one the loop serves.
  virtual void socketReplaced() = 0;
};

// Writes all bytes (no SIGPIPE), waiting at most a second whenever the peer
// does not take them; stops at the first failure.
void writeAnswer(int fd, const std::string& bytes);

class HubLoop : public std::enable_shared_from_this<HubLoop> {
 public:
  static std::shared_ptr<HubLoop> create(std::weak_ptr<HubSink> sink, PostToMain post);
  ~HubLoop();
  HubLoop(const HubLoop&) = delete;
  HubLoop& operator=(const HubLoop&) = delete;

  // Ends the thread and closes everything it still watches.
  void shutdown();
  // Takes a listening socket (non-blocking) and serves it; `path` and
  // `inode` name the socket file it was bound to.
  void addListener(int fd, std::string path, ino_t inode);
  // Closes the listening socket; returns once it is closed.
  void removeListener();
  // Runs `task` on the loop thread; false once the loop has ended (the
  // caller then does the work itself).
  bool run(std::function<void()> task);
  bool onLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Loop thread only.
  void unwatchChannel(const AgentReplyChannel* channel);

 private:
  HubLoop(std::weak_ptr<HubSink> sink, PostToMain post);
  enum class Kind { wake, listener, connection, channelRead, channelExit, socketCheck };
  struct Registration {
    Kind kind;
    const AgentReplyChannel* channel = nullptr;
  };
  struct Connection {
    EnvelopeBuffer buffer;
    std::chrono::steady_clock::time_point deadline;
    pid_t peer = 0;  // the connecting process (SO_PEERCRED)
  };
  struct ChannelWatch {
    std::weak_ptr<AgentReplyChannel> channel;
    int readFd = -1;
    std::vector<int> exitFds;
    std::string session;
    pid_t agent = 0;  // the live agent process whose kept slot this holds
  };

  void loop();
  void add(int fd, Kind kind, const AgentReplyChannel* channel = nullptr);
  void forget(int fd);
  void acceptAll();
  void readConnection(int fd);
  void finishConnection(int fd, std::optional<Json> envelope);
  void handleEnvelope(int fd, pid_t peer, Json envelope);
  // The agent process whose kept slot a new request takes, 0 for none; or
  // none at all when the request does not fit.
  std::optional<pid_t> admitRequest(const Json& envelope, pid_t peer, const std::vector<pid_t>& pids) const;
  void watchChannel(const ReplyChannelPtr& channel, const std::vector<pid_t>& pids, std::string session, pid_t agent);
  void channelReadable(int fd, uint32_t events, const AgentReplyChannel* channel);
  void hangUpChannel(const AgentReplyChannel* channel);
  void pauseListener(bool paused);
  void updateListenerPause();
  void queueDelivery(Json envelope, std::string mode, ReplyChannelPtr channel);
  void flushDeliveries();
  void checkSocketFile();

  std::weak_ptr<HubSink> sink_;
  PostToMain post_;
  int epoll_ = -1;
  int wake_ = -1;
  int listener_ = -1;
  std::string listenerPath_;
  ino_t listenerInode_ = 0;
  bool replacementReported_ = false;
  int socketTimer_ = -1;
  bool listenerPaused_ = false;
  std::vector<HubDelivery> waiting_;
  bool batchInFlight_ = false;
  bool stopping_ = false;
  bool finished_ = false;  // under tasksLock_
  std::map<int, Registration> registrations_;
  std::map<int, Connection> connections_;
  std::map<const AgentReplyChannel*, ChannelWatch> channels_;
  std::mutex tasksLock_;
  std::deque<std::function<void()>> tasks_;
  std::thread thread_;
};

}  // namespace zarp::native_island
