/*
 * Keeps a caller-owned table of cancelled ids without a timer: both operations first sweep out
 * expired entries, so age is judged only when a table is used.
 */
#include "zarp/services/cancelled_requests.h"

#include <algorithm>

namespace zarp::services {

namespace {

void drop_expired(CancelledRequests& table, CancelledRequests::Clock::time_point now) {
  // An entry stamped at 31 s goes at 151 s, since an age of exactly 120 s already counts.
  std::erase_if(table.recorded,
                [&](const auto& entry) { return entry.second <= now && now - entry.second >= kCancelledLifetime; });
}

}  // namespace

bool take_cancelled_request(CancelledRequests& table, const std::string& request_id,
                            CancelledRequests::Clock::time_point now) {
  drop_expired(table, now);
  return table.recorded.erase(request_id) > 0;
}

void remember_cancelled_request(CancelledRequests& table, const std::string& request_id,
                                CancelledRequests::Clock::time_point now) {
  drop_expired(table, now);
  if (auto it = table.recorded.find(request_id); it != table.recorded.end()) {
    it->second = now;
    return;
  }
  // The empty check matters at capacity 0, where min_element would return end(), which must not be
  // erased; such a table still holds one entry.
  if (!table.recorded.empty() && table.recorded.size() >= table.capacity) {
    auto earliest = std::min_element(table.recorded.begin(), table.recorded.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
    table.recorded.erase(earliest);
  }
  table.recorded.emplace(request_id, now);
}

}  // namespace zarp::services
