// The hook socket: "~/.zarp-island/agents.sock", an AF_UNIX stream socket
// that every agent hook connects to and writes one JSON envelope into. The
// hub reads envelopes on a thread of its own (an epoll loop), sorts them by
// their "mode" and hands them to the main thread through `post`: ordinary
// events to onEvent, permission requests ("wait") to onRequest with a reply
// channel that keeps the connection open until it is answered or the hook's
// process exits, guard requests answered at once with the danger guard's
// verdict, status lines to onStatusLine.
//
// Safety: the folder is made (or narrowed to) 0700, the socket is 0600, a
// peer whose SO_PEERCRED uid is not ours is closed unread, one envelope is
// bounded (8 MiB) and so are the connections being read at once, the
// envelopes waiting for the main thread and the requests held open. A
// socket file someone else put at the path is taken back unless a newer
// run of this program made it.
#pragma once

#include <QString>

#include <sys/types.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"

namespace zarp::native_island {

class HubLoop;

// Runs a task on the main thread, in the order given.
using PostToMain = std::function<void(std::function<void()>)>;

// One held hook connection: answered exactly once, by `reply` or by the
// hang-up when the hook's process exits or the connection fails.
class AgentReplyChannel : public std::enable_shared_from_this<AgentReplyChannel> {
 public:
  AgentReplyChannel(int fd, std::weak_ptr<HubLoop> loop, PostToMain post);
  ~AgentReplyChannel();
  AgentReplyChannel(const AgentReplyChannel&) = delete;
  AgentReplyChannel& operator=(const AgentReplyChannel&) = delete;

  // Writes `data` and a line feed (nothing for none) and closes. True when
  // this call took the connection; false once answered or hung up.
  bool reply(const std::optional<std::string>& data);
  // Drops the connection and runs onHangup on the main thread.
  void hangUp();
  bool open() const;

  // Main thread only.
  std::function<void()> onHangup;

 private:
  friend class HubLoop;
  int takeFd();

  mutable std::mutex lock_;
  int fd_;
  std::weak_ptr<HubLoop> loop_;
  PostToMain post_;
};

using ReplyChannelPtr = std::shared_ptr<AgentReplyChannel>;

// Whether `pid` runs this same program file (its /proc exe) and was already
// running when `pidFile` was last written, so that it can be the writer.
bool isThisProgram(pid_t pid, const std::string& pidFile);

// The danger guard's answer to a "guard" envelope, or none.
using DangerGuard = std::function<std::optional<std::string>(const Json& envelope, bool guardOn)>;

class AgentHub {
 public:
  AgentHub(QString home, PostToMain post);
  ~AgentHub();
  AgentHub(const AgentHub&) = delete;
  AgentHub& operator=(const AgentHub&) = delete;

  // Main thread; set before start.
  std::function<void(const Json& envelope)> onEvent;
  std::function<void(const Json& envelope, ReplyChannelPtr channel)> onRequest;
  std::function<void(const Json& envelope)> onStatusLine;
  // Around every batch of deliveries: true before its first call, false
  // after its last, so the receiver can publish once per batch.
  std::function<void(bool begin)> onBatch;
  // Overrides the danger guard's answer when it returns bytes.
  std::function<std::optional<std::string>(const Json& envelope)> guardReply;
  DangerGuard dangerGuard;

  void setGuard(bool on);
  // Binds and listens; nothing while listening.
  void start();
  // Stops listening; removes the socket and pid files while they are ours.
  void stop();
  // Rebinds when another process replaced the socket file, unless the pid
  // file names a live run of this same program that wrote it. The hub's
  // own thread checks every few seconds whether the file is still its own
  // and calls this when it is not.
  void reclaimSocketIfNeeded();
  bool listening() const { return fd_ >= 0; }

  QString hookFilePath(const QString& name) const;
  QString socketPath() const { return hookFilePath("agents.sock"); }

 private:
  struct Callbacks;
  bool ownsSocketFile() const;
  void closeListener();

  QString home_;
  PostToMain post_;
  std::shared_ptr<Callbacks> callbacks_;
  std::shared_ptr<HubLoop> loop_;
  int fd_ = -1;
  std::optional<ino_t> boundInode_;
};

}  // namespace zarp::native_island
