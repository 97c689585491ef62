// The "agent-state" report to the core: the sessions the user can see (not
// hidden by a rule or flag, not the system's own assistant runs), each as a
// summary object, sent 2 seconds after the last change so a burst of hook
// events makes one message.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

#include "agents/sessions/session_rules.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

// {"action": "agent-state", "version": 1, "sessions": [...]}.
Json agentStateMessage(const AgentSessionMap& sessions, const QString& home, const QString& hiddenDirs,
                       const QString& hiddenPrompts);

class AgentStateReporter : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDelayMs = 2000;
  // `send` builds and sends the report when the delay has passed.
  explicit AgentStateReporter(std::function<void()> send, QObject* parent = nullptr);

  // The sessions changed: the report goes out kDelayMs after the last change.
  void sessionsChanged() { timer_.start(); }
  void stop() { timer_.stop(); }
  bool pending() const { return timer_.isActive(); }

 private:
  std::function<void()> send_;
  QTimer timer_;
};

}  // namespace zarp::native_island
