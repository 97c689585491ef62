/*
 * Keeps the latest fingerprint of each calendar window in a bounded map shared by the process.
 * When the lock yields no guard, lookups find nothing and stores do nothing, so callers see a
 * miss, not an error.
 */
#include "zarp/calendar/cache/window_fingerprints.h"

#include "zarp/base/json.h"

namespace zarp::calendar {

std::optional<WindowFingerprint> WindowFingerprints::find(const std::string& window_key) {
  auto guard = mutex_.lock();
  if (!guard) return std::nullopt;
  auto it = entries_.find(window_key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void WindowFingerprints::store(const std::string& window_key, const WindowFingerprint& fingerprint) {
  auto guard = mutex_.lock();
  if (!guard) return;
  // A new key arriving at a full map empties it first; replacing the fingerprint of a known key
  // does not.
  if (entries_.size() >= kMaxWindowFingerprints && !entries_.contains(window_key)) entries_.clear();
  entries_[window_key] = fingerprint;
}

size_t WindowFingerprints::size() {
  auto guard = mutex_.lock();
  return guard ? entries_.size() : 0;
}

WindowFingerprints& window_fingerprints() {
  static WindowFingerprints* map = new WindowFingerprints();  // never destroyed: used until exit
  return *map;
}

// A JSON array quotes each part, so "a","bc" and "ab","c" give different keys where plain joining
// would give "abc" for both.
std::string window_key_text(std::string_view provider, std::string_view account_key, std::string_view calendar_id,
                            std::string_view window_start, std::string_view window_end) {
  return dump_json(Json::array({std::string(provider), std::string(account_key), std::string(calendar_id),
                                std::string(window_start), std::string(window_end)}));
}

}  // namespace zarp::calendar
