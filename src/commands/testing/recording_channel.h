// The calling page's end of a channel: the messages a command sent on it, in
// order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "zarp/shell/shell.h"

namespace zarp::dispatch::testing {

class RecordingChannel final : public shell::Channel {
 public:
  void send(shell::Json message) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  std::string id() const override { return "7"; }
  std::vector<shell::Json> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::vector<shell::Json> messages_;
};

}  // namespace zarp::dispatch::testing
