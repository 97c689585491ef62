// The island as the agents' model sees it: the island model's preferences
// and tabs, the controller's window and pointer, and messages to the core.
#pragma once

#include <QThreadPool>

#include "agents/hub/agent_island_host.h"

namespace zarp::native_island {

// Lets the agents' model question and steer the island through an interface, by forwarding to the
// controller and the island model behind it. The controller is held by reference and not owned, so
// it must outlive this object. Jumps to a session are the exception to plain forwarding: they can
// run on a private pool, away from the calling thread.
class IslandController;

class IslandAgentsHost : public AgentIslandHost {
 public:
  // With one thread, a second jump waits in the pool's queue until the first has finished.
  explicit IslandAgentsHost(IslandController& controller) : controller_(controller) { jumps_.setMaxThreadCount(1); }
  // Waits for queued jumps as well as the running one, so destruction can block for as long as
  // they take.
  ~IslandAgentsHost() override { jumps_.waitForDone(); }

  bool preferenceFlag(const char* key) const override;
  QString preferenceText(const char* key) const override;
  void setHiddenRules(const QString& folders, const QString& prompts) override;
  bool islandOpen() const override;
  int islandTab() const override;
  bool agentsTabVisible() const override;
  void selectAgentsTab() override;
  void autoOpenIsland() override;
  void collapseIsland() override;
  bool pointerInsideBody() const override;
  bool popUpsPaused() const override;
  bool screenSleepingOrLocked() const override;
  void sizeChanged() override;
  void playAgentSound(const QString& event, const QString& cue) override;
  void pushAttentionAlert(const AgentSession& session, bool question) override;
  void sendToCore(const Json& message) override;
  bool sendBackgroundRequest(const QString& action, Json payload, std::function<void(const Json&)> completion) override;
  std::optional<TaskInfo> taskInfo(const QString& taskId) const override;
  void agentsChanged() override;
  AgentFrontProbe frontProbe(const AgentSession& session) const override;
  std::optional<bool> sessionInFront(const AgentFrontProbe& probe) const override;
  void jumpToSession(const AgentSession& session) override;

 private:
  IslandController& controller_;
  // One jump at a time.
  QThreadPool jumps_;
};

}  // namespace zarp::native_island
