/*
 * Turns repeat rules between JSON records, the plain Rule and the store's StoreRule. On the way
 * in, read_rule_records checks that the JSON has a readable shape, and rules_from_records then
 * checks frequency, ranges and end before it builds store rules. On the way out, rule_to_record
 * and write_rule_record produce the object form that read_rule takes. The way in uses these
 * writers too, to see whether a requested rule matches the current one at the same position. One
 * bad rule fails the whole call.
 */
#include "zarp/calendar/reminders/reminder_recurrence.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "zarp/base/json_read.h"
#include "zarp/calendar/reminders/instant_text.h"

namespace zarp::calendar::reminders {
namespace {

using calendar_store::RuleDay;
using calendar_store::RuleEnd;
using calendar_store::StoreRule;

// The position is the store's frequency number: new_store_rule writes the index and rule_to_record
// reads it back, so the order must not change.
constexpr std::array<std::string_view, 4> kFrequencies = {"daily", "weekly", "monthly", "yearly"};

// The members of a rule in the order of its array form.
constexpr std::array<std::string_view, 10> kRuleKeys = {"frequency",      "interval",    "daysOfWeek", "daysOfMonth",
                                                        "monthsOfYear",   "weeksOfYear", "daysOfYear", "setPositions",
                                                        "firstDayOfWeek", "end"};

// --- reading the requested records -------------------------------------------

std::optional<int64_t> read_i64(const Json& v) {
  Result<int64_t> n = to_i64(v);
  return n.ok() ? std::optional<int64_t>(*n) : std::nullopt;
}

// One item that is not a 64-bit integer rejects the whole list, while an empty array is a valid
// empty list.
std::optional<std::vector<int64_t>> read_numbers(const Json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<int64_t> out;
  for (const Json& item : v) {
    std::optional<int64_t> n = read_i64(item);
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

// Takes a pair or an object with both keys: [2, -1] and {"day": 2, "week": -1} give the same Day.
// Ranges are left to within_editable_range.
std::optional<Day> read_day(const Json& v) {
  const Json* day = nullptr;
  const Json* week = nullptr;
  if (v.is_array()) {
    if (v.size() != 2) return std::nullopt;
    day = &v[0];
    week = &v[1];
  } else if (v.is_object()) {
    for (const auto& [key, member] : v.items()) {
      if (key == "day") day = &member;
      else if (key == "week") week = &member;
      else return std::nullopt;
    }
  }
  if (!day || !week) return std::nullopt;
  std::optional<int64_t> d = read_i64(*day), w = read_i64(*week);
  if (!d || !w) return std::nullopt;
  return Day{*d, *w};
}

std::optional<std::vector<Day>> read_days(const Json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<Day> out;
  for (const Json& item : v) {
    std::optional<Day> day = read_day(item);
    if (!day) return std::nullopt;
    out.push_back(*day);
  }
  return out;
}

// null: no end. Otherwise an object with exactly `until` (text) or `count`.
std::optional<std::optional<End>> read_end(const Json& v) {
  // The outer optional says whether the value was readable, the inner one whether there is an end.
  // Mixing them up would turn a malformed end into a rule that repeats forever.
  if (v.is_null()) return std::optional<End>{};
  if (!v.is_object() || v.size() != 1) return std::nullopt;
  const std::string& key = v.begin().key();
  const Json& member = v.begin().value();
  if (key == "until" && member.is_string())
    return std::optional<End>{End{End::Kind::until, member.get<std::string>(), 0}};
  if (key == "count") {
    Result<uint64_t> count = to_u64(member);
    if (count.ok()) return std::optional<End>{End{End::Kind::count, {}, *count}};
  }
  return std::nullopt;
}

// Reads one member by its name into the rule; false when the value does not fit.
bool read_member(Rule& rule, std::string_view key, const Json& v) {
  // Stores the list in the given field and reports success; a value that does not fit leaves the
  // field as it was.
  auto numbers = [&](std::vector<int64_t>& into) {
    std::optional<std::vector<int64_t>> list = read_numbers(v);
    if (list) into = std::move(*list);
    return list.has_value();
  };
  if (key == "frequency") {
    if (!v.is_string()) return false;
    rule.frequency = v.get<std::string>();
    return true;
  }
  if (key == "interval" || key == "firstDayOfWeek") {
    std::optional<int64_t> n = read_i64(v);
    if (n) (key == "interval" ? rule.interval : rule.firstDayOfWeek) = *n;
    return n.has_value();
  }
  if (key == "daysOfWeek") {
    std::optional<std::vector<Day>> days = read_days(v);
    if (days) rule.daysOfWeek = std::move(*days);
    return days.has_value();
  }
  if (key == "daysOfMonth") return numbers(rule.daysOfMonth);
  if (key == "monthsOfYear") return numbers(rule.monthsOfYear);
  if (key == "weeksOfYear") return numbers(rule.weeksOfYear);
  if (key == "daysOfYear") return numbers(rule.daysOfYear);
  if (key == "setPositions") return numbers(rule.setPositions);
  if (key == "end") {
    std::optional<std::optional<End>> end = read_end(v);
    if (end) rule.end = *end;
    return end.has_value();
  }
  return false;  // a key the record does not have
}

std::optional<Rule> read_rule(const Json& v) {
  Rule rule;
  bool has_frequency = false, has_interval = false;
  if (v.is_array()) {
    // The array form needs its first two members, frequency and interval, and may stop after any
    // later one. ["weekly", 2, [[2, 0]]] sets `daysOfWeek` and leaves the rest at their defaults.
    // A list skipped in the middle must be [], since null is not an array.
    if (v.size() < 2 || v.size() > kRuleKeys.size()) return std::nullopt;
    for (size_t i = 0; i < v.size(); ++i) {
      if (!read_member(rule, kRuleKeys[i], v[i])) return std::nullopt;
    }
    return rule;
  }
  if (!v.is_object()) return std::nullopt;
  for (const auto& [key, member] : v.items()) {
    if (!read_member(rule, key, member)) return std::nullopt;
    has_frequency |= key == "frequency";
    has_interval |= key == "interval";
  }
  // Objects can leave out members freely, so the two required ones are checked by name here.
  if (!has_frequency || !has_interval) return std::nullopt;
  return rule;
}

// --- checking ------------------------------------------------------------------

bool all_in(const std::vector<int64_t>& list, int64_t low, int64_t high, bool zero_allowed) {
  // An empty list passes, so a rule without the list is not refused.
  return std::all_of(list.begin(), list.end(),
                     [&](int64_t n) { return n >= low && n <= high && (zero_allowed || n != 0); });
}

// Steps that fail with the editable-range text: interval, week start, list
// sizes and values, and which lists each frequency may have.
bool within_editable_range(const Rule& r, bool reusable) {
  if (r.interval < 1 || r.interval > kMaxInterval) return false;
  // new_store_rule does not carry the week start over, so a rule whose meaning depends on it is
  // accepted only when an existing store rule can be copied. Without those three lists the week
  // start has no bearing, and it is dropped.
  if (!reusable && r.firstDayOfWeek != 0 &&
      (!r.daysOfWeek.empty() || !r.weeksOfYear.empty() || !r.setPositions.empty()))
    return false;
  for (size_t size : {r.daysOfWeek.size(), r.daysOfMonth.size(), r.monthsOfYear.size(), r.weeksOfYear.size(),
                      r.daysOfYear.size(), r.setPositions.size()}) {
    if (size > kMaxListEntries) return false;
  }
  // The week number is the nth such weekday, negative from the end, and 0 for every one. Weekly
  // rules allow just 0 and monthly ones -5 to 5. The 53 also reaches daily rules, but those may
  // not have weekdays at all, as checked below.
  int64_t week_limit = r.frequency == "weekly" ? 0 : r.frequency == "monthly" ? 5 : 53;
  for (const Day& d : r.daysOfWeek) {
    if (d.day < 1 || d.day > 7 || d.week < -week_limit || d.week > week_limit) return false;
  }
  // Negative values count from the end, so zero is refused in these lists. For months the lower
  // bound of 1 already excludes it.
  if (!all_in(r.daysOfMonth, -31, 31, false) || !all_in(r.monthsOfYear, 1, 12, true) ||
      !all_in(r.weeksOfYear, -53, 53, false) || !all_in(r.daysOfYear, -366, 366, false) ||
      !all_in(r.setPositions, -366, 366, false))
    return false;

  bool days_of_week = !r.daysOfWeek.empty(), days_of_month = !r.daysOfMonth.empty(), months = !r.monthsOfYear.empty(),
       weeks = !r.weeksOfYear.empty(), days_of_year = !r.daysOfYear.empty();
  // The last branch stands for yearly, which relies on rules_from_records having refused unknown
  // frequencies beforehand.
  bool allowed = r.frequency == "daily"     ? !(days_of_week || days_of_month || months || weeks || days_of_year)
                 : r.frequency == "weekly"  ? !(days_of_month || months || weeks || days_of_year)
                 : r.frequency == "monthly" ? !(months || weeks || days_of_year)
                                            : !days_of_month;
  if (!allowed) return false;
  // Set positions pick from what the other lists select, so they need at least one of them. A
  // daily rule can have none, and so no set positions either.
  if (!r.setPositions.empty() && !(days_of_week || days_of_month || months || weeks || days_of_year)) return false;
  return true;
}

Result<std::optional<RuleEnd>> store_end(const std::optional<End>& end) {
  if (!end) return std::optional<RuleEnd>{};
  if (end->kind == End::Kind::count) {
    // A count of 0 must not get through: rule_to_record reads it as no end.
    if (end->count < 1 || end->count > kMaxCount) return fail(std::string(errors::kCountNotPositive));
    return std::optional<RuleEnd>{RuleEnd{std::nullopt, end->count}};
  }
  std::optional<tz::Instant> until = read_instant_text(end->until);
  if (!until) return fail(std::string(errors::kBadUntil));
  // The time is cut to milliseconds, and the 0 marks that no count applies.
  return std::optional<RuleEnd>{RuleEnd{cut_to_milliseconds(*until), 0}};
}

StoreRule new_store_rule(const Rule& r, std::optional<RuleEnd> end) {
  StoreRule rule;
  // The frequency must be one of the table's, or the index would be one past its end;
  // rules_from_records checks this first.
  rule.frequency = std::find(kFrequencies.begin(), kFrequencies.end(), r.frequency) - kFrequencies.begin();
  rule.interval = r.interval;
  for (const Day& d : r.daysOfWeek) rule.days_of_week.push_back(RuleDay{d.day, d.week});
  rule.days_of_month = r.daysOfMonth;
  rule.months_of_year = r.monthsOfYear;
  rule.weeks_of_year = r.weeksOfYear;
  rule.days_of_year = r.daysOfYear;
  rule.set_positions = r.setPositions;
  rule.end = end;
  return rule;
}

// Leaves the end out, so that a rule whose end alone was changed still matches its store rule.
Json without_end(const Rule& rule) {
  Rule copy = rule;
  copy.end.reset();
  return write_rule_record(copy);
}

}  // namespace

Rule rule_to_record(const StoreRule& rule) {
  Rule r;
  // Numbers 0 to 2 come from the table; 3 and anything out of range read as "yearly".
  r.frequency = rule.frequency >= 0 && rule.frequency < 3 ? std::string(kFrequencies[rule.frequency]) : "yearly";
  r.interval = rule.interval;
  r.firstDayOfWeek = rule.first_day_of_week;
  for (const RuleDay& d : rule.days_of_week) r.daysOfWeek.push_back(Day{d.day, d.week});
  r.daysOfMonth = rule.days_of_month;
  r.monthsOfYear = rule.months_of_year;
  r.weeksOfYear = rule.weeks_of_year;
  r.daysOfYear = rule.days_of_year;
  r.setPositions = rule.set_positions;
  // An end time takes precedence over a count. If it falls outside the years a text can show, the
  // record has no end.
  if (rule.end && rule.end->until) {
    // Rounds where store_end cuts, so a stored time just short of a millisecond reads as that
    // millisecond: 999.9996 ms becomes 1000 ms.
    tz::Instant until = round_to_milliseconds(*rule.end->until);
    if (in_text_range(until)) r.end = End{End::Kind::until, tz::utc_to_rfc3339(until), 0};
  } else if (rule.end && rule.end->count != 0) {
    r.end = End{End::Kind::count, {}, rule.end->count};
  }
  return r;
}

Json write_rule_record(const Rule& rule) {
  Json out = Json::object();
  out["frequency"] = rule.frequency;
  out["interval"] = rule.interval;
  // Empty lists and a zero week start are left out, so a requested rule that spells out an empty
  // list compares equal to one that omits it.
  if (!rule.daysOfWeek.empty()) {
    Json days = Json::array();
    for (const Day& d : rule.daysOfWeek) days.push_back(Json{{"day", d.day}, {"week", d.week}});
    out["daysOfWeek"] = std::move(days);
  }
  auto list = [&](std::string_view key, const std::vector<int64_t>& values) {
    if (!values.empty()) out[std::string(key)] = values;
  };
  list("daysOfMonth", rule.daysOfMonth);
  list("monthsOfYear", rule.monthsOfYear);
  list("weeksOfYear", rule.weeksOfYear);
  list("daysOfYear", rule.daysOfYear);
  list("setPositions", rule.setPositions);
  if (rule.firstDayOfWeek != 0) out["firstDayOfWeek"] = rule.firstDayOfWeek;
  if (rule.end) {
    out["end"] =
        rule.end->kind == End::Kind::until ? Json{{"until", rule.end->until}} : Json{{"count", rule.end->count}};
  }
  return out;
}

Result<std::vector<Rule>> read_rule_records(const Json& value) {
  if (!value.is_array()) return fail(std::string(errors::kRulesUnreadable));
  std::vector<Rule> rules;
  for (const Json& item : value) {
    std::optional<Rule> rule = read_rule(item);
    if (!rule) return fail(std::string(errors::kRulesUnreadable));
    rules.push_back(std::move(*rule));
  }
  return rules;
}

Result<std::vector<StoreRule>> rules_from_records(const Json& requested, const std::vector<StoreRule>* current) {
  std::vector<Rule> rules = ZARP_TRY(read_rule_records(requested));
  if (rules.size() > kMaxRules) return fail(std::string(errors::kTooManyRules));
  std::vector<StoreRule> built;
  for (size_t i = 0; i < rules.size(); ++i) {
    const Rule& rule = rules[i];
    const StoreRule* reusable = nullptr;
    // Rules are matched by position, so swapping two different rules makes both new. Both sides go
    // through the same writer, which lets an array-form request match too.
    if (current && i < current->size() && json_equal(without_end(rule_to_record((*current)[i])), without_end(rule))) {
      reusable = &(*current)[i];
    }
    // This must come before the range check, which would treat an unknown frequency as yearly.
    if (std::find(kFrequencies.begin(), kFrequencies.end(), rule.frequency) == kFrequencies.end()) {
      return fail(std::string(errors::kBadFrequency));
    }
    if (!within_editable_range(rule, reusable != nullptr)) return fail(std::string(errors::kBeyondEditable));
    std::optional<RuleEnd> end = ZARP_TRY(store_end(rule.end));
    if (reusable) {
      // Copying keeps what new_store_rule would lose, such as the week start, and replaces the end
      // alone.
      StoreRule copy = *reusable;
      copy.end = end;
      built.push_back(std::move(copy));
    } else {
      built.push_back(new_store_rule(rule, end));
    }
  }
  return built;
}

// The same condition under which within_editable_range refuses a new rule. check_occurrence_counts
// asks it before a repair and gives up instead of rewriting such a rule.
bool rule_needs_week_start(const Rule& rule) {
  return rule.firstDayOfWeek != 0 &&
         (!rule.daysOfWeek.empty() || !rule.weeksOfYear.empty() || !rule.setPositions.empty());
}

}  // namespace zarp::calendar::reminders
