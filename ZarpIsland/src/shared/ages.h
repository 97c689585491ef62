// How long ago something happened, as the island writes it.
#pragma once

#include <QDateTime>
#include <QString>

namespace zarp::native_island {

// "just now" under a minute (and for the future), else whole minutes, hours
// or days: "5m ago" / "5 分钟前".
QString relativeAgeText(const QDateTime& date, const QDateTime& now, bool english);
// A span of time: "0 s", "45 s", "19 min", "2 h 5 min", "3 h" / "2 小时 5 分".
QString durationText(double seconds, bool english);
// The local calendar day: "2026-01-31".
QString dayKey(const QDateTime& date);

}  // namespace zarp::native_island
