// Keeping the machine awake, for every part of the island that needs it:
// held locks of three kinds and the battery's state. A lock is held while
// its object lives; destroying it releases it. Each owner takes its own
// locks, so two owners never release each other's. The system's
// implementation is logind's inhibitor locks and the desktop's screen saver
// inhibit over D-Bus, and UPower for the battery (logind_power.h); tests may
// give their own.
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
  // The lock, or none when the system would not give one; then `refusal`
  // (when given) holds the system's own words.
  virtual std::unique_ptr<PowerLock> hold(PowerLockKind kind, const QString& why, QString* refusal = nullptr) = 0;
  virtual BatteryState battery() const = 0;
};

// What one owner wants held.
struct PowerHolds {
  bool sleep = false;
  bool display = false;
  bool lid = false;
  bool operator==(const PowerHolds&) const = default;
};

// One owner's locks, brought to a wanted state: a display or lid lock is
// only ever held with the sleep lock, so wanting either without sleep (or
// with sleep refused) holds nothing. Its calls block on D-Bus: one thread
// uses it, the keep-awake locks' worker (power_holds_worker.h).
class PowerHoldSet {
 public:
  explicit PowerHoldSet(PowerBackend& backend) : backend_(backend) {}

  // Takes or gives back each lock so that what is held comes as near `want`
  // as the system allows. The answer is the refusal of every wanted lock the
  // system would not give (polkit's among them) in English or Chinese,
  // "; "-joined, empty when every wanted lock is held. A refused lock is
  // asked for again at the next call.
  QString apply(const PowerHolds& want, bool english);
  PowerHolds held() const { return {sleep_ != nullptr, display_ != nullptr, lid_ != nullptr}; }

 private:
  PowerBackend& backend_;
  std::unique_ptr<PowerLock> sleep_, display_, lid_;
};

}  // namespace zarp::native_island
