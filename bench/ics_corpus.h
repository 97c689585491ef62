// The calendar the iCalendar benchmarks read: events in the forms calendar
// exports use, built from a fixed pattern so every run reads the same text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "zarp/calendar/ical/content_writer.h"

namespace zarp::bench {

// Events in the forms calendar exports use: zoned, UTC and all-day times,
// folded multi-byte descriptions, attendees and alarms.
inline std::string ics_calendar(int count) {
  std::vector<std::string> lines = {"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Bench//EN"};
  for (int i = 0; i < count; ++i) {
    int day = 1 + i % 28, month = 1 + (i / 28) % 12, hour = 8 + i % 10;
    char date[16], time[16];
    std::snprintf(date, sizeof date, "2024%02d%02d", month, day);
    std::snprintf(time, sizeof time, "T%02d%02d00", hour, (i * 7) % 60);
    lines.push_back("BEGIN:VEVENT");
    lines.push_back("UID:event-" + std::to_string(i) + "@bench.example.com");
    lines.push_back("DTSTAMP:20240101T000000Z");
    lines.push_back("SUMMARY:" + zarp::calendar::ics_escape_text("Meeting " + std::to_string(i) + ", 周会; review"));
    switch (i % 3) {
      case 0:
        lines.push_back(std::string("DTSTART;TZID=Europe/Berlin:") + date + time);
        lines.push_back(std::string("DTEND;TZID=Europe/Berlin:") + date + "T235900");
        break;
      case 1:
        lines.push_back(std::string("DTSTART:") + date + time + "Z");
        lines.push_back("DURATION:PT45M");
        break;
      default: lines.push_back(std::string("DTSTART;VALUE=DATE:") + date); break;
    }
    lines.push_back("LOCATION:Room " + std::to_string(i % 40));
    lines.push_back("DESCRIPTION:" + zarp::calendar::ics_escape_text(
                                         "议程：回顾上周进度，讨论风险与下周计划。\nAgenda: review progress, risks, "
                                         "plans for next week; notes at https://example.com/notes/" +
                                         std::to_string(i)));
    lines.push_back("ATTENDEE;CN=\"Ann Lee\";PARTSTAT=ACCEPTED;ROLE=REQ-PARTICIPANT:mailto:ann@example.com");
    lines.push_back("ATTENDEE;CN=\"Bob\";PARTSTAT=NEEDS-ACTION;ROLE=OPT-PARTICIPANT:mailto:bob@example.com");
    lines.push_back("BEGIN:VALARM");
    lines.push_back("ACTION:DISPLAY");
    lines.push_back("DESCRIPTION:Reminder");
    lines.push_back("TRIGGER:-PT10M");
    lines.push_back("END:VALARM");
    lines.push_back("END:VEVENT");
  }
  lines.push_back("END:VCALENDAR");
  return zarp::calendar::ics_join_lines(lines);
}

}  // namespace zarp::bench
