/*
 * Writes ages, calendar days and spans as short text, cutting fractions of a unit off instead of
 * rounding them.
 */
#include "shared/ages.h"
#include "shared/language.h"

namespace zarp::native_island {

QString relativeAgeText(const QDateTime& date, const QDateTime& now, bool english) {
  const qint64 seconds = date.secsTo(now);
  if (seconds < 60) return english ? "just now" : "刚刚";
  struct Unit {
    qint64 seconds;
    const char* en;
    const char* zh;
  };
  // Only the largest fitting unit is written: 7199 s is under 86400, so it is divided by 3600 and
  // reads as 1 hour.
  const Unit unit = seconds < 3600    ? Unit{60, "m ago", " 分钟前"}
                    : seconds < 86400 ? Unit{3600, "h ago", " 小时前"}
                                      : Unit{86400, "d ago", " 天前"};
  return QString::number(seconds / unit.seconds) + QString::fromUtf8(english ? unit.en : unit.zh);
}

QString dayKey(const QDateTime& date) {
  // Converted first, so an instant stored in UTC near midnight falls on the local day.
  const QDate day = date.toLocalTime().date();
  return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString durationText(double seconds, bool english) {
  if (!(seconds >= 1)) return pick(english, "0 s", "0 秒");  // NaN too
  if (seconds < 60) return QString::number(static_cast<long long>(seconds)) + pick(english, " s", " 秒");
  const long long m = static_cast<long long>(seconds / 60);
  if (m <= 59) return QString::number(m) + pick(english, " min", " 分钟");
  // 7500 s is 125 minutes, so h = 2 and rest = 5, written "2 h 5 min".
  const long long h = m / 60, rest = m % 60;
  if (rest == 0) return QString::number(h) + pick(english, " h", " 小时");
  return QString::number(h) + pick(english, " h ", " 小时 ") + QString::number(rest) + pick(english, " min", " 分");
}

}  // namespace zarp::native_island
