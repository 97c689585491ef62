// What the status commands report about each provider's stored sign-in.
// Reading a status never fails because nothing is connected: that is the
// not-connected answer. No authorisation lock is taken, except Google's
// through its loader.
#pragma once

#include <optional>
#include <string>

#include "zarp/base/result.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/calendar/outlook/outlook_env.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kDidaCredentialLocked = "滴答清单订阅凭据已锁定或不可用";
}  // namespace errors

// Google and Outlook; the command replies with the keys "connected",
// "email", "hasClient", "canWrite".
struct CalendarConnectionStatus {
  std::optional<std::string> email;
  bool connected = false;
  bool hasClient = false;
  bool canWrite = false;
  bool operator==(const CalendarConnectionStatus&) const = default;
};

// Not connected: hasClient true, the rest false. Connected: a refresh token
// is stored; email the stored account; canWrite with Calendars.ReadWrite.
Result<CalendarConnectionStatus> outlook_status_task(const outlook::OutlookEnv& env);

// Not connected: all false. Connected: a refresh token is stored; email when
// not empty; hasClient when a client id is stored; canWrite with a write scope.
Result<CalendarConnectionStatus> google_status_task(const google::GoogleEnv& env);

// The account ("user @ server", or the subscription's account), nothing when
// not connected.
Result<std::optional<std::string>> caldav_status_task();
Result<std::optional<std::string>> dida_status_task();

}  // namespace zarp::calendar
