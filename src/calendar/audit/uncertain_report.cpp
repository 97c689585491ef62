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

std::size_t report_uncertain_remote_changes(const std::function<void(const std::string&)>& report) {
  Result<std::vector<RemoteChange>> uncertain = load_uncertain_remote_changes();
  if (!uncertain.ok()) {
    report("calendar: the log of assistant changes cannot be read: " + uncertain.error());
    return 0;
  }
  for (const RemoteChange& change : *uncertain) report(describe_uncertain_change(change));
  return uncertain->size();
}

}  // namespace zarp::calendar
