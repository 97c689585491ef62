// What the agents' model asks of the island that shows it: preferences,
// whether and where the island is open, opening and closing it, sounds,
// messages to the core, the desktop's front window and the jump to a
// session's terminal. The island controller implements it; tests give a
// recording one.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "agents/agent_session.h"
#include "agents/jump/front_probe.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

// The agents list is this tab of the island.
inline constexpr int kAgentsTab = 4;

class AgentIslandHost {
 public:
  virtual ~AgentIslandHost() = default;

  virtual bool preferenceFlag(const char* key) const = 0;
  virtual QString preferenceText(const char* key) const = 0;
  // Stores the two hide-rule texts through the island's preferences (saved
  // and reported to the core).
  virtual void setHiddenRules(const QString& folders, const QString& prompts) = 0;

  virtual bool islandOpen() const = 0;
  virtual int islandTab() const = 0;
  virtual bool agentsTabVisible() const = 0;
  virtual void selectAgentsTab() = 0;
  // Opens the island for a reveal (not as the user's own opening).
  virtual void autoOpenIsland() = 0;
  virtual void collapseIsland() = 0;
  virtual bool pointerInsideBody() const = 0;
  virtual bool popUpsPaused() const = 0;
  virtual bool screenSleepingOrLocked() const = 0;
  // Asks the open panel to measure its height again.
  virtual void sizeChanged() = 0;

  virtual void playAgentSound(const QString& event, const QString& cue) = 0;
  // The push message of a session that starts waiting for the user (the
  // agent services' push service; nothing without one).
  virtual void pushAttentionAlert(const AgentSession& /*session*/, bool /*question*/) {}
  virtual void sendToCore(const Json& message) = 0;
  // A request the front end answers through the island's acknowledgement
  // path: `payload` with "requestId", "revision" and "action" added; the
  // answer reaches `completion` once, or never when none comes within 30 s
  // or there is no workspace yet. True when it was handed over (false: no
  // workspace, nothing sent).
  virtual bool sendBackgroundRequest(const QString& action, Json payload, std::function<void(const Json&)> completion) {
    (void)action;
    (void)payload;
    (void)completion;
    return false;
  }
  // The snapshot's task with this id (the first one), if any.
  struct TaskInfo {
    QString title;
    bool done = false;
    QStringList stepIds;
  };
  virtual std::optional<TaskInfo> taskInfo(const QString& /*taskId*/) const { return std::nullopt; }
  // The sessions changed (after the map is stored).
  virtual void agentsChanged() = 0;

  // What to look at to tell whether the user already looks at the
  // session (the desktop's front window). Main thread.
  virtual AgentFrontProbe frontProbe(const AgentSession& session) const = 0;
  // That look: none when it cannot be told. Called off the main thread.
  virtual std::optional<bool> sessionInFront(const AgentFrontProbe& probe) const = 0;
  // Brings the session's terminal tab or app forward; called on the main
  // thread, the steps run on a queue of their own.
  virtual void jumpToSession(const AgentSession& session) = 0;
};

}  // namespace zarp::native_island
