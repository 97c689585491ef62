// Repeat rules of recurring series, remembered for 15 minutes across window
// fetches (Google and Outlook alike): a meeting that occurs fifty times in a
// window costs one series request, and a fetch within 15 minutes none.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/calendar/recurrence/rrule_lines.h"

namespace zarp::calendar {

struct SeriesRuleKey {
  std::string provider;
  std::string account_key;  // cache_account_key of the connected account
  std::string calendar_id;
  std::string series_id;
  auto operator<=>(const SeriesRuleKey&) const = default;
};

inline constexpr std::chrono::seconds kSeriesRuleMaxAge{900};

// A copy of the entry when it is younger than 900 s (or `now` is earlier
// than its store time).
std::optional<SeriesRepeat> series_rule_cache_lookup(const SeriesRuleKey& key,
                                                     std::chrono::steady_clock::time_point now);

// Removes every entry aged 900 s or more, then stores this one.
void series_rule_cache_store(const SeriesRuleKey& key, const SeriesRepeat& value,
                             std::chrono::steady_clock::time_point now);

// Removes the entries of one provider and account (`account` or already its
// cache key) and, when given, of one calendar only. A poisoned lock removes
// nothing.
void forget_calendar_memo(std::string_view provider, std::string_view account,
                          const std::optional<std::string>& calendar_id);

void series_rule_cache_clear();  // tests

}  // namespace zarp::calendar
