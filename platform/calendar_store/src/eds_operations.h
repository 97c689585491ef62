// The store's event and reminder operations over one session.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "eds_session.h"
#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calendar_store {

// The limit covers all calendars together, taken in the order of calendar_ids.
Result<std::vector<StoreEvent>> eds_events(EdsSession& session, const std::vector<std::string>& calendar_ids,
                                           calendar::tz::Instant start, calendar::tz::Instant end, size_t limit);

// Reports failure through the outcome, with no reminders, rather than through a Result.
ReminderFetch eds_reminders(EdsSession& session, const std::vector<std::string>& list_ids);
// Without an existing reminder, creates one in changes.list_id; otherwise the existing reminder's
// own list is used.
Result<StoreReminder> eds_save_reminder(EdsSession& session, const std::optional<StoreReminder>& existing,
                                        const ReminderChanges& changes);
Status eds_remove_reminder(EdsSession& session, const StoreReminder& reminder);

}  // namespace zarp::calendar_store
