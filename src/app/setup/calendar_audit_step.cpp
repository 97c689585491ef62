/*
 * Starts the report of uncertain remote calendar changes on a detached blocking task with its own
 * copy of the report callback, so set-up does not wait for it.
 */
#include "zarp/app/setup/calendar_audit_step.h"

#include "zarp/calendar/audit/uncertain_report.h"
#include "zarp/runtime/runtime.h"

namespace zarp::setup {

SetupStep calendar_audit_step() {
  return {"calendar-audit", [](SetupContext& context) -> Status {
            runtime::global_runtime().spawn_blocking_detached(
                [report = context.report] { calendar::report_uncertain_remote_changes(report); });
            return ok();
          }};
}

}  // namespace zarp::setup
