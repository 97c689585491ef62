// Numbers in git's output, read strictly: anything else is 0.
#pragma once

#include <QDateTime>
#include <QString>

namespace zarp::native_island::git_numbers {

// A decimal integer with an optional sign and nothing else; else 0.
int integerOrZero(const QString& text);
// Seconds since 1970 (a decimal number, no spaces) as a UTC time; else 1970.
QDateTime epochSecondsOrZero(const QString& text);

}  // namespace zarp::native_island::git_numbers
