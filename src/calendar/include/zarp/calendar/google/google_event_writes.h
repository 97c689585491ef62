// The Google event operations the save, the series split and the deletes
// share: reading one event, sending a write, deleting one event, turning a
// written event into the answer, finding a series' occurrence at a start,
// and the event-cache upkeep after recurring writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/calendar/model/event.h"

namespace zarp::calendar::google {

namespace errors {
inline constexpr const char* kIncompleteSavedEvent = "Google 没有返回完整日程";
inline constexpr const char* kNoSeriesOccurrence = "无法读取周期活动的具体日程，请刷新日历后重试";
// Followed by the reason.
inline constexpr const char* kEventUnreadable = "Google 日程解析失败：";
inline constexpr const char* kCalendarNotWritable = "这个 Google 日历已不可写，请刷新日历列表";
}  // namespace errors

// What every operation of one write carries: the calendar, the access token
// and the account of the connection, and the provider's surroundings.
struct GoogleWriteContext {
  std::string calendar_id;
  std::string access_token;
  std::string account;
  const GoogleEnv& env;
};

// The event's JSON, or none when it does not exist (404, 410).
Result<std::optional<Json>> google_fetch_event(const GoogleWriteContext& context, std::string_view event_id);

// A write to the events collection (no event id) or to one event, with the
// write query (conference data, send updates); through the audited write.
Result<Json> google_event_write_request(const GoogleWriteContext& context, std::string_view method,
                                        const std::optional<std::string>& event_id, const Json& body,
                                        const std::optional<std::string>& if_match, bool send_updates);

Result<Json> google_audited_event_write(std::string_view method, std::string url, std::string access_token,
                                        const Json& body, const std::optional<std::string>& if_match,
                                        std::string account, const GoogleEnv& env);

// DELETE of the plain event address, then its cached row forgotten.
Status google_delete_event_request(const GoogleWriteContext& context, std::string_view event_id);

// The answer after a create or update: the written event, or for a series
// its first occurrence with the series' repeat rule.
Result<RemoteEvent> google_saved_event_result(const Json& event, std::string_view calendar_id,
                                              std::string_view access_token, const GoogleEnv& env);

// The occurrence of the series that starts at `start` (same text, or the
// same instant for a date-time), or none.
Result<std::optional<Json>> google_find_occurrence(const GoogleWriteContext& context, std::string_view series_id,
                                                   std::string_view start);

// Drops the cached rows of the series' master and occurrences and raises
// the calendar's revision; failures are swallowed.
void forget_cached_series(std::string_view calendar_id, std::string_view series_id, std::string_view account);
Status forget_cached_google_event(std::string_view calendar_id, std::string_view event_id, std::string_view account);

// The event as the save executor and the single-event read see it: none when
// it does not exist or is cancelled.
Result<std::optional<RemoteEvent>> google_read_event(std::string_view access_token, std::string_view calendar_id,
                                                     std::string_view event_id, const GoogleEnv& env);

// The calendar is among the account's writable calendars.
Status google_require_writable(std::string_view access_token, std::string_view calendar_id, const GoogleEnv& env);
// The event's current JSON; kEventDeleted when it does not exist.
Result<Json> google_require_event(std::string_view access_token, std::string_view calendar_id,
                                  std::string_view event_id, const GoogleEnv& env);

}  // namespace zarp::calendar::google
