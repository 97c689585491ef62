// "status", "calendars" and "connect": the permission to read the system's
// calendars and the list of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calrelay {

inline constexpr std::string_view kLocalAccount = "本机日历";

// "#" and six upper-case hexadecimal digits.
std::string calendar_color_hex(const calendar_store::Colour& colour);

// The event calendars as records, sorted by title (byte order, stable).
Result<std::vector<calendar::RemoteCalendar>> list_event_calendars(const calendar_store::CalendarStore& store);

Json event_access_status(const calendar_store::CalendarStore& store);
Result<Json> calendars_command(const calendar_store::CalendarStore& store);
Result<Json> connect_command(const calendar_store::CalendarStore& store);

// A calendar record in the form calrelay writes it.
Json calendar_value(const calendar::RemoteCalendar& calendar);

}  // namespace zarp::calrelay
