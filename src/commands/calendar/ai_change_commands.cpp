// ai_calendar_changes lists what one confirmed proposal changed at the
// providers; ai_calendar_undo puts all of it back (under the audit lock,
// taken by the job).
#include "calendar_command_groups.h"
#include "zarp/base/command_args.h"
#include "zarp/calendar/audit/remote_change.h"
#include "zarp/calendar/audit/undo_changes.h"

namespace zarp::commands::calendar_commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;

namespace {

Result<BlockingJob> ai_calendar_changes(CommandCall& call) {
  std::string audit_id = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "auditId"));
  return BlockingJob([audit_id = std::move(audit_id)]() -> Result<Json> {
    // The records' own writer keeps their member order and their states as stored.
    return parse_json(calendar::remote_changes_to_json(ZARP_TRY(calendar::load_audit_changes(audit_id))));
  });
}

Result<BlockingJob> ai_calendar_undo(CommandCall& call) {
  auto audit_ids = ZARP_TRY(read_arg<std::vector<std::string>>(call.name(), call.args(), "auditIds"));
  return BlockingJob([audit_ids = std::move(audit_ids)]() -> Result<Json> {
    ZARP_TRY_STATUS(calendar::undo_changes_blocking(audit_ids));
    return Json(nullptr);
  });
}

}  // namespace

void register_ai_change_commands(dispatch::CommandRegistry& registry) {
  registry.add_blocking("ai_calendar_changes", ai_calendar_changes);
  registry.add_blocking("ai_calendar_undo", ai_calendar_undo);
}

}  // namespace zarp::commands::calendar_commands
