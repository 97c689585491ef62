// A reminder's repeat rules as the front end exchanges them (`Rule`), read
// from the store's rules and turned back into them. Going back accepts only
// what a new store rule can express within fixed ranges; a rule that is
// unchanged apart from its end is kept as the store holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calendar::reminders {

namespace errors {
inline constexpr std::string_view kRulesUnreadable = "重复规则格式无效";
inline constexpr std::string_view kTooManyRules = "重复规则过多";
inline constexpr std::string_view kBadFrequency = "重复频率无效";
inline constexpr std::string_view kBeyondEditable = "重复规则超出可编辑范围，请在 Apple 提醒事项中编辑此自定义规则";
inline constexpr std::string_view kCountNotPositive = "重复次数必须大于零";
inline constexpr std::string_view kBadUntil = "重复结束日期无效";
}  // namespace errors

inline constexpr size_t kMaxRules = 16;
inline constexpr size_t kMaxListEntries = 366;
inline constexpr int64_t kMaxInterval = 2'147'483'647;
inline constexpr uint64_t kMaxCount = 2'147'483'647;

// A weekday (1 Sunday to 7 Saturday) and its week number (0: every week).
struct Day {
  int64_t day = 0;
  int64_t week = 0;

  bool operator==(const Day&) const = default;
};

// Ends at an RFC 3339 instant, or after a number of occurrences.
struct End {
  enum class Kind { until, count };
  Kind kind = Kind::count;
  std::string until;
  uint64_t count = 0;

  bool operator==(const End&) const = default;
};

struct Rule {
  std::string frequency;  // "daily", "weekly", "monthly" or "yearly" once checked
  int64_t interval = 0;
  std::vector<Day> daysOfWeek;
  std::vector<int64_t> daysOfMonth;
  std::vector<int64_t> monthsOfYear;
  std::vector<int64_t> weeksOfYear;
  std::vector<int64_t> daysOfYear;
  std::vector<int64_t> setPositions;
  int64_t firstDayOfWeek = 0;
  std::optional<End> end;

  bool operator==(const Rule&) const = default;
};

Rule rule_to_record(const calendar_store::StoreRule& rule);

// The written form: `frequency` and `interval` always, lists only when not
// empty, `firstDayOfWeek` only when not 0, `end` only when there is one.
Json write_rule_record(const Rule& rule);

// A list of rules given as objects or as arrays in member order; anything
// else (a wrong type, a fraction, a null list, a missing or unknown key)
// fails with kRulesUnreadable.
Result<std::vector<Rule>> read_rule_records(const Json& value);

// The requested rules as store rules, checked. `current` is the reminder's
// rules as the store holds them (none for a new reminder); a requested rule
// equal to the current one at its position, ends aside, keeps the current
// one with the new end.
Result<std::vector<calendar_store::StoreRule>> rules_from_records(
    const Json& requested, const std::vector<calendar_store::StoreRule>* current);

// A week start other than the default together with lists it changes the
// meaning of: a new rule cannot carry it.
bool rule_needs_week_start(const Rule& rule);

}  // namespace zarp::calendar::reminders
