// What the tray panel shows, derived from its data and the panel's clock
// (milliseconds since 1970): titles, progress, time left, clocks, colours,
// the date line and the plugin key. Plain functions: the model calls them on
// every redraw, the tests call them with a fixed clock.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "tray/tray_data.h"

namespace zarp::native_island {

bool tray_is_english(const TrayData& data);
QString tray_display_title(const std::string& title, bool english);
bool tray_in_progress(const TrayItem& item, double nowMs);
double tray_item_progress(const TrayItem& item, double nowMs);
std::int64_t tray_minutes_left(const TrayItem& item, double nowMs);
double tray_plugin_remaining_ms(const std::optional<TrayTimer>& timer, double nowMs);
// "%02d:%02d" of the whole seconds, rounded up: 61,001 ms reads 01:02.
QString tray_clock_text(double ms);
// A minute of the day as "%02d:%02d"; any whole number folds into one day.
QString tray_minute_clock(std::int64_t minute);
// "09:00–09:45".
QString tray_time_range(std::int64_t startMin, std::int64_t endMin);
QColor tray_item_color(const TrayItem& item);
std::optional<std::string> tray_plugin_key(const TrayTimer& timer);
// The weekday, month and day in the language's own order (ICU skeletons
// "EEEEMMMd" for en_US, "MMMdEEEE" for zh_CN), in the local zone.
QString tray_date_label(double nowMs, bool english);

// A `TrayAction` as compact JSON; eventId and text only when given.
std::string tray_action_json(const std::string& action, const std::optional<std::string>& eventId,
                             const std::optional<std::string>& text);

}  // namespace zarp::native_island
