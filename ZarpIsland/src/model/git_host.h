// The island as the git board sees it: the agents hub's sessions (their
// folders become the board's repositories), its snapshot's revision, and its
// action channel with the pending replies of background actions.
#pragma once

#include <functional>
#include <utility>

#include "git/git_board.h"
#include "model/island_model.h"

namespace zarp::native_island {

class IslandGitHost : public GitBoardHost {
 public:
  using SessionSource = std::function<QList<AgentSession>()>;

  // `sessions` is asked on the main thread at each refresh; without one the
  // board has no sessions.
  IslandGitHost(IslandModel& model, SessionSource sessions) : model_(model), sessions_(std::move(sessions)) {}

  // The island has no preview instance on Linux.
  bool preview() const override { return false; }
  QList<AgentSession> agentSessions() const override { return sessions_ ? sessions_() : QList<AgentSession>(); }
  std::int64_t snapshotRevision() const override { return model_.snapshot().revision; }
  void sendAction(const std::string& json) override { model_.sendRaw(json); }
  void registerBackgroundAck(const std::string& requestId, GitAckReply reply) override {
    model_.backgroundAcks[requestId] = std::move(reply);
  }
  GitAckReply takeBackgroundAck(const std::string& requestId) override {
    auto found = model_.backgroundAcks.find(requestId);
    if (found == model_.backgroundAcks.end()) return nullptr;
    GitAckReply reply = std::move(found->second);
    model_.backgroundAcks.erase(found);
    return reply;
  }

 private:
  IslandModel& model_;
  SessionSource sessions_;
};

}  // namespace zarp::native_island
