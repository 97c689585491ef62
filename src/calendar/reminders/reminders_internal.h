// What the reminders operations share between their files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calendar::reminders {

// The payload's member, or nullptr (also when the payload is no object).
const Json* payload_member(const Json& payload, std::string_view key);

// Every reminder of the lists, or the failure text of a fetch that gave none.
Result<std::vector<calendar_store::StoreReminder>> fetch_reminders(const calendar_store::CalendarStore& store,
                                                                   const std::vector<std::string>& list_ids);

// "save": creates or changes one reminder and answers its record.
Result<Json> save_reminder(const calendar_store::CalendarStore& store, const Json& payload,
                           const std::vector<calendar_store::StoreCalendar>& selected,
                           const std::optional<calendar_store::StoreReminder>& target);

// After a save that sets a repeating reminder with counted rules to not
// completed: checks that the store holds the requested counts and repairs
// them once. Answers the reminder's record as read back.
Result<Json> check_occurrence_counts(const calendar_store::CalendarStore& store, const Json& requested_rules,
                                     const std::string& reminder_id, const std::string& list_id);

}  // namespace zarp::calendar::reminders
