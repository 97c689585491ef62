/*
 * Keeps repeat rules of calendar series in one process-wide map, guarded by a mutex, for up to
 * kSeriesRuleMaxAge. Callers pass in the current time. When the lock gives no guard, a lookup
 * counts as a miss and changes are skipped.
 */
#include "zarp/calendar/repeat/series_rule_cache.h"

#include <map>

#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/credentials/poison_mutex.h"

namespace zarp::calendar {
namespace {

struct Entry {
  SeriesRepeat value;
  std::chrono::steady_clock::time_point stored;
};

struct Cache {
  credentials::PoisonMutex mutex;
  std::map<SeriesRuleKey, Entry> entries;
};

Cache& cache() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static Cache* c = new Cache();
  return *c;
}

bool fresh(const Entry& e, std::chrono::steady_clock::time_point now) {
  // An entry stored later than `now` counts as fresh; one exactly at the maximum age does not.
  return now < e.stored || now - e.stored < kSeriesRuleMaxAge;
}

}  // namespace

std::optional<SeriesRepeat> series_rule_cache_lookup(const SeriesRuleKey& key,
                                                     std::chrono::steady_clock::time_point now) {
  auto guard = cache().mutex.lock();
  if (!guard) return std::nullopt;
  auto it = cache().entries.find(key);
  if (it == cache().entries.end() || !fresh(it->second, now)) return std::nullopt;
  return it->second.value;
}

void series_rule_cache_store(const SeriesRuleKey& key, const SeriesRepeat& value,
                             std::chrono::steady_clock::time_point now) {
  auto guard = cache().mutex.lock();
  if (!guard) return;
  // Lookups leave expired entries in place, so they are swept out here.
  std::erase_if(cache().entries, [now](const auto& item) { return !fresh(item.second, now); });
  cache().entries[key] = Entry{value, now};
}

void forget_calendar_memo(std::string_view provider, std::string_view account,
                          const std::optional<std::string>& calendar_id) {
  const std::string key = cache_account_key(account);
  auto guard = cache().mutex.lock();
  if (!guard) return;
  std::erase_if(cache().entries, [&](const auto& item) {
    const SeriesRuleKey& k = item.first;
    // Without a calendar id, all calendars of the account match.
    return k.provider == provider && k.account_key == key && (!calendar_id || k.calendar_id == *calendar_id);
  });
}

void series_rule_cache_clear() {
  auto guard = cache().mutex.lock();
  if (guard) cache().entries.clear();
}

}  // namespace zarp::calendar
