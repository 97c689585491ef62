// The menu-bar title, in both languages, against a fixed clock and zone.
#include <gtest/gtest.h>

#include "zarp/tray/title.h"

namespace zarp::tray {
namespace {

namespace tz = calendar::tz;

// Berlin changes its clocks in March and October, which gives the tests below one hour that is
// skipped and one that occurs twice.
tz::Zone berlin() { return tz::find_zone("Europe/Berlin"); }

// A local wall time of Berlin as an instant.
TimePoint at(const char* date_text, int hour, int minute, int second = 0) {
  // The parsed day is rebuilt as a local day from its day count, so the hours added to it are
  // wall-clock hours of Berlin and not UTC.
  const auto day = tz::parse_date(date_text).value();
  const auto local = tz::LocalSeconds{date::local_days{day.time_since_epoch()}} + std::chrono::hours(hour) +
                     std::chrono::minutes(minute) + std::chrono::seconds(second);
  // The value is taken without a check, so the helper must not be given a wall time that the clock
  // skips: such a time has no instant.
  return std::chrono::time_point_cast<std::chrono::milliseconds>(tz::local_to_utc(berlin(), local).value());
}

// The two instants stay unset, so event_window works from the date and the minutes unless a test
// fills them in.
TrayEvent event(const char* title, const char* date, std::uint32_t start, std::uint32_t end) {
  TrayEvent e;
  e.id = "e";
  e.title = title;
  e.date = date;
  e.start_min = start;
  e.end_min = end;
  return e;
}

TrayPreferences prefs(TitleStyle style, bool show_remaining, bool english) {
  TrayPreferences p;
  p.title_style = style;
  p.show_remaining = show_remaining;
  p.locale_english = english;
  return p;
}

// On this date Berlin is two hours ahead of UTC, so 12:00 UTC is 14:00 local in the tests below.
constexpr const char* kToday = "2025-06-02";

TEST(TrayTitle, EventTitlesByStyleAndLanguage) {
  struct Case {
    TrayEvent event;
    TimePoint now;
    TitleStyle style;
    bool show_remaining;
    const char* english;
    const char* chinese;
  };
  const TrayEvent meeting = event("Design review", kToday, 14 * 60, 15 * 60);
  // At 14:20:30 there are 39 min 30 s left, hence "39m". The clipped full title keeps 23
  // characters and the ellipsis, 24 in all. The Chinese title in short style has width 12; three
  // characters take 6 columns and a fourth would need 8, more than the 7 that may stand before the
  // ellipsis. An end of 1470 minutes is 00:30 on the day after the event's date.
  const Case cases[] = {
      // Countdowns: minutes are cut, never rounded.
      {meeting, at(kToday, 14, 20, 30), TitleStyle::time, true, "39m left", "剩 39m"},
      {meeting, at(kToday, 13, 59, 59), TitleStyle::time, true, "0m", "0m"},
      {meeting, at(kToday, 13, 0), TitleStyle::time, true, "1h", "1h"},
      {meeting, at(kToday, 12, 15), TitleStyle::time, true, "1h45m", "1h45m"},
      {event("x", "2025-06-03", 540, 600), at(kToday, 12, 0), TitleStyle::time, true, "Tmrw", "明天"},
      {event("x", "2025-06-05", 540, 600), at(kToday, 12, 0), TitleStyle::time, true, "3d", "3d"},
      // Clock times without the countdown.
      {meeting, at(kToday, 14, 10), TitleStyle::time, false, "to 15:00", "至 15:00"},
      {meeting, at(kToday, 9, 0), TitleStyle::time, false, "14:00", "14:00"},
      {event("x", "2025-06-03", 540, 600), at(kToday, 12, 0), TitleStyle::time, false, "Tmrw", "明天"},
      // Full: duration words, tomorrow, later dates.
      {meeting, at(kToday, 12, 30), TitleStyle::full, true, "Design review · in 1 hr 30 min",
       "Design review · 1 小时 30 分钟后开始"},
      {meeting, at(kToday, 14, 59, 30), TitleStyle::full, true, "Design review · 1 min left",
       "Design review · 还剩 1 分钟"},
      {meeting, at(kToday, 13, 0), TitleStyle::full, true, "Design review · in 1 hr", "Design review · 1 小时后开始"},
      {event("Retro", "2025-06-03", 570, 600), at(kToday, 12, 0), TitleStyle::full, true, "Retro · Tomorrow 09:30",
       "Retro · 明天 09:30"},
      {event("Retro", "2025-06-09", 570, 600), at(kToday, 12, 0), TitleStyle::full, true, "Retro · 2025-06-09 09:30",
       "Retro · 2025-06-09 09:30"},
      {event("An unusually long meeting title here", kToday, 900, 960), at(kToday, 9, 0), TitleStyle::full, false,
       "An unusually long meeti…", "An unusually long meeti…"},
      // Short: clip8 by display width.
      {event("产品评审会议", kToday, 900, 960), at(kToday, 9, 0), TitleStyle::short_, false, "产品评…", "产品评…"},
      {event("  Standup ", kToday, 900, 960), at(kToday, 14, 30), TitleStyle::short_, true, "Standup · 30m",
       "Standup · 30m"},
      // An end past midnight: 23:30 to 00:30 of the next day, in progress at 00:10.
      {event("Launch", kToday, 23 * 60 + 30, 1470), at("2025-06-03", 0, 10), TitleStyle::time, true, "20m left",
       "剩 20m"},
      {event("Launch", kToday, 23 * 60 + 30, 1470), at("2025-06-03", 0, 10), TitleStyle::time, false, "to 00:30",
       "至 00:30"},
      // A start in the hour that the clock skips (spring forward) has no window: no title.
      {event("Night", "2025-03-30", 2 * 60 + 30, 4 * 60), at("2025-03-30", 1, 0), TitleStyle::time, true, "", ""},
      // The hour after the gap counts real minutes: 01:30 to 03:30 is one hour.
      {event("Early", "2025-03-30", 3 * 60 + 30, 4 * 60), at("2025-03-30", 1, 30), TitleStyle::time, true, "1h", "1h"},
  };
  // Each case runs twice with nothing but the language changed, so the two expected texts must
  // come from the same branch of the title code.
  for (const auto& c : cases) {
    const TitleClock clock{c.now, berlin()};
    EXPECT_EQ(menu_bar_title(c.event, clock, prefs(c.style, c.show_remaining, true)), c.english) << c.event.title;
    EXPECT_EQ(menu_bar_title(c.event, clock, prefs(c.style, c.show_remaining, false)), c.chinese) << c.event.title;
  }
  // No event at all gives an empty string, the same result as an event without a usable window.
  EXPECT_EQ(menu_bar_title(std::nullopt, TitleClock{at(kToday, 9, 0), berlin()}, prefs(TitleStyle::time, true, true)),
            "");
}

TEST(TrayTitle, InstantsDecideTheWindowAndAnUnreadableOneGivesNone) {
  // The minutes say 00:00 to 01:00 while the instants say 14:00 to 15:00 local, so the expected
  // window can only have come from the instants.
  TrayEvent e = event("x", kToday, 0, 60);
  // The lower-case "t" here and the space in the next value are both accepted as separators
  // between date and time.
  e.start_instant = "2025-06-02t12:00:00Z";
  e.end_instant = "2025-06-02 13:00:00+00:00";
  auto window = event_window(e, berlin());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->first, at(kToday, 14, 0));
  EXPECT_EQ(window->second, at(kToday, 15, 0));
  e.end_instant = "tomorrow";
  EXPECT_FALSE(event_window(e, berlin()));  // the date and minutes are not used then
  // A window needs its start strictly before its end, so an event of no length has none.
  EXPECT_FALSE(event_window(event("x", kToday, 60, 60), berlin()));
  // Month and day must have two digits; the short form is not read as a date.
  EXPECT_FALSE(event_window(event("x", "2025-6-2", 0, 60), berlin()));
  // A time the clock passes twice takes the earlier instant.
  auto autumn = event_window(event("x", "2025-10-26", 2 * 60 + 30, 4 * 60), berlin());
  ASSERT_TRUE(autumn);
  // 02:30 is first reached at 00:30 UTC, and 04:00, after the change, is 03:00 UTC: 150 minutes.
  // Taking the second 02:30 would give 90.
  EXPECT_EQ(autumn->second - autumn->first, std::chrono::minutes(150));
}

TEST(TrayTitle, ThePluginTimerComesFirstWhileItHasTimeLeft) {
  const TitleClock clock{at(kToday, 14, 20), berlin()};
  const TrayEvent meeting = event("Design review", kToday, 14 * 60, 15 * 60);
  PluginFocus timer;
  // A title of blanks counts as no title, so the expected texts carry the default name of each
  // language.
  timer.title = " ";
  timer.status = "running";
  // 61 seconds show as 2 minutes, because a timer's minutes are rounded up, whereas an event's are
  // cut. The deadline is in milliseconds, the unit of the clock's own count.
  timer.deadline = clock.now.time_since_epoch().count() + 61'000;
  struct Case {
    TitleStyle style;
    bool show_remaining;
    const char *english, *chinese;
  };
  const Case cases[] = {
      {TitleStyle::time, true, "2m left", "剩 2m"},
      {TitleStyle::time, false, "Pomodoro", "番茄钟"},
      {TitleStyle::short_, true, "Pomodoro · 2m left", "番茄钟 · 剩 2m"},
      {TitleStyle::full, true, "Pomodoro · 2 min left", "番茄钟 · 还剩 2 分钟"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray_title(timer, meeting, clock, prefs(c.style, c.show_remaining, true)), c.english);
    EXPECT_EQ(tray_title(timer, meeting, clock, prefs(c.style, c.show_remaining, false)), c.chinese);
  }
  // The deadline is still set in this copy, but a paused timer goes by remaining_ms. Its label
  // replaces the minutes, so 90'000 never appears in the text.
  PluginFocus paused = timer;
  paused.title = "Deep work";
  paused.status = "paused";
  paused.remaining_ms = 90'000;
  // "Deep work" is nine columns wide, one too many, so seven are kept in front of the ellipsis.
  EXPECT_EQ(tray_title(paused, meeting, clock, prefs(TitleStyle::short_, true, true)), "Deep wo… · Paused");
  EXPECT_EQ(tray_title(paused, meeting, clock, prefs(TitleStyle::time, true, false)), "已暂停");
  // No time left: the event's title instead.
  paused.remaining_ms = 0;
  EXPECT_EQ(tray_title(paused, meeting, clock, prefs(TitleStyle::time, true, true)), "40m left");
  // A deadline five milliseconds ago is held at zero and not left negative, so the running timer
  // gives way in the same manner.
  timer.deadline = clock.now.time_since_epoch().count() - 5;
  EXPECT_EQ(tray_title(timer, meeting, clock, prefs(TitleStyle::time, true, true)), "40m left");
}

// For clip8 a Chinese character is two columns wide, so four of them just fit. In "ab产品评审" the
// first four characters take 6 columns and the next would reach 8, so the cut comes after them.
// For clip_scalars 24 characters pass whole, and 25 become 23 and the ellipsis.
TEST(TrayTitle, ClipsCountWidthOrCharacters) {
  EXPECT_EQ(clip8("Standup"), "Standup");
  EXPECT_EQ(clip8("  12345678  "), "12345678");
  EXPECT_EQ(clip8("123456789"), "1234567…");
  EXPECT_EQ(clip8("产品评审"), "产品评审");
  EXPECT_EQ(clip8("ab产品评审"), "ab产品…");
  EXPECT_EQ(clip_scalars(std::string(24, 'a'), 24), std::string(24, 'a'));
  EXPECT_EQ(clip_scalars(std::string(25, 'a'), 24), std::string(23, 'a') + "…");
}

}  // namespace
}  // namespace zarp::tray
