/*
 * Turns the text of a recurrence rule into bit masks and lists, then walks it forward one period
 * at a time. parse_rule() reads and checks the parts; the Walker constructor fills gaps from
 * DTSTART and prepares the times of day. next_batch() asks fill() for a period whenever its
 * candidates run out, and fill() asks period(), which looks days up in a cached table per year.
 * Days, times and periods are produced in ascending order, and the end tests rely on that. An
 * optional skip_to() belongs between construction and the first next() or next_batch().
 */
#include "rrule_engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <string>

namespace zarp::calendar::rrule {
namespace {

// Wall time has no zone shifts, so every day here is exactly this long and a time splits into day
// and second by plain division.
constexpr int64_t kDay = 86400;
constexpr int kLastYear = 9999;
// The index is the weekday number used throughout: the bit in Rule::weekdays, NthWeekday::weekday,
// week_start and the result of weekday_of().
constexpr std::array<std::string_view, 7> kDayCodes = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

Failure refuse(std::string_view why) { return fail("RRULE refused: " + std::string(why)); }

// Rounds down where plain division rounds toward zero, for positive `b`. One second before 1970 is
// -1, which gives day -1 and second 86399; plain division would give day 0 and a negative second
// of the day.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Monday = 0.
int weekday_of(int64_t day) { return static_cast<int>(((day + 3) % 7 + 7) % 7); }

int64_t day_of(int year, unsigned month, unsigned day) {
  return date::sys_days{date::year{year} / date::month{month} / date::day{day}}.time_since_epoch().count();
}

date::year_month_day civil(int64_t day) { return date::year_month_day{date::sys_days{date::days{day}}}; }

// Digits with an optional sign, at most 10 digits.
std::optional<int64_t> parse_number(std::string_view text, bool signed_allowed) {
  bool negative = false;
  // A plus sign is dropped in both modes; only a minus depends on `signed_allowed`. A sign alone
  // leaves the text empty and fails below.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    if (text[0] == '-' && !signed_allowed) return std::nullopt;
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Ten digits give at most 9999999999, which fits int64_t, so the loop needs no overflow check.
  // Callers apply their own ranges afterwards.
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

// Hands over the comma-separated items until `take` refuses one. An empty item fails as well, so
// an empty list, "1,,2" and "1," are all refused.
template <typename F>
bool for_each_item(std::string_view list, F&& take) {
  size_t pos = 0;
  while (true) {
    size_t comma = list.find(',', pos);
    std::string_view item = list.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    if (item.empty() || !take(item)) return false;
    if (comma == std::string_view::npos) return true;
    pos = comma + 1;
  }
}

// Values lo..hi, or with `both_signs` also -hi..-lo (never 0).
std::optional<std::vector<int>> number_list(std::string_view list, int lo, int hi, bool both_signs) {
  std::vector<int> out;
  bool ok = for_each_item(list, [&](std::string_view item) {
    std::optional<int64_t> n = parse_number(item, both_signs);
    if (!n) return false;
    // The range is tested on the magnitude, so 1..31 with both signs also admits -31..-1. One bad
    // item discards the whole list.
    int64_t magnitude = *n < 0 ? -*n : *n;
    if (magnitude < lo || magnitude > hi || (both_signs && *n == 0)) return false;
    out.push_back(static_cast<int>(*n));
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

// Adds the listed values to the mask as bits, so order and duplicates vanish: "9,17,9" sets bits 9
// and 17. `hi` must be below the bit width of Mask. The mask stays untouched when the list is
// malformed.
template <typename Mask>
bool read_mask(std::string_view list, int lo, int hi, Mask& mask) {
  std::optional<std::vector<int>> values = number_list(list, lo, hi, false);
  if (!values) return false;
  for (int v : *values) mask = static_cast<Mask>(mask | (Mask{1} << v));
  return true;
}

// Each set bit's position, lowest first.
template <typename F>
void for_each_bit(uint64_t mask, F&& take) {
  // Each round clears the lowest set bit: 0b1010 gives 1, then 3, then stops. The ascending order
  // is what keeps the times of day sorted in the Walker constructor.
  for (; mask; mask &= mask - 1) take(std::countr_zero(mask));
}

std::optional<int> day_code(std::string_view code) {
  for (int i = 0; i < 7; ++i)
    if (kDayCodes[static_cast<size_t>(i)] == code) return i;
  return std::nullopt;
}

// The last two characters name the weekday and whatever precedes them is the ordinal: "-1FR"
// becomes ordinal -1 with weekday 4, while "FR" sets bit 4 of the mask. One list may fill both,
// and build_table() then accepts a day that matches either.
bool read_by_day(std::string_view list, Rule& rule) {
  return for_each_item(list, [&](std::string_view item) {
    if (item.size() < 2) return false;
    std::optional<int> weekday = day_code(item.substr(item.size() - 2));
    if (!weekday) return false;
    std::string_view ordinal = item.substr(0, item.size() - 2);
    if (ordinal.empty()) {
      rule.weekdays = static_cast<uint8_t>(rule.weekdays | (1u << *weekday));
      return true;
    }
    std::optional<int64_t> n = parse_number(ordinal, true);
    if (!n || *n == 0 || *n < -53 || *n > 53) return false;
    rule.nth_weekdays.push_back({static_cast<int>(*n), *weekday});
    return true;
  });
}

// The length decides the form: 8 characters are a date, 15 a floating time, 16 with a final Z a
// UTC time.
std::optional<Until> read_until(std::string_view text) {
  if (text.size() == 8) {
    if (std::optional<date::sys_days> day = tz::parse_compact_date(text))
      return Until{Until::Kind::date, tz::LocalSeconds{day->time_since_epoch()}};
    return std::nullopt;
  }
  const bool utc = text.size() == 16 && text.back() == 'Z';
  // Without the Z both forms go through the same parser. The UTC value is not converted here; only
  // `kind` tells the caller that it is not yet a time of the series zone.
  if (utc) text.remove_suffix(1);
  if (text.size() != 15) return std::nullopt;
  std::optional<tz::LocalSeconds> wall = tz::parse_compact_local(text);
  if (!wall) return std::nullopt;
  return Until{utc ? Until::Kind::utc : Until::Kind::floating, *wall};
}

std::optional<Frequency> read_frequency(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, Frequency>, 7> kNames = {{
      {"SECONDLY", Frequency::secondly},
      {"MINUTELY", Frequency::minutely},
      {"HOURLY", Frequency::hourly},
      {"DAILY", Frequency::daily},
      {"WEEKLY", Frequency::weekly},
      {"MONTHLY", Frequency::monthly},
      {"YEARLY", Frequency::yearly},
  }};
  for (const auto& [name, frequency] : kNames)
    if (name == text) return frequency;
  return std::nullopt;
}

// One part "KEY=VALUE" (both upper-cased) into the rule; false when malformed.
bool read_part(std::string_view key, std::string_view value, Rule& rule, bool& has_frequency) {
  if (key == "FREQ") {
    std::optional<Frequency> frequency = read_frequency(value);
    if (!frequency) return false;
    rule.frequency = *frequency;
    has_frequency = true;
    return true;
  }
  if (key == "INTERVAL" || key == "COUNT") {
    std::optional<int64_t> n = parse_number(value, false);
    // Zero must be refused: an interval of 0 would divide by zero in Walker::skip_to() and keep
    // the walk on one period. The upper limit makes the casts to uint32_t exact.
    if (!n || *n < 1 || *n > UINT32_MAX) return false;
    if (key == "INTERVAL") rule.interval = static_cast<uint32_t>(*n);
    else rule.count = static_cast<uint32_t>(*n);
    return true;
  }
  if (key == "UNTIL") return (rule.until = read_until(value)).has_value();
  if (key == "WKST") {
    std::optional<int> day = day_code(value);
    if (day) rule.week_start = *day;
    return day.has_value();
  }
  if (key == "BYDAY") return read_by_day(value, rule);
  if (key == "BYSECOND") return read_mask(value, 0, 59, rule.seconds);
  if (key == "BYMINUTE") return read_mask(value, 0, 59, rule.minutes);
  if (key == "BYHOUR") return read_mask(value, 0, 23, rule.hours);
  if (key == "BYMONTH") return read_mask(value, 1, 12, rule.months);
  if (key == "BYMONTHDAY") {
    std::optional<std::vector<int>> days = number_list(value, 1, 31, true);
    if (!days) return false;
    // Bit n stands for day n in one mask and for day -n in the other, so "1,-1" sets bit 1 in
    // both. Bit 0 stays unused, and 31 still fits in 32 bits.
    for (int d : *days) (d > 0 ? rule.month_days : rule.last_month_days) |= 1u << (d > 0 ? d : -d);
    return true;
  }
  // These three stay lists instead of masks, because their values reach 366 or are signed week
  // numbers. The list is replaced only when every value is valid.
  std::vector<int>* list = key == "BYYEARDAY"  ? &rule.year_days
                           : key == "BYWEEKNO" ? &rule.week_numbers
                           : key == "BYSETPOS" ? &rule.set_positions
                                               : nullptr;
  if (list) {
    std::optional<std::vector<int>> values = number_list(value, 1, key == "BYWEEKNO" ? 53 : 366, true);
    if (values) *list = std::move(*values);
    return values.has_value();
  }
  // RSCALE changes nothing in the rule: the Gregorian calendar is the one the engine computes
  // with. Any other key ends up here as false, which parse_rule() turns into a failure.
  return key == "RSCALE" && value == "GREGORIAN";
}

}  // namespace

Result<Rule> parse_rule(std::string_view value) {
  Rule rule;
  bool has_frequency = false;
  // `upper` owns the characters that `text`, `part` and the keys in `seen` point into, so it must
  // outlive them and must not change after the next line. The cast to unsigned char is needed
  // because toupper() is undefined for negative values other than EOF.
  std::string upper(value);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string_view text = upper;
  // Only keys read_part knows are kept, and each once: there are 15.
  std::array<std::string_view, 16> seen;
  size_t seen_count = 0;
  size_t pos = 0;
  // The last part moves `pos` one past the size, which ends the loop. A position equal to the size
  // is still valid and gives an empty part, so a trailing semicolon is ignored and an empty value
  // fails later for lack of FREQ.
  while (pos <= text.size()) {
    size_t semi = text.find(';', pos);
    std::string_view part = text.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    pos = semi == std::string_view::npos ? text.size() + 1 : semi + 1;
    if (part.empty()) continue;
    size_t eq = part.find('=');
    if (eq == std::string_view::npos) return refuse("part without value");
    std::string_view key = part.substr(0, eq);
    if (std::find(seen.begin(), seen.begin() + seen_count, key) != seen.begin() + seen_count)
      return refuse("repeated part");
    if (!read_part(key, part.substr(eq + 1), rule, has_frequency)) return refuse(key);
    if (seen_count < seen.size()) seen[seen_count++] = key;
  }
  // Parts may come in any order, so checks that involve two of them wait until all are read. The
  // flag is needed because `frequency` starts out as daily and cannot show that FREQ was absent.
  if (!has_frequency) return refuse("no FREQ");
  if (rule.count && rule.until) return refuse("COUNT with UNTIL");
  const Frequency f = rule.frequency;
  if (!rule.week_numbers.empty() && f != Frequency::yearly) return refuse("BYWEEKNO outside YEARLY");
  if (!rule.year_days.empty() && (f == Frequency::daily || f == Frequency::weekly || f == Frequency::monthly))
    return refuse("BYYEARDAY with this FREQ");
  if ((rule.month_days || rule.last_month_days) && f == Frequency::weekly) return refuse("BYMONTHDAY with WEEKLY");
  for (const NthWeekday& nth : rule.nth_weekdays)
    if (f == Frequency::monthly && (nth.ordinal > 5 || nth.ordinal < -5)) return refuse("BYDAY ordinal");
  // Relies on the order of the enumerators: everything below monthly is weekly or shorter. There
  // "2TU" becomes plain "TU", and build_table() later sees no ordinals for these frequencies.
  if (f < Frequency::monthly) {
    // An ordinal only means something within a month or a year.
    for (const NthWeekday& nth : rule.nth_weekdays)
      rule.weekdays = static_cast<uint8_t>(rule.weekdays | (1u << nth.weekday));
    rule.nth_weekdays.clear();
  }
  return rule;
}

Walker::Walker(const Rule& rule, tz::LocalSeconds dtstart, std::optional<tz::LocalSeconds> until, size_t step_bound)
    : rule_(rule), start_(dtstart.time_since_epoch().count()), step_bound_(step_bound) {
  // The end is this argument, already in wall time; the walk does not read `rule.until`. No value
  // means no end.
  if (until) until_ = until->time_since_epoch().count();
  start_day_ = floor_div(start_, kDay);
  const int second_of_day = static_cast<int>(start_ - start_day_ * kDay);
  const date::year_month_day ymd = civil(start_day_);
  start_year_ = static_cast<int>(ymd.year());
  const unsigned month = static_cast<unsigned>(ymd.month());
  // Months are numbered through from year 0, so adding an interval needs no carry: January 2024 is
  // 2024 * 12 + 0 = 24288, and dividing by 12 gives back year 2024 with remainder 0.
  start_month_index_ = start_year_ * 12 + static_cast<int>(month) - 1;
  const int weekday = weekday_of(start_day_);
  // Steps back to the latest week start on or before DTSTART. With WKST=SU (6) and DTSTART on a
  // Wednesday (2), (2 - 6 + 7) % 7 = 3 days back is the Sunday.
  start_week_ = start_day_ - (weekday - rule.week_start + 7) % 7;

  // What the rule leaves open comes from DTSTART (RFC 5545: "the values
  // ... are taken from DTSTART").
  const Frequency f = rule.frequency;
  uint32_t hours = rule.hours;
  uint64_t minutes = rule.minutes;
  uint64_t seconds = rule.seconds;
  // Only units finer than the frequency take DTSTART's value. Coarser ones stay zero, which
  // period() reads as "no filter": an hourly rule without BYHOUR runs through all hours.
  if (f >= Frequency::daily && !hours) hours = 1u << (second_of_day / 3600);
  if (f >= Frequency::hourly && !minutes) minutes = uint64_t{1} << (second_of_day / 60 % 60);
  if (f >= Frequency::minutely && !seconds) seconds = uint64_t{1} << (second_of_day % 60);
  // BYMONTH does not count as a day filter here. With DTSTART on 15 March, a plain yearly rule
  // becomes 15 March, and one with BYMONTH=6 becomes 15 June. Daily and shorter rules need no
  // default, since their period already fixes the day.
  if (rule.week_numbers.empty() && rule.year_days.empty() && !rule.month_days && !rule.last_month_days &&
      !rule.weekdays && rule.nth_weekdays.empty()) {
    const unsigned day = static_cast<unsigned>(ymd.day());
    if (f == Frequency::yearly) {
      if (!rule_.months) rule_.months = static_cast<uint16_t>(1u << month);
      rule_.month_days = 1u << day;
    } else if (f == Frequency::monthly) {
      rule_.month_days = 1u << day;
    } else if (f == Frequency::weekly) {
      rule_.weekdays = static_cast<uint8_t>(1u << weekday);
    }
  }
  if (f >= Frequency::daily) {
    times_.reserve(static_cast<size_t>(std::popcount(hours) * std::popcount(minutes) * std::popcount(seconds)));
    // Nesting hours, minutes and seconds, each from the lowest bit, leaves `times_` in ascending
    // order. BYHOUR=9,17 with BYMINUTE=0,30 and second 0 gives 32400, 34200, 61200, 63000.
    for_each_bit(hours, [&](int h) {
      for_each_bit(minutes,
                   [&](int m) { for_each_bit(seconds, [&](int s) { times_.push_back(h * 3600 + m * 60 + s); }); });
    });
  } else if (f == Frequency::hourly) {
    for_each_bit(minutes, [&](int m) { for_each_bit(seconds, [&](int s) { sub_hour_.push_back(m * 60 + s); }); });
  } else if (f == Frequency::minutely) {
    for_each_bit(seconds, [&](int s) { sub_minute_.push_back(s); });
  }
  // No period lists more days than a year has.
  days_.reserve(366);
}

// Works out for every day of one year whether it passes the day filters, so that period() needs
// only a lookup. It starts from all days or the plain weekday pattern and then only clears days,
// so a day must pass each filter. Indexes count from 0 for 1 January.
void Walker::build_table(YearTable& t, int year) const {
  t.year = year;
  t.first_day = day_of(year, 1, 1);
  const bool leap = date::year{year}.is_leap();
  t.length = leap ? 366 : 365;
  static constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  t.month_start[0] = 0;
  for (int m = 0; m < 12; ++m) t.month_start[m + 1] = t.month_start[m] + kMonthLength[m] + (m == 1 && leap ? 1 : 0);
  const int first_weekday = weekday_of(t.first_day);
  uint8_t* ok = t.day_ok.data();
  if (rule_.weekdays && rule_.nth_weekdays.empty()) {
    // Plain BYDAY: the year starts as its week pattern, copied in doubling runs.
    for (int i = 0; i < 7; ++i) ok[i] = rule_.weekdays >> ((first_weekday + i) % 7) & 1;
    // `filled` runs 7, 14, 28 and so on, staying a multiple of 7, so each copy continues the week
    // pattern. A copy is never longer than what is already filled, so source and target do not
    // overlap, as memcpy() requires.
    for (int filled = 7; filled < t.length; filled *= 2)
      std::memcpy(ok + filled, ok, static_cast<size_t>(std::min(filled, t.length - filled)));
  } else {
    std::fill_n(ok, t.length, uint8_t{1});
  }

  // Ordinal weekdays count within each month (MONTHLY, or YEARLY with
  // BYMONTH) or within the year.
  std::vector<uint8_t> nth;
  if (!rule_.nth_weekdays.empty()) {
    nth.assign(static_cast<size_t>(t.length), 0);
    // `first` and `last` are the day indexes of the month or year being counted in. A positive
    // ordinal jumps whole weeks from the first day, then forward to the weekday. For the second
    // Friday of a month that begins on a Wednesday, first + 7 is a Wednesday, (7 - 2 + 4) % 7 = 2
    // more days give first + 9, the 10th. Negative ordinals mirror this from the last day.
    auto mark = [&](int first, int last) {
      for (const NthWeekday& n : rule_.nth_weekdays) {
        int i;
        if (n.ordinal > 0) {
          i = first + (n.ordinal - 1) * 7;
          i += (7 - (first_weekday + i) % 7 + n.weekday) % 7;
        } else {
          i = last + (n.ordinal + 1) * 7;
          i -= ((first_weekday + i) % 7 - n.weekday + 7) % 7;
        }
        // An ordinal the range does not have, such as a fifth Friday in a month with four, lands
        // outside it and marks nothing.
        if (i >= first && i <= last) nth[static_cast<size_t>(i)] = 1;
      }
    };
    const bool per_month = rule_.frequency == Frequency::monthly || rule_.months;
    if (per_month) {
      for (int m = 1; m <= 12; ++m)
        if (rule_.frequency == Frequency::monthly || (rule_.months >> m & 1))
          mark(t.month_start[m - 1], t.month_start[m] - 1);
    } else {
      mark(0, t.length - 1);
    }
  }

  // Week numbers: weeks begin on WKST; week 1 is the first with at least
  // four days in its year, and a day belongs to the week-year of its week.
  auto week_one = [&](int y) {
    // `offset` is how many days of the week holding 1 January lie in the old year, so 7 - offset
    // lie in the new one. In 2021, 1 January is a Friday: with weeks from Monday the offset is 4,
    // only 3 days remain, and week 1 starts a week later, on 4 January.
    const int64_t jan1 = day_of(y, 1, 1);
    const int offset = (weekday_of(jan1) - rule_.week_start + 7) % 7;
    return jan1 - offset + (7 - offset >= 4 ? 0 : 7);
  };
  // Index 1 is this year; the neighbours are there because days at either end can belong to
  // another week-year. The fourth entry only serves to count the weeks of the year after.
  int64_t week_starts[4] = {};
  if (!rule_.week_numbers.empty())
    for (int k = 0; k < 4; ++k) week_starts[k] = week_one(year - 1 + k);

  // Each further filter is one pass that clears the days it refuses; a year
  // without filters (DAILY, say) is only the fill above.
  if (rule_.months)
    for (int m = 1; m <= 12; ++m)
      if (!(rule_.months >> m & 1)) std::fill(ok + t.month_start[m - 1], ok + t.month_start[m], uint8_t{0});
  if (!nth.empty()) {
    int weekday = first_weekday;
    for (int i = 0; i < t.length; ++i) {
      // Plain and ordinal weekdays are alternatives: BYDAY=MO,1FR with MONTHLY keeps every Monday
      // and the first Friday of each month.
      if (!(rule_.weekdays >> weekday & 1) && !nth[static_cast<size_t>(i)]) ok[i] = 0;
      if (++weekday == 7) weekday = 0;
    }
  }
  if (rule_.month_days || rule_.last_month_days) {
    for (int m = 0; m < 12; ++m) {
      if (rule_.months && !(rule_.months >> (m + 1) & 1)) continue;  // cleared above
      const int first = t.month_start[m], length = t.month_start[m + 1] - first;
      // Bit d: day d of this month is listed, from the start or from the end.
      uint64_t listed = rule_.month_days & (((uint64_t{1} << length) - 1) << 1);
      // Day -n is length + 1 - n: in a month of 30 days, -1 is the 30th. There -31 names no day
      // and is skipped, just as the mask above drops day 31.
      for_each_bit(rule_.last_month_days, [&](int n) {
        if (n <= length) listed |= uint64_t{1} << (length + 1 - n);
      });
      // Clear the month but for the listed days, which keep what the other
      // filters said.
      uint8_t kept[32];
      // `kept` is left uninitialised except at the listed days, and the last loop reads exactly
      // those. Day numbers go up to 31, hence 32 entries.
      for_each_bit(listed, [&](int d) { kept[d] = ok[first + d - 1]; });
      std::fill_n(ok + first, length, uint8_t{0});
      for_each_bit(listed, [&](int d) { ok[first + d - 1] = kept[d]; });
    }
  }
  if (!rule_.year_days.empty()) {
    std::vector<uint8_t> listed(static_cast<size_t>(t.length), 0);
    // 1 is index 0 and -1 is the last day. In a year of 365 days, 366 gives index 365 and -366
    // gives -1, so neither matches a day.
    for (int n : rule_.year_days) {
      const int i = n > 0 ? n - 1 : t.length + n;
      if (i >= 0 && i < t.length) listed[static_cast<size_t>(i)] = 1;
    }
    for (int i = 0; i < t.length; ++i) ok[i] &= listed[static_cast<size_t>(i)];
  }
  if (!rule_.week_numbers.empty()) {
    for (int i = 0; i < t.length; ++i) {
      if (!ok[i]) continue;
      const int weekday = (first_weekday + i) % 7;
      const int64_t day = t.first_day + i;
      const int64_t week = day - (weekday - rule_.week_start + 7) % 7;
      // Picks the week-year of this day's week. 1 January 2021 lies in the week of 28 December
      // 2020, before week 1 of 2021, so k is 0, and 364 days after the first week of 2020 the
      // number is 364 / 7 + 1 = 53.
      int k = week >= week_starts[2] ? 2 : week >= week_starts[1] ? 1 : 0;
      const int64_t number = (week - week_starts[k]) / 7 + 1;
      const int64_t weeks = (week_starts[k + 1] - week_starts[k]) / 7;
      bool listed = false;
      // Negative numbers count from the last week of that week-year: with 52 weeks, -1 means 52 +
      // 1 - 1 = 52.
      for (int n : rule_.week_numbers) listed |= n > 0 ? n == number : weeks + 1 + n == number;
      ok[i] = listed;
    }
  }
}

// Keeps two years, so a week that runs over New Year finds both without rebuilding. A length of 0
// marks a slot not yet built. The slots are overwritten in turn, so a returned reference is good
// only until its slot is reused; do not hold it across further lookups.
const Walker::YearTable& Walker::table_for_year(int year) {
  for (const YearTable& t : tables_)
    if (t.length && t.year == year) return t;
  YearTable& t = tables_[next_table_];
  next_table_ ^= 1;
  build_table(t, year);
  return t;
}

// Tests the cached ranges first, which spares the conversion to a calendar date for nearly every
// day of a steady walk.
const Walker::YearTable& Walker::table_for_day(int64_t day) {
  for (const YearTable& t : tables_)
    if (t.length && day >= t.first_day && day < t.first_day + t.length) return t;
  return table_for_year(static_cast<int>(civil(day).year()));
}

// Without BYSETPOS the days of a week or day period do not depend on the
// period they fall in, so the periods of `length` days, `stride` apart from
// `first`, that lie whole in one year table and begin by `last_day` are
// listed together: at most `max_periods`, each still counted as a step.
// False when not even the first lies whole in the table (a week that runs
// into the next year); the caller then lists that one alone.
bool Walker::several_periods(int64_t first, int64_t stride, int64_t length, int64_t last_day, int64_t max_periods,
                             int64_t& advance) {
  const YearTable& t = table_for_day(first);
  const int64_t table_end = t.first_day + t.length;
  int64_t periods = 0;
  for (int64_t begin = first; periods < max_periods && begin <= last_day && begin + length <= table_end;
       begin += stride, ++periods)
    for (int64_t day = begin; day < begin + length; ++day)
      if (t.day_ok[static_cast<size_t>(day - t.first_day)]) days_.push_back(day);
  if (periods == 0) return false;
  advance = periods;
  // fill() has already counted one step for this call, so only the periods beyond the first are
  // added.
  steps_ += static_cast<size_t>(periods - 1);
  return true;
}

// The days and times of period `index`; false once the period begins after
// `last_day` or after the year 9999. `advance` says how many periods to move
// on (sub-daily rules jump over days and hours the filters refuse).
bool Walker::period(int64_t index, int64_t last_day, int64_t max_periods, int64_t& advance) {
  // Appends to `days_`, which fill() has emptied. Returning true with no days means an empty
  // period, after which the walk goes on; false ends the walk. Days after `last_day` may still be
  // listed when their period begins earlier, and next_batch() stops at them.
  static const int64_t kEndDay = day_of(kLastYear, 12, 31);
  last_day = std::min(last_day, kEndDay);
  const int64_t interval = rule_.interval;
  times_of_period_ = &times_;
  switch (rule_.frequency) {
    case Frequency::yearly: {
      const int64_t year = start_year_ + index * interval;
      // Tested in 64 bits before the cast to int, since the index times a large interval can
      // exceed an int.
      if (year > kLastYear) return false;
      const YearTable& t = table_for_year(static_cast<int>(year));
      if (t.first_day > last_day) return false;
      for (int i = 0; i < t.length; ++i)
        if (t.day_ok[static_cast<size_t>(i)]) days_.push_back(t.first_day + i);
      return true;
    }
    case Frequency::monthly: {
      const int64_t month_index = start_month_index_ + index * interval;
      if (month_index / 12 > kLastYear) return false;
      const YearTable& t = table_for_year(static_cast<int>(month_index / 12));
      const int m = static_cast<int>(month_index % 12);
      if (t.first_day + t.month_start[m] > last_day) return false;
      for (int i = t.month_start[m]; i < t.month_start[m + 1]; ++i)
        if (t.day_ok[static_cast<size_t>(i)]) days_.push_back(t.first_day + i);
      return true;
    }
    case Frequency::weekly: {
      const int64_t week = start_week_ + index * interval * 7;
      if (week > last_day) return false;
      if (max_periods > 1 && several_periods(week, interval * 7, 7, last_day, max_periods, advance)) return true;
      // Looks up a table for each day, because the week may cross into another year. Stopping at
      // `kEndDay` keeps the last week from asking for days of year 10000.
      for (int64_t day = week; day < week + 7 && day <= kEndDay; ++day) {
        const YearTable& t = table_for_day(day);
        if (t.day_ok[static_cast<size_t>(day - t.first_day)]) days_.push_back(day);
      }
      return true;
    }
    case Frequency::daily: {
      const int64_t day = start_day_ + index * interval;
      if (day > last_day) return false;
      if (max_periods > 1 && several_periods(day, interval, 1, last_day, max_periods, advance)) return true;
      const YearTable& t = table_for_day(day);
      if (t.day_ok[static_cast<size_t>(day - t.first_day)]) days_.push_back(day);
      return true;
    }
    default: break;
  }

  const int64_t step = interval * (rule_.frequency == Frequency::hourly     ? 3600
                                   : rule_.frequency == Frequency::minutely ? 60
                                                                            : 1);
  const int64_t at = start_ + index * step;
  const int64_t day = floor_div(at, kDay);
  if (day > last_day) return false;
  const int second_of_day = static_cast<int>(at - day * kDay);
  const int hour = second_of_day / 3600, minute = second_of_day / 60 % 60, second = second_of_day % 60;
  // Moves on by the fewest periods that reach `boundary`, rounding up. Hourly at 09:30 on a
  // refused day, midnight is 52200 s away: (52200 + 3599) / 3600 = 15 periods, landing on 00:30.
  // `days_` stays empty, so fill() continues with the next period.
  auto skip_to = [&](int64_t boundary) {
    advance = std::max<int64_t>(1, (boundary - at + step - 1) / step);
    return true;
  };
  const YearTable& t = table_for_day(day);
  // The filters run from the coarsest unit down, so a refusal jumps as far as it can: a whole day
  // first, then an hour, then a minute.
  if (!t.day_ok[static_cast<size_t>(day - t.first_day)]) return skip_to((day + 1) * kDay);
  if (rule_.hours && !(rule_.hours >> hour & 1)) return skip_to(at - second_of_day % 3600 + 3600);
  // For HOURLY, BYMINUTE does not filter but lists the minutes within the hour, through
  // `sub_hour_`; testing it here would drop hours because of DTSTART's minute.
  if (rule_.frequency != Frequency::hourly && rule_.minutes && !(rule_.minutes >> minute & 1))
    return skip_to(at - second + 60);
  if (rule_.frequency == Frequency::secondly && rule_.seconds && !(rule_.seconds >> second & 1)) return true;

  period_times_.clear();
  if (rule_.frequency == Frequency::hourly) {
    for (int32_t offset : sub_hour_) period_times_.push_back(hour * 3600 + offset);
  } else if (rule_.frequency == Frequency::minutely) {
    for (int32_t offset : sub_minute_) period_times_.push_back(hour * 3600 + minute * 60 + offset);
  } else {
    period_times_.push_back(second_of_day);
  }
  // Sub-daily periods carry their own times, so the pointer moves from the shared `times_` to this
  // buffer, which the next such period overwrites.
  times_of_period_ = &period_times_;
  days_.push_back(day);
  return true;
}

// How many day or week periods one fill may cover: as many as keep every
// step of them (the periods and each of their times) within the step bound,
// so a walk ends exhausted exactly where one period at a time would.
int64_t Walker::periods_at_once() const {
  // BYSETPOS counts positions within a single period, so periods must not be merged into one list.
  if (!rule_.set_positions.empty()) return 1;
  if (rule_.frequency != Frequency::daily && rule_.frequency != Frequency::weekly) return 1;
  const int64_t per_period = static_cast<int64_t>(times_.size()) * (rule_.frequency == Frequency::weekly ? 7 : 1);
  // The current period is already counted in `steps_`, hence the + 1. With a bound of 1000, one
  // step taken and one time a day, a daily rule has room for 1000 / 2 = 500 periods: 500 steps for
  // days and 500 for times.
  const int64_t room = static_cast<int64_t>(step_bound_) - static_cast<int64_t>(steps_) + 1;
  return std::max<int64_t>(1, room / (1 + per_period));
}

// Loads the next period, or run of periods, that has candidates and resets the cursors. False
// means the walk is over: the bound was exceeded or the next period begins too late.
bool Walker::fill(tz::LocalSeconds last) {
  const int64_t last_day = floor_div(last.time_since_epoch().count(), kDay);
  while (true) {
    // Counted before the period is looked at, so empty periods cost steps too. A rule for 30
    // February, which never lists a day, is thereby held to the bound as well.
    if (++steps_ > step_bound_) {
      exhausted_ = true;
      return false;
    }
    days_.clear();
    int64_t advance = 1;
    if (!period(period_index_, last_day, periods_at_once(), advance)) return false;
    period_index_ += advance;
    const size_t per_day = times_of_period_->size();
    if (days_.empty() || per_day == 0) continue;
    day_cursor_ = time_cursor_ = picked_cursor_ = 0;
    if (rule_.set_positions.empty()) return true;
    picked_.clear();
    const int64_t total = static_cast<int64_t>(days_.size() * per_day);
    for (int pos : rule_.set_positions) {
      // A position indexes the list of days times times, with the time changing fastest. Three
      // days with two times each give 6 entries: -1 is index 5, so day 5 / 2 = 2 and time 5 % 2 =
      // 1, the last time of the last day. Positions outside the list are skipped.
      const int64_t i = pos > 0 ? pos - 1 : total + pos;
      if (i < 0 || i >= total) continue;
      const size_t day = static_cast<size_t>(i) / per_day, time = static_cast<size_t>(i) % per_day;
      picked_.push_back(days_[day] * kDay + (*times_of_period_)[time]);
    }
    // Positions can be written in any order and two can meet, as 1 and -1 do in a list of one.
    // next_batch() needs ascending times without repeats.
    std::sort(picked_.begin(), picked_.end());
    picked_.erase(std::unique(picked_.begin(), picked_.end()), picked_.end());
    if (!picked_.empty()) return true;
  }
}

// Moves only `period_index_`. Call it before the first next() or next_batch(), since a period
// already loaded would still be given out first.
void Walker::skip_to(tz::LocalSeconds from) {
  const int64_t at = from.time_since_epoch().count();
  if (at <= start_) return;
  const int64_t day = floor_div(at, kDay);
  const int64_t interval = rule_.interval;
  switch (rule_.frequency) {
    // `at` is after the start, so the differences are not negative and division rounds down to the
    // last period beginning at or before `from`. Every second year from 2020 with `from` in 2025
    // gives 5 / 2 = 2, the year 2024. Times before `from` can therefore still come out.
    case Frequency::yearly: period_index_ = (static_cast<int>(civil(day).year()) - start_year_) / interval; break;
    case Frequency::monthly: {
      const date::year_month_day ymd = civil(day);
      const int64_t month_index =
          static_cast<int>(ymd.year()) * 12 + static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
      period_index_ = (month_index - start_month_index_) / interval;
      break;
    }
    case Frequency::weekly: {
      const int64_t week = day - (weekday_of(day) - rule_.week_start + 7) % 7;
      period_index_ = (week - start_week_) / (7 * interval);
      break;
    }
    case Frequency::daily: period_index_ = (day - start_day_) / interval; break;
    case Frequency::hourly: period_index_ = (at - start_) / (3600 * interval); break;
    case Frequency::minutely: period_index_ = (at - start_) / (60 * interval); break;
    case Frequency::secondly: period_index_ = (at - start_) / interval; break;
  }
}

std::optional<tz::LocalSeconds> Walker::next(tz::LocalSeconds last) {
  int64_t wall;
  // `wall` is written only when one time was taken, so it is not read otherwise.
  if (next_batch(last, &wall, 1) == 0) return std::nullopt;
  return tz::LocalSeconds{std::chrono::seconds{wall}};
}

size_t Walker::next_batch(tz::LocalSeconds last, int64_t* out, size_t capacity) {
  const int64_t last_second = last.time_since_epoch().count();
  const bool picking = !rule_.set_positions.empty();
  const int64_t until = until_.value_or(INT64_MAX);
  size_t taken = 0;
  while (taken < capacity && !ended_) {
    // Both lists are empty at first, so the first call starts with fill(). Once `ended_` is set it
    // stays set, and further calls return 0.
    if (picking ? picked_cursor_ >= picked_.size() : day_cursor_ >= days_.size()) {
      if (!fill(last)) ended_ = true;
      continue;
    }
    // The candidates of this period in a row, with cursors and counters in
    // locals: `out` could alias the members as far as the compiler knows.
    const int64_t* days = days_.data();
    const size_t day_count = picking ? 0 : days_.size();
    const int32_t* times = times_of_period_->data();
    const size_t per_day = times_of_period_->size();
    size_t day = day_cursor_, time = time_cursor_, pick = picked_cursor_;
    size_t steps = steps_;
    uint32_t listed = listed_;
    while (taken < capacity && (picking ? pick < picked_.size() : day < day_count)) {
      int64_t candidate;
      if (picking) {
        candidate = picked_[pick++];
      } else {
        candidate = days[day] * kDay + times[time];
        // Runs through all times of a day before the next day, which keeps candidates ascending as
        // long as both lists are.
        if (++time == per_day) {
          time = 0;
          ++day;
        }
      }
      if (++steps > step_bound_) {
        exhausted_ = ended_ = true;
        break;
      }
      // Candidates ascend, so the first one past a limit ends the walk for good; a later call with
      // a larger `last` gets nothing more. Times equal to `until` or `last` still count.
      if (candidate > until || (rule_.count && listed >= *rule_.count) || candidate > last_second) {
        ended_ = true;
        break;
      }
      // Comes before the counter, so times before DTSTART do not use up COUNT. With DTSTART on a
      // Wednesday and BYDAY=MO,FR, the Monday of that first week is passed over here, though it
      // did cost a step.
      if (candidate < start_) continue;
      ++listed;
      out[taken++] = candidate;
    }
    // Written back after every run, including one cut short by `capacity`, so the next call
    // resumes at the following candidate.
    day_cursor_ = day;
    time_cursor_ = time;
    picked_cursor_ = pick;
    steps_ = steps;
    listed_ = listed;
  }
  return taken;
}

}  // namespace zarp::calendar::rrule
