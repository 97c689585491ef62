// The Dida365 subscription provider: connect a feed link, list its one
// calendar, fetch a window of its events into the event cache.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/provider/provider_results.h"

namespace zarp::calendar {

Result<CalendarWindowResult> dida_subscription_events(std::string_view start, std::string_view end,
                                                      const std::vector<std::string>& calendar_ids,
                                                      const std::optional<std::string>& expected_account);

// Bodies of the dida_calendars and dida_connect commands. A connection's
// account is "dida-feed:" and 24 hex digits of the link's digest, so the same
// link always gives the same account.
Result<std::vector<RemoteCalendar>> dida_calendars(const std::optional<std::string>& expected_account);
Result<CalendarConnection> dida_connect(std::string_view subscription_link);

}  // namespace zarp::calendar
