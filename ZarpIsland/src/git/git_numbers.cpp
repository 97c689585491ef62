/*
 * Turns text into an int or a UTC time, with 0 or the epoch for text it rejects.
 */
#include "git/git_numbers.h"

#include <cmath>

namespace zarp::native_island::git_numbers {

int integerOrZero(const QString& text) {
  qsizetype start = !text.isEmpty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (start == text.size()) return 0;
  for (qsizetype i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
  }
  // Digits alone may still overflow an int: "2147483648" fails here and gives 0.
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : 0;
}

QDateTime epochSecondsOrZero(const QString& text) {
  bool ok = !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace();
  double seconds = ok ? text.toDouble(&ok) : 0;
  if (!ok || !std::isfinite(seconds)) seconds = 0;
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000)), Qt::UTC);
}

}  // namespace zarp::native_island::git_numbers
