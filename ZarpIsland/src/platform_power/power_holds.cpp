#include <QStringList>

#include "platform_power/power.h"
#include "shared/texts.h"

namespace zarp::native_island {

namespace {

inline constexpr Localized kSleepRefused{"The system didn't allow keeping awake: ", "系统不允许保持唤醒："};
inline constexpr Localized kLidRefused{"The system didn't allow staying awake with the lid closed: ",
                                       "系统不允许合盖时保持唤醒："};
inline constexpr Localized kDisplayRefused{"The display could not be kept on: ", "无法让屏幕保持亮着："};
// Why a wanted lid or display lock is not held when the sleep lock is not.
inline constexpr Localized kNeedsSleepLock{"it needs the keep-awake lock", "需要先保持唤醒"};

// Brings one lock to `wanted`; a refusal is added to `failures`.
void bringLock(PowerBackend& backend, std::unique_ptr<PowerLock>& lock, bool wanted, PowerLockKind kind,
               const char* why, const std::string& refusedText, QStringList& failures) {
  if (!wanted) {
    lock.reset();
    return;
  }
  if (lock) return;
  QString refusal;
  lock = backend.hold(kind, QString::fromUtf8(why), &refusal);
  if (!lock) failures << QString::fromStdString(refusedText) + refusal;
}

}  // namespace

QString PowerHoldSet::apply(const PowerHolds& want, bool english) {
  QStringList failures;
  bringLock(backend_, sleep_, want.sleep, PowerLockKind::sleep, "Keeping the computer awake",
            kSleepRefused.pick(english), failures);
  // Without the sleep lock (not wanted, or refused) neither other lock is
  // held; a wanted one is then named as not held too, so that every lock
  // that was asked for and is missing is said.
  const bool awake = sleep_ != nullptr;
  bringLock(backend_, lid_, awake && want.lid, PowerLockKind::lidSwitch, "Staying awake with the lid closed",
            kLidRefused.pick(english), failures);
  bringLock(backend_, display_, awake && want.display, PowerLockKind::display, "Keeping the display on",
            kDisplayRefused.pick(english), failures);
  if (want.sleep && !awake) {
    if (want.lid) failures << QString::fromStdString(kLidRefused.pick(english) + kNeedsSleepLock.pick(english));
    if (want.display) failures << QString::fromStdString(kDisplayRefused.pick(english) + kNeedsSleepLock.pick(english));
  }
  return failures.join(QStringLiteral("; "));
}

}  // namespace zarp::native_island
