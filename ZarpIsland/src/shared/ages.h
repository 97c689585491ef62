// How long ago something happened, as the island writes it.
#pragma once

#include <QDateTime>
#include <QString>

namespace zarp::native_island {

// "just now" under a minute (and for the future), else whole minutes, hours
// or days: "5m ago" / "5 分钟前".
QString relativeAgeText(const QDateTime& date, const QDateTime& now, bool english);
// The local calendar day: "2026-01-31".
QString dayKey(const QDateTime& date);

}  // namespace zarp::native_island
