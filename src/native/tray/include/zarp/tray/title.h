// The text beside the menu-bar icon: a countdown to the focus event, the time
// it ends or starts, or the time left on a plugin's focus timer, in English
// or Chinese. On Linux the tray shows it as the icon's tooltip.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "zarp/calendar/tz/zones.h"
#include "zarp/tray/records.h"

namespace zarp::tray {

using TimePoint = std::chrono::sys_time<std::chrono::milliseconds>;

enum class TitleStyle : std::uint8_t { time = 0, short_ = 1, full = 2 };

struct TrayPreferences {
  bool visible = true;
  bool show_remaining = true;
  bool locale_english = false;
  TitleStyle title_style = TitleStyle::time;
};

// The instant and the zone that every local date and clock time of the
// title is taken in.
struct TitleClock {
  TimePoint now;
  calendar::tz::Zone zone;
};

// The event's start and end, or none (unreadable instants, a local time the
// clock skips, or a start not before the end).
std::optional<std::pair<TimePoint, TimePoint>> event_window(const TrayEvent& event, calendar::tz::Zone zone);

std::string menu_bar_title(const std::optional<TrayEvent>& focus, const TitleClock& clock,
                           const TrayPreferences& preferences);
// The plugin timer's title when it has time left, else the event title.
std::string tray_title(const std::optional<PluginFocus>& plugin, const std::optional<TrayEvent>& focus,
                       const TitleClock& clock, const TrayPreferences& preferences);

// Pieces with their own rules, shared with the tests.
std::string clip8(const std::string& text);
std::string clip_scalars(const std::string& text, std::size_t limit);  // clip24, clip48

// The zone of the user's desktop: $TZ when it names a zone, else the system's.
calendar::tz::Zone local_zone();

}  // namespace zarp::tray
