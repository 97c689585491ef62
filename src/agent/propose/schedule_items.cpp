/*
 * Checks single schedule elements by their own content, without looking at the snapshot. A new
 * block must be complete, while an update may carry any subset of fields, and absent ones stay
 * unset. Recurring deletes are also compared with the updates and deletes accepted so far, so
 * those lists must be final first. A key holding null counts as present and is refused by the
 * check of its field.
 */
#include "zarp/agent/propose/schedule_items.h"

#include <algorithm>
#include <array>

#include "json_values.h"
#include "zarp/agent/propose/errors.h"
#include "zarp/base/utf8.h"
#include "zarp/calendar/tz/zones.h"

namespace zarp::agent::propose {
namespace {

// Upper bound for both a rule's interval and its repeat count.
constexpr int64_t kRuleMax = 999;

constexpr std::array<std::string_view, 4> kCategories{"focus", "meeting", "life", "admin"};

bool is_category(const Json* value) {
  return value != nullptr && value->is_string() &&
         std::find(kCategories.begin(), kCategories.end(), value->get_ref<const std::string&>()) != kCategories.end();
}

bool is_date_value(const Json* value) {
  return value != nullptr && value->is_string() && is_valid_date(text_of(value));
}

// A trimmed title of 1 to 80 characters, or nothing.
std::optional<std::string> title_of(const Json* value) {
  std::string title = trimmed_text_of(value);
  if (title.empty() || longer_than(title, kTitleMax)) return std::nullopt;
  return title;
}

// The end is mandatory in a rule object: endless repetition must be written as {"type": "never"}.
// Members that do not belong to the chosen type are ignored.
bool check_rule_end(const Json* end, std::string_view block_date) {
  if (end == nullptr || !end->is_object()) return false;
  const Json* type = member(*end, "type");
  if (type == nullptr || !type->is_string()) return false;
  const std::string& kind = type->get_ref<const std::string&>();
  if (kind == "never") return true;
  if (kind == "count") return integer_in(member(*end, "count"), 1, kRuleMax);
  // The block's own day is allowed as the end, so a block on 2025-03-10 may repeat until
  // 2025-03-10.
  if (kind == "date") {
    const Json* date = member(*end, "date");
    // Valid days compare like their texts.
    return is_date_value(date) && text_of(date) >= block_date;
  }
  return false;
}

}  // namespace

bool is_valid_date(std::string_view text) { return calendar::tz::parse_date(text).has_value(); }

Result<ProposedBlock> check_block(const Json& element) {
  ProposedBlock block;
  auto title = title_of(member(element, "title"));
  if (!title) return fail(errors::kTitleLength);
  block.title = std::move(*title);
  const Json* date = member(element, "date");
  if (!is_date_value(date)) return fail(errors::kDateForm);
  block.date = text_of(date);
  const auto start = minute_value(member(element, "startMin"));
  if (!start) return fail(errors::kMissingStartMin);
  const auto end = minute_value(member(element, "endMin"));
  if (!end) return fail(errors::kMissingEndMin);
  // The two tests together also keep the start at 1439 or below. 1380 to 1440 passes and ends at
  // midnight; 1380 to 60 fails, so a new block cannot run past midnight.
  if (*start >= *end || *end > kDayEnd) return fail(errors::kWithinDay);
  block.start_min = *start;
  block.end_min = *end;
  if (const Json* category = member(element, "category")) {
    if (!is_category(category)) return fail(errors::kCategory);
    block.category = text_of(category);
  } else {
    block.category = "focus";
  }
  // Checked after the date, because weekly rules and end dates are compared with it. The JSON is
  // stored as the agent wrote it.
  if (const Json* repeat = member(element, "repeat")) {
    if (!check_repeat_rule(*repeat, block.date)) return fail(errors::kRepeatRule);
    block.repeat = *repeat;
  }
  return block;
}

// Accepts two forms: a bare word, which needs no further members, or an object with frequency,
// interval and end. "none" exists only as a word.
bool check_repeat_rule(const Json& repeat, std::string_view block_date) {
  if (repeat.is_string()) {
    const std::string& word = repeat.get_ref<const std::string&>();
    return word == "none" || word == "day" || word == "week" || word == "month" || word == "year";
  }
  if (!repeat.is_object()) return false;
  const Json* frequency = member(repeat, "frequency");
  const std::string kind = text_of(frequency);
  if (!(kind == "day" || kind == "week" || kind == "month" || kind == "year")) return false;
  if (!integer_in(member(repeat, "interval"), 1, kRuleMax)) return false;
  const Json* weekdays = member(repeat, "weekdays");
  // Weekdays are validated for every frequency when present, but only a weekly rule requires them.
  if (weekdays != nullptr) {
    if (!weekdays->is_array()) return false;
    for (const Json& day : *weekdays)
      if (!integer_in(&day, 0, 6)) return false;
  }
  if (kind == "week") {
    // A weekly rule must include the day it starts on.
    const auto day = calendar::tz::parse_date(block_date);
    if (!day || weekdays == nullptr) return false;
    const int64_t start_weekday = calendar::tz::weekday_number(*day);
    // The loop above has already proved each element to be an integer, so the conversion cannot
    // meet another type. An empty list contains no start day and is refused.
    const bool included = std::any_of(weekdays->begin(), weekdays->end(),
                                      [&](const Json& d) { return d.get<int64_t>() == start_weekday; });
    if (!included) return false;
  }
  return check_rule_end(member(repeat, "end"), block_date);
}

Result<ProposedBlockUpdate> check_block_update(const Json& element) {
  ProposedBlockUpdate update;
  update.id = trimmed_text_of(member(element, "id"));
  if (update.id.empty()) return fail(errors::kMissingUpdateId);
  if (longer_than(update.id, kIdMax)) return fail(errors::kUpdateIdTooLong);
  if (const Json* title = member(element, "title")) {
    // title_of returns nothing for a bad title, which would look like "unchanged"; the test right
    // after it tells the two apart.
    update.title = title_of(title);
    if (!update.title) return fail(errors::kTitleLength);
  }
  if (const Json* date = member(element, "date")) {
    if (!is_date_value(date)) return fail(errors::kDateForm);
    update.date = text_of(date);
  }
  if (const Json* end_date = member(element, "endDate")) {
    if (!is_date_value(end_date)) return fail(errors::kEndDateForm);
    update.end_date = text_of(end_date);
  }
  if (const Json* start = member(element, "startMin")) {
    const auto minute = minute_value(start);
    if (!minute) return fail(errors::kBadStartMin);
    update.start_min = *minute;
  }
  if (const Json* end = member(element, "endMin")) {
    const auto minute = minute_value(end);
    if (!minute) return fail(errors::kBadEndMin);
    update.end_min = *minute;
  }
  // With an end date, the end may be earlier on the clock than the start: 1380 to 60 passes here,
  // and the order is settled later against the snapshot's item in check_update_times.
  const bool spans_days = update.end_date.has_value();
  if (update.start_min && update.end_min) {
    if (*update.start_min >= kDayEnd || *update.end_min > kDayEnd ||
        (!spans_days && *update.start_min >= *update.end_min))
      return fail(errors::kWithinDay);
  } else if (update.end_min) {
    // An end of 0 without an end date is refused, as no start on the same day can come before it.
    // With an end date it means midnight at the start of that day.
    if (*update.end_min > kDayEnd || (*update.end_min == 0 && !spans_days)) return fail(errors::kWithinDay);
  } else if (update.start_min) {
    if (*update.start_min >= kDayEnd) return fail(errors::kWithinDay);
  }
  if (const Json* category = member(element, "category")) {
    if (!is_category(category)) return fail(errors::kCategory);
    update.category = text_of(category);
  }
  // An id alone, or one with only unknown keys, is not a change.
  if (!update.title && !update.date && !update.end_date && !update.start_min && !update.end_min && !update.category)
    return fail(errors::kNothingChanged);
  return update;
}

Result<ProposedRecurringDelete> check_recurring_delete(const Json& element,
                                                       const std::vector<ProposedBlockUpdate>& updates,
                                                       const std::vector<std::string>& deletes) {
  ProposedRecurringDelete item;
  if (element.is_object()) {
    const Json* id = member(element, "id");
    const Json* scope = member(element, "scope");
    // Exactly two members are allowed, so an extra key fails even when id and scope are fine. The
    // array form reads as id, then scope.
    if (element.size() != 2 || id == nullptr || scope == nullptr || !id->is_string() || !scope->is_string())
      return fail(errors::kRecurringDeleteShape);
    item = {id->get<std::string>(), scope->get<std::string>()};
  } else if (element.is_array() && element.size() == 2 && element[0].is_string() && element[1].is_string()) {
    item = {element[0].get<std::string>(), element[1].get<std::string>()};
  } else {
    return fail(errors::kRecurringDeleteShape);
  }
  // Trimming serves only the blank test: the id is kept as written, and is later looked up in the
  // snapshot in that form.
  if (trim_unicode_space(item.id).empty() || longer_than(item.id, kIdMax) ||
      !(item.scope == "this" || item.scope == "following" || item.scope == "all"))
    return fail(errors::kRecurringDeleteValues);
  // Two recurring deletes of the same id are not compared here; check_recurring refuses them
  // through their shared series.
  const bool also_updated =
      std::any_of(updates.begin(), updates.end(), [&](const ProposedBlockUpdate& u) { return u.id == item.id; });
  if (also_updated || std::find(deletes.begin(), deletes.end(), item.id) != deletes.end())
    return fail(errors::kUpdateAndDelete);
  return item;
}

}  // namespace zarp::agent::propose
