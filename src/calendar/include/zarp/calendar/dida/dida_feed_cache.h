// The one-slot cache of the last Dida365 feed download: its validators, the
// body (shared, read-only) and the events of the last window parsed from it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarp/calendar/dida/dida_feed.h"
#include "zarp/calendar/dida/dida_subscription.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

struct DidaFeedCacheEntry {
  std::string account;
  std::string url;
  std::optional<std::string> etag;
  std::optional<std::string> lastModified;
  std::shared_ptr<const std::string> body;
  std::optional<std::pair<DidaWindow, std::vector<RemoteEvent>>> parsed;
};

// The window's events of the subscription's feed: a 304 answer reuses the
// cached body (and its parsed events when the window is the same).
Result<std::vector<RemoteEvent>> fetch_dida_feed_events(const DidaSubscription& subscription, const DidaWindow& window);

// Empties the slot (the disconnect does); skipped when its lock is poisoned.
void clear_dida_feed_cache();

// A copy of the slot, for tests and diagnostics.
std::optional<DidaFeedCacheEntry> dida_feed_cache_peek();

}  // namespace zarp::calendar
