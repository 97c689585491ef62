// Changes and deletes of Google series: the whole series ("all"), the series
// split for "this and following" (a stored plan that any retry of the same
// change carries on from where the last attempt stopped), and deleting from
// an occurrence on by ending the series before it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/google/google_event_writes.h"
#include "zarp/calendar/model/event.h"
#include "zarp/calendar/writes/write_texts.h"

namespace zarp::calendar::google {

namespace errors {
inline constexpr const char* kSplitIncomplete = "周期更新尚未完成，请重试以完成拆分";
}  // namespace errors

// The lower-case hex SHA-256 of the change's compact JSON: the same change
// always gives the same id; it keys the split plan and seeds the new series.
std::string google_operation_id(const CalendarEventInput& change);

// Scope "following" or "all" of a saved change.
Result<RemoteEvent> google_save_recurring_event(const GoogleWriteContext& context, const CalendarEventInput& change,
                                                const RecurringChange& recurrence);

// The change applied to the whole series (its start and end moved by the
// occurrence's move); answers with the series' occurrence at the new start,
// or the series itself.
Result<RemoteEvent> google_update_whole_series(const GoogleWriteContext& context, const CalendarEventInput& change,
                                               std::string_view series_id, const Json& series, const Json& occurrence);

// The stored plan of an operation; with `plan`, stores it first.
Result<std::optional<SplitPlan>> split_plan_store_load(std::string_view operation_id,
                                                       const std::optional<SplitPlan>& plan);
Status split_plan_store(std::string_view operation_id, const SplitPlan& plan);

// Carries a plan on: creates the new series unless it exists, cuts the old
// one unless already cut (or rolls the new one back when the cut failed and
// the old series is untouched). Gives the new series.
Result<Json> run_split_plan(const GoogleWriteContext& context, SplitPlan plan, bool send_updates,
                            std::string_view operation_id);

// Deleting with scope "all" or "following" from the chosen occurrence.
Status google_delete_recurring(const GoogleWriteContext& context, std::string_view event_id,
                               const RecurringChange& change);

}  // namespace zarp::calendar::google
