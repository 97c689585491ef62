// Keeping the machine awake for the agents: the held locks brought to the
// wanted state (a display lock never without the system one, the lid lock
// only while awake), the decision applied with its 120-second delayed
// release, and at once on a low battery. The agents' part of the decision:
// awake while an agent works and "agentKeepAwake" is on, unless on battery
// below the floor or with "awakePowerOnly" on battery. Main thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform_power/power.h"

namespace zarp::native_island {

enum class AgentAwakeReason { none, ai, lowBattery, manual, focus, app };

struct AgentAwakeDecision {
  bool awake = false;
  bool display = false;
  bool lid = false;
  AgentAwakeReason reason = AgentAwakeReason::none;
  bool operator==(const AgentAwakeDecision&) const = default;
};

struct AgentAwakeInputs {
  bool aiRunning = false;
  BatteryState battery;
  bool keepAwake = true;     // "agentKeepAwake"
  bool keepDisplay = false;  // "agentKeepDisplay"
  bool powerOnly = false;    // "awakePowerOnly"
  int batteryFloor = 10;     // "awakeBatteryFloor"; below 1: no floor
};

AgentAwakeDecision agentAwakeDecision(const AgentAwakeInputs& in);

class AgentPower : public QObject {
  Q_OBJECT

 public:
  static constexpr int kReleaseDelayMs = 120 * 1000;

  explicit AgentPower(PowerBackend& backend, QObject* parent = nullptr);
  ~AgentPower() override;

  // The decision now; the delayed release asks again when it runs.
  std::function<AgentAwakeDecision()> decide;
  bool preview = false;
  // How long the locks stay after the last awake decision (tests shorten it).
  int releaseDelayMs = kReleaseDelayMs;

  void setPowerAssertions(bool awake, bool display, bool lid);
  // Decides and applies (the keep-awake tick, hook events, preference
  // changes).
  void refreshKeepAwake();

  bool keepingAwake() const { return sleep_ != nullptr; }
  bool keepingDisplay() const { return display_ != nullptr; }
  bool keepingLid() const { return lid_ != nullptr; }
  bool releasePending() const { return release_.isActive(); }
  AgentAwakeReason awakeReason() const { return reason_; }

 signals:
  void changed();

 private:
  PowerBackend& backend_;
  std::unique_ptr<PowerLock> sleep_, display_, lid_;
  AgentAwakeReason reason_ = AgentAwakeReason::none;
  QTimer release_;
};

}  // namespace zarp::native_island
