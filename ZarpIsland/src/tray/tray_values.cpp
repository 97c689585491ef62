/*
 * Derives each value the panel shows from the data and a time passed in, so the same input gives
 * the same result, apart from the date line, which also depends on the local zone.
 * tray_in_progress is the base for the progress share, and tray_minute_clock for the time range.
 * Missing optional fields lead to a fallback value and not to an error.
 */
#include "tray/tray_values.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tray/tray_texts.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

struct CategoryColor {
  const char* category;
  QRgb rgb;
};
constexpr CategoryColor kCategoryColors[] = {
    {"focus", 0x2383E2}, {"meeting", 0x7A5BC7}, {"life", 0x288C57}, {"admin", 0xD9772B}};
constexpr QRgb kDefaultColor = 0x2383E2;

QString two_digits(std::int64_t a, std::int64_t b) {
  return QString::asprintf("%02lld:%02lld", static_cast<long long>(a), static_cast<long long>(b));
}

}  // namespace

// A missing locale, or one such as "en-US", gives Chinese.
bool tray_is_english(const TrayData& data) { return data.locale && *data.locale == "en"; }

QString tray_display_title(const std::string& title, bool english) {
  const QString trimmed = QString::fromStdString(title).trimmed();
  bool placeholder = trimmed.isEmpty();
  for (const char* untitled : tray_texts::kUntitledTitles) placeholder = placeholder || trimmed == untitled;
  return placeholder ? QString::fromUtf8(tray_texts::kUntitled.pick(english)) : trimmed;
}

bool tray_in_progress(const TrayItem& item, double nowMs) {
  // The end is exclusive, so of two items back to back only the later one is in progress at the
  // shared moment.
  return item.startMs && item.endMs && *item.startMs <= nowMs && nowMs < *item.endMs;
}

double tray_item_progress(const TrayItem& item, double nowMs) {
  if (!tray_in_progress(item, nowMs) || !(*item.startMs < *item.endMs)) return 0;
  // 15 minutes into an hour gives 900,000 / 3,600,000 = 0.25.
  return std::min((nowMs - *item.startMs) / (*item.endMs - *item.startMs), 1.0);
}

std::int64_t tray_minutes_left(const TrayItem& item, double nowMs) {
  if (!item.endMs) return 1;
  // Rounded up and then held at 1 or more: 90,000 ms left read as 2 minutes, and an end already
  // past still reads as 1.
  const double minutes = std::ceil((*item.endMs - nowMs) / 60000.0);
  return std::max<std::int64_t>(static_cast<std::int64_t>(minutes), 1);
}

double tray_plugin_remaining_ms(const std::optional<TrayTimer>& timer, double nowMs) {
  if (!timer) return 0;
  // A running timer counts down to its deadline; without one, value_or(nowMs) makes the difference
  // 0. With any other status the stored remainder stands still.
  if (timer->status == "running") return std::max(timer->deadline.value_or(nowMs) - nowMs, 0.0);
  return timer->remainingMs;
}

QString tray_clock_text(double ms) {
  const auto s = static_cast<std::int64_t>(std::ceil(ms / 1000.0));
  // Minutes are not folded into hours: 75 minutes read 75:00.
  return two_digits(s / 60, s % 60);
}

QString tray_minute_clock(std::int64_t minute) {
  std::int64_t m = minute % 1440;
  // The remainder keeps the sign in C++: -30 stays -30 and becomes 1410 here, which reads 23:30.
  if (m < 0) m += 1440;
  return two_digits(m / 60, m % 60);
}

QString tray_time_range(std::int64_t startMin, std::int64_t endMin) {
  return tray_minute_clock(startMin) + QChar(0x2013) + tray_minute_clock(endMin);
}

QColor tray_item_color(const TrayItem& item) {
  if (item.color && item.color->size() == 7 && item.color->front() == '#') {
    const std::string digits = item.color->substr(1);
    // Checked before std::stoul, which would throw on text without digits and would accept a sign
    // or leading spaces. A colour that fails falls through to the category, then to the default.
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      return QColor(static_cast<QRgb>(std::stoul(digits, nullptr, 16)));
  }
  for (const auto& entry : kCategoryColors)
    if (item.category && *item.category == entry.category) return QColor(entry.rgb);
  return QColor(kDefaultColor);
}

// Epoch 7 and instance "abc" give "7:abc"; without an epoch the bare id is the key, and without an
// id there is none.
std::optional<std::string> tray_plugin_key(const TrayTimer& timer) {
  if (!timer.instanceId) return std::nullopt;
  if (!timer.workspaceEpoch) return *timer.instanceId;
  return std::to_string(*timer.workspaceEpoch) + ":" + *timer.instanceId;
}

QString tray_date_label(double nowMs, bool english) {
  const icu::Locale locale = english ? icu::Locale("en_US") : icu::Locale("zh_CN");
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  // The generator may be null after a failure, so the status is checked before it is used. Each
  // later step is checked too, and a failure leaves the date line empty.
  if (U_FAILURE(status)) return {};
  const icu::UnicodeString pattern =
      generator->getBestPattern(icu::UnicodeString(english ? "EEEEMMMd" : "MMMdEEEE"), status);
  if (U_FAILURE(status)) return {};
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString out;
  format.format(static_cast<UDate>(nowMs), out);
  // Both sides hold UTF-16, so the units are copied as they are; the length is passed because the
  // buffer need not end in a null.
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

std::string tray_action_json(const std::string& action, const std::optional<std::string>& eventId,
                             const std::optional<std::string>& text) {
  Json message = {{"action", action}};
  if (eventId) message["eventId"] = *eventId;
  if (text) message["text"] = *text;
  return dump_json(message);
}

}  // namespace zarp::native_island
