/*
 * Builds short English or Chinese phrases from quota windows, reset times, token counts and costs.
 * The larger texts are made of the smaller ones: a quota summary joins window statuses, and each
 * status combines a title, the share left and the time to the reset. The current time is always
 * passed in, so equal arguments give equal text. Shares and window lengths are rounded, while
 * times to a reset are cut down to whole units.
 */
#include "agents/usage/usage_texts.h"

#include <cmath>

#include "agents/sessions/session_rules.h"
#include "shared/ages.h"

namespace zarp::native_island {

namespace {

QString pick(bool english, const QString& en, const QString& zh) { return english ? en : zh; }

// Integer division cuts toward zero, so 1999 ms is 1 second and -500 ms is 0. The result is
// negative when `to` lies a second or more before `from`.
long long wholeSeconds(const QDateTime& from, const QDateTime& to) { return from.msecsTo(to) / 1000; }

// Halves away from zero.
long long roundHalfAway(double x) { return static_cast<long long>(std::round(x)); }

}  // namespace

QString quotaWindowTitle(const QString& label, bool english) {
  if (label == "five_hour") return pick(english, "5h", "5 小时");
  if (label == "seven_day") return pick(english, "week", "本周");
  if (label == "spend_limit") return pick(english, "spend", "额度");
  // Labels starting with "m:" carry a length in minutes. One that cannot be read falls through and
  // is shown as it stands, like any unknown label.
  if (label.startsWith("m:"))
    if (const auto minutes = windowMinutes(label)) return windowLengthText(*minutes, english);
  return label;
}

QString windowLengthText(double m, bool english) {
  // A week is 10080 minutes; one minute of slack each way still reads as a week. Other lengths
  // round to the nearest unit: 300 gives 5h, 1440 gives 1d and 2160 gives 2d.
  if (m >= 10079 && m <= 10081) return pick(english, "week", "本周");
  if (m >= 1440) {
    const QString d = QString::number(roundHalfAway(m / 1440));
    return pick(english, d + "d", d + " 天");
  }
  const QString h = QString::number(roundHalfAway(m / 60));
  return pick(english, h + "h", h + " 小时");
}

QString windowStatusText(const AgentQuotaWindow& window, const QDateTime& now, bool english) {
  // Shows what is left, not what is used: 62.5 used gives 37.5, rounded to 38.
  const QString p = QString::number(roundHalfAway(100 - window.used));
  const QString title = quotaWindowTitle(window.label, english);
  QString text = pick(english, title + " " + p + "% left", title + "剩 " + p + "%");
  // A reset that has already passed is left out, so the status never shows a stale time.
  if (window.resets && *window.resets > now) text += "，" + resetsInText(*window.resets, now, english);
  return text;
}

QString quotaSummaryText(const AgentQuota& quota, const QDateTime& now, bool english) {
  const QString name = sourceProductName(quota.source);
  QStringList parts;
  for (const AgentQuotaWindow& window : quota.windows) parts << windowStatusText(window, now, english);
  return pick(english, name + ": ", name + "：") + parts.join(pick(english, "; ", "；"));
}

// Only the largest units are shown, without rounding up: 90000 seconds is 1d, 5400 is 1h 30m. A
// past reset counts as 0 seconds and reads as 0m.
QString resetsInText(const QDateTime& reset, const QDateTime& now, bool english) {
  const long long s = std::max<long long>(0, wholeSeconds(now, reset));
  if (s >= 86400) {
    const QString d = QString::number(s / 86400);
    return pick(english, "resets in " + d + "d", d + " 天后重置");
  }
  if (s >= 3600) {
    const QString h = QString::number(s / 3600), m = QString::number(s % 3600 / 60);
    return pick(english, "resets in " + h + "h " + m + "m", h + " 小时 " + m + " 分后重置");
  }
  const QString m = QString::number(s / 60);
  return pick(english, "resets in " + m + "m", m + " 分钟后重置");
}

QString resetCountdownText(const QDateTime& reset, const QDateTime& now, bool compact, bool english) {
  const long long s = wholeSeconds(now, reset);
  // Anything under a minute, a past reset included, shows as 1m, so the countdown never reaches
  // zero.
  if (s < 60) return pick(english, "1m", "1分");
  if (s < 3600) {
    const QString m = QString::number(s / 60);
    return pick(english, m + "m", m + "分");
  }
  if (s < 86400) {
    const QString h = QString::number(s / 3600);
    // A rest of less than a minute would print as 0m, so it is dropped: 7230 seconds is 2h, 7260
    // is 2h1m.
    if (compact || s % 3600 <= 59) return pick(english, h + "h", h + "时");
    const QString m = QString::number(s % 3600 / 60);
    return pick(english, h + "h" + m + "m", h + "时" + m + "分");
  }
  const QString d = QString::number(s / 86400);
  // The same for days, where a rest under an hour is dropped: 89999 seconds is 1d, 90000 is 1d1h.
  if (compact || s % 86400 <= 3599) return pick(english, d + "d", d + "天");
  const QString h = QString::number(s % 86400 / 3600);
  return pick(english, d + "d" + h + "h", d + "天" + h + "时");
}

QString tokenCountText(long long n) {
  if (n < 1000) return QString::number(n);
  if (n < 1000000) return QString::asprintf("%.1fk", static_cast<double>(n) / 1000);
  return QString::asprintf("%.1fM", static_cast<double>(n) / 1000000);
}

QString costText(double dollars) {
  // Written as a negated comparison so that NaN lands here too, along with zero and negative
  // amounts.
  if (!(dollars >= 0.01)) return "<$0.01";
  return QString::asprintf("$%.2f", dollars);
}

QString claudeApiKeyText(const QString& source, bool english) {
  return english ? "Claude Code signs in with an API key (" + source +
                       "): usage limits belong to a Claude subscription, so there are none to show"
                 : "Claude Code 用 API 密钥登录（" + source + "）：用量额度只属于 Claude 订阅，这里没有可显示的";
}

}  // namespace zarp::native_island
