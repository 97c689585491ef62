// The hook socket's own thread: an epoll loop over the listening socket, the
// connections being read, the held reply channels (their connection and the
// pidfds of the hook's processes) and an eventfd for work handed to it.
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

// Where the loop hands what it read; called on the loop thread.
class HubSink {
 public:
  virtual ~HubSink() = default;
  // `channel` is set for "wait" envelopes only.
  virtual void deliver(Json envelope, const std::string& mode, ReplyChannelPtr channel) = 0;
  virtual std::optional<std::string> guardAnswer(const Json& envelope) = 0;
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
  // Takes a listening socket (non-blocking) and serves it.
  void addListener(int fd);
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
  enum class Kind { wake, listener, connection, channelRead, channelExit };
  struct Registration {
    Kind kind;
    const AgentReplyChannel* channel = nullptr;
  };
  struct Connection {
    EnvelopeBuffer buffer;
    std::chrono::steady_clock::time_point deadline;
  };
  struct ChannelWatch {
    std::weak_ptr<AgentReplyChannel> channel;
    int readFd = -1;
    std::vector<int> exitFds;
  };

  void loop();
  void add(int fd, Kind kind, const AgentReplyChannel* channel = nullptr);
  void forget(int fd);
  void acceptAll();
  void readConnection(int fd);
  void finishConnection(int fd, std::optional<Json> envelope);
  void handleEnvelope(int fd, Json envelope);
  void watchChannel(const ReplyChannelPtr& channel, const std::vector<pid_t>& pids);
  void channelReadable(int fd, const AgentReplyChannel* channel);
  void hangUpChannel(const AgentReplyChannel* channel);
  void pauseListener(bool paused);

  std::weak_ptr<HubSink> sink_;
  PostToMain post_;
  int epoll_ = -1;
  int wake_ = -1;
  int listener_ = -1;
  bool listenerPaused_ = false;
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
