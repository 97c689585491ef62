#include "zarp/calendar/audit/uncertain_report.h"

namespace zarp::calendar {

std::string describe_uncertain_change(const RemoteChange& change) {
  std::string line =
      "calendar: a change of proposal " + change.auditId + " to " + change.provider + " calendar " + change.calendarId;
  if (change.account) line += " (" + *change.account + ")";
  line += " may not have reached the server: " + change.resource + " (record " + change.id +
          "; applying the proposal again completes it without a second event)";
  return line;
}

std::string describe_damaged_row(const std::string& row_id) {
  return "calendar: audit record " + row_id + " cannot be read (" + errors::kAuditRecordsDamaged +
         "); the change it recorded is not checked";
}

std::size_t report_uncertain_remote_changes(const std::function<void(const std::string&)>& report) {
  Result<UncertainRemoteChanges> found = load_uncertain_remote_changes();
  if (!found.ok()) {
    report("calendar: the log of assistant changes cannot be read: " + found.error());
    return 0;
  }
  for (const RemoteChange& change : found->uncertain) report(describe_uncertain_change(change));
  for (const std::string& row_id : found->damaged_rows) report(describe_damaged_row(row_id));
  return found->uncertain.size();
}

}  // namespace zarp::calendar
