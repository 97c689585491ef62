/*
 * Builds the text beside the status icon from a plugin timer or a calendar event, in English or
 * Chinese. tray_title comes first: a timer with time left wins, and otherwise menu_bar_title
 * describes the event. The event is first turned into a pair of instants by event_window, and
 * without a valid pair the title is empty. Days and clock times are then worked out in the zone of
 * the TitleClock that is passed in, so the result depends on its arguments and not on the system
 * clock. local_zone is the exception, as it reads the environment and the system's zone.
 */
#include "zarp/tray/title.h"

#include <cstdio>
#include <cstdlib>

#include "zarp/base/utf8.h"

namespace zarp::tray {

namespace tz = calendar::tz;
using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

namespace {

// One pattern per phrase, with "{}" where fill puts a value. The number of places must match what
// the caller passes: two for hours with minutes, one or none for the rest.
struct Texts {
  const char* duration_minutes;  // "{} min"
  const char* duration_hours;
  const char* duration_hours_minutes;
  const char* remaining_compact;  // "{} left"
  const char* remaining_minutes_full;
  const char* remaining_full;
  const char* ends_at;
  const char* starts_in;
  const char* tomorrow_at;
  const char* tomorrow;
  const char* paused;
  const char* default_timer;
};

// Both tables are filled by position, and all fields have the same type, so a swapped entry
// compiles and shows up as wrong text. A new field needs its entry at the same place in both.
constexpr Texts kEnglish{"{} min", "{} hr", "{} hr {} min", "{} left", "{} min left", "{} left",
                         "to {}",  "in {}", "Tomorrow {}",  "Tmrw",    "Paused",      "Pomodoro"};
constexpr Texts kChinese{"{} 分钟", "{} 小时",  "{} 小时 {} 分钟", "剩 {}", "还剩 {} 分钟", "还剩 {}",
                         "至 {}",   "{}后开始", "明天 {}",         "明天",  "已暂停",       "番茄钟"};

// Fills the "{}" places of a pattern in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string> values) {
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Once the values are used up, a further "{}" is copied as it stands instead of reading past
    // the end of the list.
    if (pattern.compare(i, 2, "{}") == 0 && value != values.end()) {
      out += *value++;
      // Steps over the "{"; the loop's own increment then passes the "}".
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string joint(const std::string& a, const std::string& b) { return a + " · " + b; }

// 39 gives "39m", 60 gives "1h" and 105 gives "1h45m". Negative input is shown as "0m".
std::string compact(std::int64_t n) {
  if (n < 60) return std::to_string(n < 0 ? 0 : n) + "m";
  if (n % 60 == 0) return std::to_string(n / 60) + "h";
  return std::to_string(n / 60) + "h" + std::to_string(n % 60) + "m";
}

// The same split as compact but with words from the language table: 90 in English becomes "1 hr 30
// min".
std::string duration_text(std::int64_t n, const Texts& t) {
  if (n < 60) return fill(t.duration_minutes, {std::to_string(n < 0 ? 0 : n)});
  if (n % 60 == 0) return fill(t.duration_hours, {std::to_string(n / 60)});
  return fill(t.duration_hours_minutes, {std::to_string(n / 60), std::to_string(n % 60)});
}

// Whole minutes from a to b, cut toward zero (first to seconds, then to minutes).
std::int64_t minutes_between(TimePoint a, TimePoint b) {
  return duration_cast<minutes>(duration_cast<seconds>(b - a)).count();
}

tz::LocalSeconds local(TimePoint t, tz::Zone zone) {
  return tz::to_local(zone, std::chrono::time_point_cast<seconds>(t));
}

// The day is taken after the conversion to local time, so two instants on either side of local
// midnight fall on different days even when their UTC date is the same.
date::local_days local_day(TimePoint t, tz::Zone zone) { return date::floor<date::days>(local(t, zone)); }

std::string two_digits(long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string clock_time(TimePoint t, tz::Zone zone) {
  const auto l = local(t, zone);
  // What remains after removing the local day is the time since local midnight, which is then
  // split into hours and minutes.
  const date::hh_mm_ss hms{l - date::floor<date::days>(l)};
  return two_digits(hms.hours().count()) + ":" + two_digits(hms.minutes().count());
}

std::string later_date(TimePoint t, tz::Zone zone) {
  const date::year_month_day ymd{local_day(t, zone)};
  return std::to_string(static_cast<int>(ymd.year())) + "-" + two_digits(static_cast<unsigned>(ymd.month())) + "-" +
         two_digits(static_cast<unsigned>(ymd.day())) + " " + clock_time(t, zone);
}

// Counts calendar days and not spans of 24 hours: from noon on June 2 to 09:00 on June 5 is "3d",
// although fewer than 72 hours lie between. Callers use it for a start that is not today.
std::string day_label(TimePoint start, const TitleClock& clock, const Texts& t) {
  const auto d = (local_day(start, clock.zone) - local_day(clock.now, clock.zone)).count();
  return d == 1 ? std::string(t.tomorrow) : std::to_string(d) + "d";
}

bool is_blank(const std::string& text) { return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos; }

std::string trim(const std::string& text) {
  const auto b = text.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string::npos) return "";
  const auto e = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(b, e - b + 1);
}

// The minutes are added to the wall clock before the conversion, so 1470 is 00:30 on the next day,
// and 240 is 04:00 even on a day when the clock changes. A wall time that the clock skips has no
// instant and gives no value.
std::optional<TimePoint> local_minutes(date::local_days day, std::uint32_t minutes_after, tz::Zone zone) {
  auto utc = tz::local_to_utc(zone, tz::LocalSeconds{day} + minutes(minutes_after));
  if (!utc) return std::nullopt;
  return std::chrono::time_point_cast<milliseconds>(*utc);
}

std::optional<TimePoint> instant(const std::string& text) {
  tz::Rfc3339Reading reading;
  reading.space_separator = true;
  auto parsed = tz::parse_rfc3339(text, reading);
  if (!parsed) return std::nullopt;
  // The fraction is cut to whole milliseconds, the precision of TimePoint.
  return std::chrono::time_point_cast<milliseconds>(parsed->seconds) + milliseconds(parsed->nanos / 1'000'000);
}

std::string plugin_title(const PluginFocus& plugin, std::int64_t left_ms, const TrayPreferences& p, const Texts& t) {
  // Rounds up, so 61'000 ms are 2 minutes and a single millisecond still counts as 1. A timer with
  // time left therefore does not show zero.
  const std::int64_t n = (left_ms + 59'999) / 60'000;
  const std::string name = is_blank(plugin.title) ? std::string(t.default_timer) : plugin.title;
  std::string state;
  // The paused label replaces the minutes in each style, so n has no effect on a paused timer.
  if (plugin.status == "paused") state = t.paused;
  else if (p.title_style == TitleStyle::full) state = fill(t.remaining_minutes_full, {std::to_string(n)});
  else state = fill(t.remaining_compact, {compact(n)});
  switch (p.title_style) {
    case TitleStyle::time: return p.show_remaining ? state : clip8(name);
    case TitleStyle::short_: return p.show_remaining ? joint(clip8(name), state) : clip8(name);
    case TitleStyle::full:
      return p.show_remaining ? clip_scalars(joint(clip_scalars(name, 24), state), 48) : clip_scalars(name, 24);
  }
  return state;
}

}  // namespace

// Limits the text to eight columns, with ASCII as one and everything else as two. "12345678" stays
// whole, while "123456789" becomes seven digits and the ellipsis.
std::string clip8(const std::string& text) {
  const std::string trimmed = trim(text);
  std::size_t width = 0;
  std::size_t cut = 0;  // bytes of the longest run of width at most 7
  for (std::size_t i = 0; i < trimmed.size();) {
    const unsigned char c = static_cast<unsigned char>(trimmed[i]);
    // The first byte of a UTF-8 character tells its length. Stepping by that length keeps i on
    // first bytes, which relies on the text being valid UTF-8, and keeps the cut from splitting a
    // character.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    width += c < 0x80 ? 1 : 2;
    i += len;
    // One column is held back for the ellipsis. The loop still runs to the end, because whether to
    // cut at all depends on the full width.
    if (width <= 7) cut = i;
  }
  if (width <= 8) return trimmed;
  return trimmed.substr(0, cut) + "…";
}

// The ellipsis counts towards the limit, so a cut text has exactly limit characters. The limit
// must be at least 1, since limit - 1 is unsigned and would wrap at 0.
std::string clip_scalars(const std::string& text, std::size_t limit) {
  if (first_scalars(text, limit) == text) return text;
  return first_scalars(text, limit - 1) + "…";
}

std::optional<std::pair<TimePoint, TimePoint>> event_window(const TrayEvent& event, tz::Zone zone) {
  std::optional<TimePoint> start, end;
  // Both instants are needed to take this branch; with just one, the date and minutes decide. Once
  // taken there is no way back to them, so an unreadable instant leaves the event without a
  // window.
  if (event.start_instant && event.end_instant) {
    start = instant(*event.start_instant);
    end = instant(*event.end_instant);
  } else if (auto day = tz::parse_date(event.date)) {
    const date::local_days local_day{day->time_since_epoch()};
    start = local_minutes(local_day, event.start_min, zone);
    end = local_minutes(local_day, event.end_min, zone);
  }
  // An empty or reversed window is refused here, so callers can rely on the start being before the
  // end.
  if (!start || !end || !(*start < *end)) return std::nullopt;
  return std::pair{*start, *end};
}

std::string menu_bar_title(const std::optional<TrayEvent>& focus, const TitleClock& clock, const TrayPreferences& p) {
  if (!focus) return "";
  const auto window = event_window(*focus, clock.zone);
  if (!window) return "";
  const Texts& t = p.locale_english ? kEnglish : kChinese;
  const auto [start, end] = *window;
  const TimePoint now = clock.now;
  // The end is excluded: at exactly 15:00 a meeting from 14:00 to 15:00 is no longer in progress.
  const bool in_progress = start <= now && now < end;
  const bool starts_today = local_day(start, clock.zone) == local_day(now, clock.zone);

  auto countdown = [&] {
    // An event in progress shows at least one minute, so its last 30 seconds read "1m left".
    // Before the start the lower limit is zero, and one second ahead reads "0m".
    if (in_progress) return fill(t.remaining_compact, {compact(std::max<std::int64_t>(1, minutes_between(now, end)))});
    if (!starts_today) return day_label(start, clock, t);
    return compact(std::max<std::int64_t>(0, minutes_between(now, start)));
  };
  switch (p.title_style) {
    case TitleStyle::time:
      if (p.show_remaining) return countdown();
      if (in_progress) return fill(t.ends_at, {clock_time(end, clock.zone)});
      return starts_today ? clock_time(start, clock.zone) : day_label(start, clock, t);
    case TitleStyle::short_: return p.show_remaining ? joint(clip8(focus->title), countdown()) : clip8(focus->title);
    case TitleStyle::full: {
      if (!p.show_remaining) return clip_scalars(focus->title, 24);
      std::string when;
      if (in_progress) {
        when = fill(t.remaining_full, {duration_text(std::max<std::int64_t>(1, minutes_between(now, end)), t)});
      } else {
        const std::int64_t m = std::max<std::int64_t>(0, minutes_between(now, start));
        const auto days = (local_day(start, clock.zone) - local_day(now, clock.zone)).count();
        if (days == 0) when = fill(t.starts_in, {duration_text(m, t)});
        else if (days == 1) when = fill(t.tomorrow_at, {clock_time(start, clock.zone)});
        else when = later_date(start, clock.zone);
      }
      // The name is clipped before joining, so a long title cannot push the time out of the text.
      // The second limit then covers the joined result.
      return clip_scalars(joint(clip_scalars(focus->title, 24), when), 48);
    }
  }
  return "";
}

// A running timer is measured against its deadline and its remaining_ms is ignored; a paused one
// uses remaining_ms as it is. With a deadline 61 seconds ahead, left is 61'000.
std::string tray_title(const std::optional<PluginFocus>& plugin, const std::optional<TrayEvent>& focus,
                       const TitleClock& clock, const TrayPreferences& p) {
  if (plugin) {
    std::int64_t left = plugin->remaining_ms;
    if (plugin->status == "running") {
      const std::int64_t now_ms = clock.now.time_since_epoch().count();
      left = plugin->deadline ? std::max<std::int64_t>(0, *plugin->deadline - now_ms) : 0;
    }
    // Zero, whether stored or reached by the clock, hands the title to the event.
    if (left != 0) return plugin_title(*plugin, left, p, p.locale_english ? kEnglish : kChinese);
  }
  return menu_bar_title(focus, clock, p);
}

tz::Zone local_zone() {
  if (const char* name = std::getenv("TZ"); name != nullptr && *name != '\0') {
    std::string_view n(name);
    // POSIX allows a colon in front of the zone name in TZ, and the zone lookup is given the bare
    // name.
    if (n.front() == ':') n.remove_prefix(1);
    // A name that is not found falls through to the system's zone instead of failing.
    if (auto zone = tz::find_zone(n)) return zone;
  }
  try {
    // current_zone throws when the system's zone cannot be determined. UTC then keeps the title
    // working, with times shown in UTC.
    return date::current_zone();
  } catch (const std::exception&) {
    return tz::find_zone("UTC");
  }
}

}  // namespace zarp::tray
