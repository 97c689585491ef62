/*
 * Weighs battery, preferences and running work into one decision and brings the held locks in line
 * with it. refreshKeepAwake calls `decide` and acts through setPowerAssertions, or starts the
 * timer that lets go later.
 */
#include "agents/services/agent_power.h"

namespace zarp::native_island {

namespace {
const QString kWhy = "Keeping the computer awake while AI agents work";
}

// The order of the tests is their priority. With a floor of 10, 9 percent on battery gives
// lowBattery even while an agent works, and 10 percent goes on to the next test. An unknown
// percentage skips the floor.
AgentAwakeDecision agentAwakeDecision(const AgentAwakeInputs& in) {
  if (in.batteryFloor >= 1 && in.battery.onBattery && in.battery.percent && *in.battery.percent < in.batteryFloor)
    return {false, false, false, AgentAwakeReason::lowBattery};
  if (in.powerOnly && in.battery.onBattery) return {};
  if (in.keepAwake && in.aiRunning) return {true, in.keepDisplay, false, AgentAwakeReason::ai};
  return {};
}

AgentPower::AgentPower(PowerBackend& backend, QObject* parent) : QObject(parent), backend_(backend) {
  release_.setSingleShot(true);
  connect(&release_, &QTimer::timeout, this, [this] {
    if (decide && decide().awake) return;
    setPowerAssertions(false, false, false);
    emit changed();
  });
}

AgentPower::~AgentPower() { setPowerAssertions(false, false, false); }

void AgentPower::setPowerAssertions(bool awake, bool display, bool lid) {
  const bool wantLid = awake && lid && !preview;
  if (wantLid && !lid_) lid_ = backend_.hold(PowerLockKind::lidSwitch, kWhy);  // none: tried again at the next call
  else if (!wantLid) lid_.reset();
  if (awake) {
    if (!sleep_) sleep_ = backend_.hold(PowerLockKind::sleep, kWhy);
    if (display && !display_ && sleep_) display_ = backend_.hold(PowerLockKind::display, kWhy);
    if (!display) display_.reset();
  } else {
    display_.reset();
    sleep_.reset();
  }
}

void AgentPower::refreshKeepAwake() {
  if (!decide) return;
  const AgentAwakeDecision decision = decide();
  const bool reasonChanged = decision.reason != reason_;
  reason_ = decision.reason;
  if (decision.awake) {
    release_.stop();
    setPowerAssertions(true, decision.display, decision.lid && !preview);
  } else if (decision.reason == AgentAwakeReason::lowBattery) {
    release_.stop();
    setPowerAssertions(false, false, false);
  } else if (keepingAwake() && !release_.isActive()) {
    // Started only when not yet pending, so repeated idle refreshes don't push the release back.
    // The reason changes at once, while the locks stay until the timer runs.
    release_.start(releaseDelayMs);
  }
  if (reasonChanged) emit changed();
}

}  // namespace zarp::native_island
