// Our RRULE engine (RFC 5545, section 3.3.10): reads the value of an RRULE
// line and steps its occurrences as wall-clock times of the series zone.
// Zones, bounds and the limit are the facility's (occurrences.cpp).
//
// Each period of the frequency (a year, month, week, day, hour, minute or
// second, every INTERVAL of them from DTSTART) gives its days that pass the
// BYxxx day filters, each combined with the times of day; BYSETPOS picks from
// that list. Occurrences before DTSTART are not listed, and DTSTART counts
// only when the rule produces it (as libical and python-dateutil do).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::calendar::rrule {

enum class Frequency { secondly, minutely, hourly, daily, weekly, monthly, yearly };

struct Until {
  enum class Kind { date, floating, utc };
  Kind kind = Kind::floating;
  tz::LocalSeconds wall{};  // the date at midnight, the floating time, or the UTC time as written
};

struct NthWeekday {
  int ordinal;  // -53 to 53, not 0
  int weekday;  // 0 = Monday ... 6 = Sunday
};

struct Rule {
  Frequency frequency = Frequency::daily;
  uint32_t interval = 1;
  std::optional<uint32_t> count;
  std::optional<Until> until;
  // Bit n set: value n is listed.
  uint64_t seconds = 0;          // BYSECOND 0..59
  uint64_t minutes = 0;          // BYMINUTE 0..59
  uint32_t hours = 0;            // BYHOUR 0..23
  uint16_t months = 0;           // BYMONTH 1..12
  uint8_t weekdays = 0;          // BYDAY without ordinal, bit 0 = Monday
  uint32_t month_days = 0;       // BYMONTHDAY 1..31
  uint32_t last_month_days = 0;  // BYMONTHDAY -1..-31, bit n for -n
  std::vector<NthWeekday> nth_weekdays;
  std::vector<int> year_days;      // ±1..366
  std::vector<int> week_numbers;   // ±1..53
  std::vector<int> set_positions;  // ±1..366
  int week_start = 0;              // WKST, 0 = Monday
};

// The value after "RRULE:". Key and value case is ignored; a malformed,
// repeated or unknown part, or a combination RFC 5545 forbids, fails.
Result<Rule> parse_rule(std::string_view value);

// Steps one rule from DTSTART. Rules without COUNT may jump ahead to a
// window first; every period looked at and every time listed is one step,
// and a walk that exceeds its step bound ends as exhausted.
class Walker {
 public:
  Walker(const Rule& rule, tz::LocalSeconds dtstart, std::optional<tz::LocalSeconds> until, size_t step_bound);

  // Starts at the period that holds `from`; only for rules without COUNT,
  // where skipped periods cannot change what comes later.
  void skip_to(tz::LocalSeconds from);
  // The next wall time in ascending order; nothing when the rule has ended,
  // the next one would lie after `last`, or the step bound was reached.
  std::optional<tz::LocalSeconds> next(tz::LocalSeconds last);
  // What up to `capacity` calls of next() would give, as seconds of wall time
  // since 1970 into `out`; fewer only when the walk has ended. Series are
  // expanded through this: one call per occurrence costs more than the step.
  size_t next_batch(tz::LocalSeconds last, int64_t* out, size_t capacity);
  bool exhausted() const { return exhausted_; }

 private:
  struct YearTable {
    int year = 0;
    int64_t first_day = 0;  // days since 1970-01-01 of 1 January
    int length = 0;
    int month_start[13] = {};           // index of the 1st of each month; [12] = length
    std::array<uint8_t, 366> day_ok{};  // the day passes every BYxxx day filter (the first `length`)
  };

  const YearTable& table_for_year(int year);
  const YearTable& table_for_day(int64_t day);
  void build_table(YearTable& table, int year) const;
  bool period(int64_t index, int64_t last_day, int64_t max_periods, int64_t& advance);
  bool several_periods(int64_t first, int64_t stride, int64_t length, int64_t last_day, int64_t max_periods,
                       int64_t& advance);
  int64_t periods_at_once() const;
  bool fill(tz::LocalSeconds last);

  Rule rule_;      // with what the rule leaves open filled in from DTSTART
  int64_t start_;  // DTSTART, seconds of wall time since 1970
  std::optional<int64_t> until_;
  size_t step_bound_;
  size_t steps_ = 0;
  uint32_t listed_ = 0;
  bool ended_ = false;
  bool exhausted_ = false;

  std::vector<int32_t> times_;       // seconds of the day of every period (daily and longer)
  std::vector<int32_t> sub_hour_;    // hourly: minute * 60 + second offsets
  std::vector<int32_t> sub_minute_;  // minutely: second offsets
  int start_year_ = 0;
  int start_month_index_ = 0;  // year * 12 + month - 1
  int64_t start_day_ = 0;
  int64_t start_week_ = 0;  // first day of DTSTART's week (WKST)

  int64_t period_index_ = 0;
  YearTable tables_[2];
  int next_table_ = 0;

  // Candidates of the current period.
  std::vector<int64_t> days_;
  std::vector<int32_t> period_times_;
  const std::vector<int32_t>* times_of_period_ = nullptr;
  std::vector<int64_t> picked_;  // BYSETPOS selection
  size_t day_cursor_ = 0;
  size_t time_cursor_ = 0;
  size_t picked_cursor_ = 0;
};

}  // namespace zarp::calendar::rrule
