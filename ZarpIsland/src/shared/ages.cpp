#include "shared/ages.h"

namespace zarp::native_island {

QString relativeAgeText(const QDateTime& date, const QDateTime& now, bool english) {
  const qint64 seconds = date.secsTo(now);
  if (seconds < 60) return english ? "just now" : "刚刚";
  struct Unit {
    qint64 seconds;
    const char* en;
    const char* zh;
  };
  const Unit unit = seconds < 3600    ? Unit{60, "m ago", " 分钟前"}
                    : seconds < 86400 ? Unit{3600, "h ago", " 小时前"}
                                      : Unit{86400, "d ago", " 天前"};
  return QString::number(seconds / unit.seconds) + QString::fromUtf8(english ? unit.en : unit.zh);
}

QString dayKey(const QDateTime& date) {
  const QDate day = date.toLocalTime().date();
  return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

}  // namespace zarp::native_island
