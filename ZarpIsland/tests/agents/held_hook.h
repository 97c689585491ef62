// The hook's end of a held connection: a socket pair whose island end is a
// reply channel (no hub loop: replies are written at once), and what the
// island wrote once it closed.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>

#include <QCoreApplication>

#include <optional>
#include <string>

#include "agents/hub/agent_hub.h"

namespace zarp::native_island {

struct HeldHook {
  ReplyChannelPtr channel;
  int peer = -1;
  HeldHook() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    peer = fds[1];
    channel = std::make_shared<AgentReplyChannel>(fds[0], std::weak_ptr<HubLoop>(), [](std::function<void()> task) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    });
  }
  ~HeldHook() { ::close(peer); }
  // Everything the island wrote, once it closed; none while still open.
  // Asking again gives the same answer.
  std::optional<std::string> answer() const {
    if (closed_) return received_;
    pollfd watch{peer, POLLIN, 0};
    char buffer[4096];
    while (::poll(&watch, 1, 0) > 0) {
      const ssize_t got = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        received_.append(buffer, static_cast<size_t>(got));
      } else {
        closed_ = got == 0;
        break;
      }
    }
    if (!closed_) return std::nullopt;
    return received_;
  }

 private:
  mutable std::string received_;
  mutable bool closed_ = false;
};

}  // namespace zarp::native_island
