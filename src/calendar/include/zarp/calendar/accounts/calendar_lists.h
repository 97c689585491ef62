// The calendar lists of the connected accounts, as the calendar-list
// commands answer them. Each reads its provider's authorisation generation
// before it starts and compares it at the end, so that a connect or
// disconnect in between makes the list fail instead of answering calendars
// of another sign-in. Nothing is stored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/outlook/outlook_env.h"

namespace zarp::calendar {

Result<std::vector<RemoteCalendar>> caldav_calendars_blocking(const std::optional<std::string>& expected_account);
// Every calendar read-only when the grant does not allow writing events.
Result<std::vector<RemoteCalendar>> google_calendars_blocking(const std::optional<std::string>& expected_account,
                                                              const google::GoogleEnv& env);
Result<std::vector<RemoteCalendar>> outlook_calendars_blocking(const std::optional<std::string>& expected_account,
                                                               const outlook::OutlookEnv& env);
// The iCloud calendars under the stored calendar home.
Result<std::vector<RemoteCalendar>> icloud_calendars_task(const std::optional<std::string>& expected_account);

}  // namespace zarp::calendar
