/*
 * Fetches a Dida feed's events for a window, keeping the last feed in a single slot to spare
 * downloads and parsing. The slot's etag and last-modified value go out with the next request for
 * the same feed; a "not modified" answer is served from the kept body, and a new body replaces the
 * slot. The lock is held only around slot access, not during download or parsing, so the slot must
 * be checked again each time it is locked.
 */
#include "zarp/calendar/dida/dida_feed_cache.h"

#include "zarp/calendar/cache/local_zone.h"
#include "zarp/calendar/dida/dida_feed_fetch.h"
#include "zarp/credentials/poison_mutex.h"

namespace zarp::calendar {
namespace {

struct FeedCache {
  credentials::PoisonMutex mutex;
  std::optional<DidaFeedCacheEntry> slot;
};

FeedCache& feed_cache() {
  static FeedCache* cache = new FeedCache();  // never destroyed: used until exit
  return *cache;
}

// Both must match: the same URL under another account counts as a different feed.
bool same_feed(const DidaFeedCacheEntry& entry, const DidaSubscription& s) {
  return entry.account == s.account && entry.url == s.url;
}

Result<std::vector<RemoteEvent>> reuse_cached_body(const DidaSubscription& subscription, const DidaWindow& window) {
  FeedCache& cache = feed_cache();
  std::shared_ptr<const std::string> body;
  {
    auto guard = cache.mutex.lock();
    if (!guard) return fail(errors::kDidaCache);
    // The slot may have been cleared or given to another feed while the request ran, which leaves
    // no body for the "not modified" answer.
    if (!cache.slot || !same_feed(*cache.slot, subscription)) return fail(errors::kDidaUnexpected);
    // Only one window's events are kept per body; another window parses the body again.
    if (cache.slot->parsed && cache.slot->parsed->first == window) return cache.slot->parsed->second;
    body = cache.slot->body;
  }
  // The shared pointer keeps the text alive here even if the slot is replaced meanwhile.
  std::vector<RemoteEvent> events = ZARP_TRY(dida_feed_events(*body, window, computer_time_zone_name()));
  if (auto guard = cache.mutex.lock(); guard && cache.slot && same_feed(*cache.slot, subscription)) {
    cache.slot->parsed.emplace(window, events);
  }
  return events;
}

}  // namespace

Result<std::vector<RemoteEvent>> fetch_dida_feed_events(const DidaSubscription& subscription,
                                                        const DidaWindow& window) {
  FeedCache& cache = feed_cache();
  std::optional<std::string> etag, last_modified;
  // For another feed both values stay empty, so no validators of the old feed are sent.
  if (auto guard = cache.mutex.lock(); guard && cache.slot && same_feed(*cache.slot, subscription)) {
    etag = cache.slot->etag;
    last_modified = cache.slot->lastModified;
  }
  DidaFeedDownload download = ZARP_TRY(fetch_dida_feed(subscription.url, etag, last_modified));
  if (std::holds_alternative<DidaFeedNotModified>(download)) return reuse_cached_body(subscription, window);

  DidaFeedBody& fresh = std::get<DidaFeedBody>(download);
  // A body that fails to parse returns here, before the slot is touched, so the previous entry
  // remains.
  std::vector<RemoteEvent> events = ZARP_TRY(dida_feed_events(*fresh.body, window, computer_time_zone_name()));
  // If the lock yields no guard, only the caching is skipped; the events are still returned.
  if (auto guard = cache.mutex.lock()) {
    if (!fresh.etag && !fresh.last_modified) {
      cache.slot.reset();  // nothing to ask conditionally next time
    } else {
      cache.slot = DidaFeedCacheEntry{subscription.account, subscription.url, fresh.etag,
                                      fresh.last_modified,  fresh.body,       std::make_pair(window, events)};
    }
  }
  return events;
}

void clear_dida_feed_cache() {
  FeedCache& cache = feed_cache();
  if (auto guard = cache.mutex.lock()) cache.slot.reset();
}

// Returns a copy, so later changes to the slot do not reach the caller.
std::optional<DidaFeedCacheEntry> dida_feed_cache_peek() {
  FeedCache& cache = feed_cache();
  auto guard = cache.mutex.lock();
  if (!guard) return std::nullopt;
  return cache.slot;
}

}  // namespace zarp::calendar
