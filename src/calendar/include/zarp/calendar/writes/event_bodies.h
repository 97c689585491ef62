// The blocking bodies of the calendar commands that write, read and undo
// single remote events. Each runs start to finish on one thread of the
// blocking pool. A save or delete that carries an audit id (an AI change the
// user confirmed) is confirmed against the stored proposal first, then runs
// under the audit lock with the audit context on its thread, so that every
// provider request it sends is recorded and re-checked right before it goes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/google/google_env.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/outlook/outlook_env.h"
#include "zarp/calendar/writes/write_executor.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kIcloudReadIncomplete = "iCloud 返回的日程不完整";
}  // namespace errors

struct SaveEventRequest {
  CalendarEventInput input;
  std::optional<std::string> auditId;
  std::optional<std::string> expectedAccount;
  std::optional<std::vector<Json>> expectedBlocks;
};

struct DeleteEventRequest {
  std::string provider;
  std::string calendarId;
  std::string eventId;
  std::optional<RecurringChange> recurrence;
  std::optional<std::string> auditId;
  std::optional<std::string> expectedAccount;
  std::optional<std::vector<Json>> expectedBlocks;
};

struct GetEventRequest {
  std::string provider;
  std::string calendarId;
  std::string eventId;
  std::optional<std::string> expectedAccount;
};

// The providers' surroundings are the program's own unless a test passes its.
Result<RemoteEvent> save_event_blocking(const SaveEventRequest& request,
                                        const google::GoogleEnv& google_env = google::google_env(),
                                        const outlook::OutlookEnv& outlook_env = outlook::outlook_env());

Status delete_event_blocking(const DeleteEventRequest& request,
                             const google::GoogleEnv& google_env = google::google_env(),
                             const outlook::OutlookEnv& outlook_env = outlook::outlook_env());
Status delete_event_executor(const DeleteTarget& target, const google::GoogleEnv& google_env,
                             const outlook::OutlookEnv& outlook_env);

// The event fresh from its provider; none when it no longer exists there.
Result<std::optional<RemoteEvent>> get_event_blocking(const GetEventRequest& request,
                                                      const google::GoogleEnv& google_env = google::google_env(),
                                                      const outlook::OutlookEnv& outlook_env = outlook::outlook_env());

}  // namespace zarp::calendar
