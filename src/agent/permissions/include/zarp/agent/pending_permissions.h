// Permission requests of the agents the core runs: the agent protocol client
// registers each request with a reply channel and waits on it; the front end
// answers with the chosen options, which are checked and delivered once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::agent {

namespace errors {
inline constexpr const char* kPermissionEnded = "授权请求已结束";
inline constexpr const char* kInvalidPermissionOptions = "无效的授权选项";
}  // namespace errors

// An unbounded channel of chosen option lists: sending never waits and fails
// once the receiving end is gone; closing the sending side wakes the receiver
// with nothing once the answers already sent are read.
struct PermissionChannelState;
class PermissionReceiver;
class PermissionSender {
 public:
  bool send(std::vector<std::string> option_ids) const;
  // No answer will come any more.
  void close() const;

 private:
  friend std::pair<PermissionSender, std::unique_ptr<PermissionReceiver>> permission_channel();
  std::shared_ptr<PermissionChannelState> shared_;
};

class PermissionReceiver {
 public:
  ~PermissionReceiver();
  // Waits for the next answer; nothing once the sender closed the channel.
  std::optional<std::vector<std::string>> receive();
  // Waits at most `limit` for the next answer, so that a waiter can look at
  // its own stop signals between waits; nothing when none came in time or the
  // sender closed the channel.
  std::optional<std::vector<std::string>> receive_for(std::chrono::milliseconds limit);

 private:
  friend std::pair<PermissionSender, std::unique_ptr<PermissionReceiver>> permission_channel();
  std::shared_ptr<PermissionChannelState> shared_;
};

std::pair<PermissionSender, std::unique_ptr<PermissionReceiver>> permission_channel();

struct PendingPermission {
  PermissionSender reply;
  std::string run_id;
  std::vector<std::string> options;
  bool multiple = false;
};

class PendingPermissions {
 public:
  // Replaces an entry already registered under the identifier.
  void add(const std::string& request_id, PendingPermission pending);
  bool contains(const std::string& request_id) const;
  // Removes one entry (a question given up by its asker); nothing when absent.
  void remove(const std::string& request_id);
  // Checks the answer against the request and delivers it exactly once.
  Status respond(const std::string& run_id, const std::string& request_id, const std::vector<std::string>& option_ids);
  // Whether any request of the run still waits for the user.
  bool has_run(const std::string& run_id) const;
  // Removes the run's requests and closes their channels, so that whoever
  // waits for an answer to them wakes up with none.
  void drop_run(const std::string& run_id);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, PendingPermission> pending_;
};

// The table of the program's agent runs.
PendingPermissions& pending_permissions();

}  // namespace zarp::agent
