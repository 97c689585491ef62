// The stored plan of a Google series split and the steps that carry it out.
#include <random>

#include "zarp/base/json_read.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_recurring_writes.h"
#include "zarp/calendar/google/recurrence_lines.h"
#include "zarp/calendar/google/series_split.h"
#include "zarp/calendar/model/event_json.h"
#include "zarp/db/blocking_steps.h"
#include "zarp/db/statements.h"

namespace zarp::calendar::google {
namespace {

// Holds one row per operation id, with the plan as JSON text.
constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS google_series_operations (id TEXT PRIMARY KEY, plan TEXT NOT NULL)";
// A second store replaces the plan, which is how a rollback mark or a renewed id takes the place
// of the earlier state.
constexpr std::string_view kUpsertPlan =
    "INSERT INTO google_series_operations(id, plan) VALUES (?1, ?2) ON CONFLICT(id) DO UPDATE SET plan = "
    "excluded.plan";
constexpr std::string_view kSelectPlan = "SELECT plan FROM google_series_operations WHERE id = ?1";

// One generator per thread, seeded on first use, so no lock is needed.
uint64_t random_u64() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator();
}

// The new series after its POST: the answer, or, when the POST failed but
// the series now exists with our marker, that series.
Result<Json> create_future_series(const GoogleWriteContext& context, const SplitPlan& plan) {
  // The new series' id is fixed in the plan beforehand, which is what lets the lines below look
  // for the series after a lost answer.
  Result<Json> posted = google_event_write_request(context, "POST", std::nullopt, plan.future, std::nullopt, false);
  if (posted.ok()) return posted;
  Result<std::optional<Json>> again = google_fetch_event(context, plan.new_id);
  // Without our marker the event is not taken as ours, and the first failure is returned instead
  // of one from the second look.
  if (again.ok() && again->has_value() && google_split_marker(**again, plan.new_id, false)) return std::move(**again);
  return posted;
}

}  // namespace

// With a plan it stores and reads back; without one it only reads, and an unknown id gives an
// empty result. A stored plan that cannot be read is an error, not a missing plan.
Result<std::optional<SplitPlan>> split_plan_store_load(std::string_view operation_id,
                                                       const std::optional<SplitPlan>& plan) {
  return db::db_block_on([&]() -> Result<std::optional<SplitPlan>> {
    db::Connection conn = ZARP_TRY(db::db_open());
    ZARP_TRY(db::db_execute(conn, kCreateTable));
    if (plan)
      ZARP_TRY(db::db_execute_with_values(conn, kUpsertPlan, {std::string(operation_id), split_plan_to_json(*plan)}));
    db::sqlite::Statement rows = ZARP_TRY(db::db_query(conn, kSelectPlan, {std::string(operation_id)}));
    std::optional<db::Row> row = ZARP_TRY(db::db_rows_next(rows));
    if (!row) return std::optional<SplitPlan>();
    Result<SplitPlan> read = read_split_plan_json(ZARP_TRY(db::row_get_text(*row, 0)));
    if (!read.ok()) return google_rule_unsupported();
    return std::optional<SplitPlan>(std::move(read).value());
  });
}

Status split_plan_store(std::string_view operation_id, const SplitPlan& plan) {
  ZARP_TRY(split_plan_store_load(operation_id, plan));
  return ok();
}

// Creates the new series before cutting the old one, so that a stop in between leaves occurrences
// twice rather than losing them. Each step first looks at what is already there, so the same plan
// can be run again.
Result<Json> run_split_plan(const GoogleWriteContext& context, SplitPlan plan, bool send_updates,
                            std::string_view operation_id) {
  std::optional<Json> series = ZARP_TRY(google_fetch_event(context, plan.series_id));
  if (!series) return google_series_info_missing();
  // True means that an earlier run already cut the series, and the patch below is skipped.
  const bool trimmed = ZARP_TRY(google_check_series_unchanged(plan, *series));
  // After a rollback the old id belongs to a deleted series, so a new one is drawn. It is stored
  // before the create, or an interruption would leave a series that no plan knows.
  if (plan.rolled_back) {
    google_split_renew_id(plan, random_u64());
    ZARP_TRY_STATUS(split_plan_store(operation_id, plan));
  }

  std::optional<Json> future = ZARP_TRY(google_fetch_event(context, plan.new_id));
  if (future) {
    // An event under this id without our marker is left untouched, and the save ends as an id
    // conflict.
    if (!google_split_marker(*future, plan.new_id, true)) return fail(calendar::errors::kCreateIdConflict);
  } else {
    future = ZARP_TRY(create_future_series(context, plan));
  }

  if (!trimmed) {
    Result<Json> cut = google_event_write_request(context, "PATCH", plan.series_id, plan.trimmed, plan.etag, false);
    if (!cut.ok()) {
      // The failed patch may still have been applied, so the state of the series decides. If it
      // cannot be read, the state is judged from no event at all.
      Result<std::optional<Json>> now = google_fetch_event(context, plan.series_id);
      const int state = google_series_trim_state(plan, now.ok() ? *now : std::nullopt);
      // State 1 undoes the split: the new series is deleted, the rollback is stored for the next
      // attempt and the patch's own failure is returned. State 0 carries on as if the patch had
      // succeeded; other states leave both series and report an incomplete split.
      if (state == 1) {
        if (!google_delete_event_request(context, plan.new_id).ok()) return fail(errors::kSplitIncomplete);
        plan.rolled_back = true;
        ZARP_TRY_STATUS(split_plan_store(operation_id, plan));
        return cut;
      }
      if (state != 0) return fail(errors::kSplitIncomplete);
    }
  }

  // The create and the cut send no updates. Guests are told by this last patch, once both series
  // are in place.
  if (send_updates)
    return google_event_write_request(context, "PATCH", plan.new_id, google_patch_attendees(*future), std::nullopt,
                                      true);
  return std::move(*future);
}

}  // namespace zarp::calendar::google
