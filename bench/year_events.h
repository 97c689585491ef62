// The year of events the event-cache benchmarks store: 10,000 one-hour events
// spread evenly over 2026, every 20th all-day, as iCalendar VEVENT text.
#pragma once

#include <cstdio>
#include <string>

namespace zarp::bench {

inline constexpr int kYearEvents = 10000;

// Event `i` of the year, "BEGIN:VEVENT" to "END:VEVENT" with CR LF line ends.
inline std::string year_vevent(int i) {
  long minute = static_cast<long>(i) * 365 * 24 * 60 / kYearEvents;
  int day = static_cast<int>(minute / (24 * 60)), month = 0;
  const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  while (day >= month_days[month]) day -= month_days[month++];
  char date[24], start[40], end[40];
  std::snprintf(date, sizeof date, "2026%02d%02d", month + 1, day + 1);
  int hour = static_cast<int>((minute / 60) % 23);
  std::snprintf(start, sizeof start, "%sT%02d0000Z", date, hour);
  std::snprintf(end, sizeof end, "%sT%02d0000Z", date, hour + 1);
  std::string times = i % 20 == 0 ? std::string("DTSTART;VALUE=DATE:") + date + "\r\n"
                                  : std::string("DTSTART:") + start + "\r\nDTEND:" + end + "\r\n";
  return "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nDTSTAMP:20260101T000000Z\r\n" + times + "SUMMARY:Event " +
         std::to_string(i) + "\r\nLOCATION:Room " + std::to_string(i % 40) + "\r\nEND:VEVENT\r\n";
}

}  // namespace zarp::bench
