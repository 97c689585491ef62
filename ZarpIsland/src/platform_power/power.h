// Keeping the machine awake, for every part of the island that needs it
// (the agents while they work, the keep-awake panel): held locks of three
// kinds and the battery's state. A lock is held while its object lives;
// destroying it releases it. The system's implementation is logind's
// inhibitor locks and the desktop's screen saver inhibit over D-Bus, and
// UPower for the battery (logind_power.h); tests may give their own.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace zarp::native_island {

enum class PowerLockKind {
  sleep,      // the system does not suspend on its own
  display,    // the screen does not blank or lock for idleness
  lidSwitch,  // closing the lid does not suspend
};

class PowerLock {
 public:
  virtual ~PowerLock() = default;
};

struct BatteryState {
  bool onBattery = false;
  std::optional<double> percent;  // none: no battery known
  bool operator==(const BatteryState&) const = default;
};

class PowerBackend {
 public:
  virtual ~PowerBackend() = default;
  // The lock, or none when the system would not give one.
  virtual std::unique_ptr<PowerLock> hold(PowerLockKind kind, const QString& why) = 0;
  virtual BatteryState battery() const = 0;
};

}  // namespace zarp::native_island
