// Keeping this computer awake: one small interface for every part of the
// island that must (keep-awake, the agents' services), over systemd-logind
// and the desktop's screen saver on Linux.
//
// - sleep: a logind inhibitor lock "idle:sleep" in block mode;
// - lid: a second lock "handle-lid-switch" (the lid no longer suspends);
// - display: org.freedesktop.ScreenSaver's Inhibit on the session bus.
//
// A lock is a file descriptor that logind watches: it goes when it is
// closed, and with this process when it dies, so a crash never leaves the
// machine kept awake. Main thread only; the calls wait at most 5 s each.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace zarp::native_island {

struct PowerHolds {
  bool sleep = false;
  bool display = false;
  bool lid = false;
  bool operator==(const PowerHolds&) const = default;
};

class SystemPower {
 public:
  virtual ~SystemPower() = default;
  // Takes or gives back each hold so that what is held comes as near
  // `want` as the system allows; a lid or display hold is only ever wanted
  // with sleep. The answer is the failure of a hold that could not be taken
  // (the system's refusal, polkit's among them) in the island's language,
  // empty when every wanted hold is held.
  virtual QString apply(const PowerHolds& want) = 0;
  virtual PowerHolds held() const = 0;
};

// Over logind on the system bus and the screen saver on the session bus;
// `who` names this program in the locks.
std::unique_ptr<SystemPower> makeDesktopPower(const QString& who);

}  // namespace zarp::native_island
