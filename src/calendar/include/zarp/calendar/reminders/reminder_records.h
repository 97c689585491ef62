// One reminder as the front end sees it (`ReminderRecord`, a flat JSON
// object), the due and alarm texts it uses, and the marker link that ties a
// reminder to the application task that created it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calendar::reminders {

namespace errors {
inline constexpr std::string_view kBadDueDate = "截止日期无效";
inline constexpr std::string_view kBadDueTime = "截止时间无效";
inline constexpr std::string_view kBadRemindAt = "提醒时间无效";
}  // namespace errors

inline constexpr std::string_view kMarkerPrefix = "zarp-task:";

// "zarp-task:" followed by the client id.
std::string marker_for(std::string_view client_id);

// The record: id, externalId, listId, title, notes, due, priority,
// completed, remindAt, clientId, recurrenceRules (every key present).
Json reminder_to_record(const calendar_store::StoreReminder& reminder);

// The due text of date parts: "YYYY-MM-DD", an RFC 3339 date-time at the
// parts' offset, or the floating "YYYY-MM-DDTHH:MM".
std::string due_text(const calendar_store::DateParts& due);

// A due value (a text, or anything else for none) as date parts.
Result<std::optional<calendar_store::DateParts>> parse_due_components(const Json* due);

// An alarm value (a text, or anything else for none) as the instant of an
// alarm, cut to whole seconds.
Result<std::optional<tz::Instant>> alarm_from_remind_at(const Json* remind_at);

}  // namespace zarp::calendar::reminders
