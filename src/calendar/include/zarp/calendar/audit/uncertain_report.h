// What a start says about the audited calendar writes that an earlier run
// left "uncertain": the process ended (or the state after the request could
// not be read) between sending a change and recording its outcome, so the
// change may or may not be on the provider's server. Applying the proposal
// again completes such a write without making a second event; once a later
// attempt (or an undo) settled it, it is no longer reported.
#pragma once

#include <functional>
#include <string>

#include "zarp/calendar/audit/remote_change.h"

namespace zarp::calendar {

// One line for one uncertain record.
std::string describe_uncertain_change(const RemoteChange& change);

// One line for a row of the log that is no record.
std::string describe_damaged_row(const std::string& row_id);

// Reads the audit log (blocking, on the main database) and reports one line
// per write still uncertain and one per damaged row, or one line saying why
// the log could not be read. Returns how many writes are uncertain.
std::size_t report_uncertain_remote_changes(const std::function<void(const std::string&)>& report);

}  // namespace zarp::calendar
