// The event cache: windows of remote events per calendar and account in the
// main database (tables remote_events and remote_calendar_revisions).
//
// A provider's window fetch runs, in this order: note its fetch start
// (unix_now_ms), cache_snapshot of the requested calendars, fetch, one
// cache_replace_window per fetched calendar, cache_verify_snapshot. A replace
// is refused when the calendar's revision moved since the snapshot (the write
// layer bumps it with every local change), and rows written locally after the
// fetch start survive it. Every operation opens its own connection and blocks
// the calling thread: call them from the blocking pool only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kCacheChanged = "日历正在更新或已发生变化，请刷新后重试。";
inline constexpr const char* kCacheWindowUnwritable = "无法写入本地日程范围";
inline constexpr const char* kCacheWindowUnreadable = "无法读取本地日程范围";
inline constexpr const char* kCacheEventStart = "远端日程开始时间无效";
inline constexpr const char* kCacheEventEnd = "远端日程结束时间无效";
inline constexpr const char* kCacheEventRange = "远端日程时间范围无效";
// Followed by the engine's rendering of the value, e.g. "Integer(7)".
inline constexpr const char* kCacheEventJsonKind = "日程字段类型不对: ";
}  // namespace errors

// The revisions of some calendars of one account at one moment, in the order
// of the requested identifiers (a repeated identifier once per occurrence).
struct CacheSnapshot {
  std::string provider;
  std::string account;  // the account key
  std::vector<std::pair<std::string, int64_t>> revisions;
};

Result<CacheSnapshot> cache_snapshot(std::string_view provider, std::string_view account,
                                     const std::vector<std::string>& calendar_ids);

// Replaces the rows of `calendar_id` that overlap [window_start, window_end)
// with `events`, in one immediate transaction, unless the calendar's revision
// moved since the snapshot. An unchanged window (same events, same revision,
// as many rows as events) is left as it is.
Status cache_replace_window(const CacheSnapshot& snapshot, std::string_view calendar_id, std::string_view window_start,
                            std::string_view window_end, const std::vector<RemoteEvent>& events,
                            int64_t fetch_start_ms);

// kCacheChanged when any calendar's revision moved since the snapshot.
Status cache_verify_snapshot(const CacheSnapshot& snapshot);

// What a cached read asks of one provider: its calendars and the account the
// front end expects (absent or empty: nothing is read for that provider).
struct CachedProviderWindow {
  std::vector<std::string> calendar_ids;
  std::optional<std::string> expected_account;
};

struct CachedEventsRequest {
  std::string start;
  std::string end;
  CachedProviderWindow apple;
  CachedProviderWindow google;
  CachedProviderWindow outlook;
  CachedProviderWindow caldav;
  CachedProviderWindow dida;
};

// Events of a cached read, shared with the memo of decoded events
// (decoded_events.h) instead of copied out of it: none is ever changed, and
// each lives as long as an answer or the memo holds it.
using CachedEvents = std::vector<std::shared_ptr<const RemoteEvent>>;

// The body of the cached_events command: the cached events of the window,
// providers in the order apple, google, outlook, caldav, dida, without any
// network work; kCacheChanged when a revision moved during the read.
Result<CachedEvents> cached_events_read(const CachedEventsRequest& request);

}  // namespace zarp::calendar
