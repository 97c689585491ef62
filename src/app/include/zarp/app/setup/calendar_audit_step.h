// At start, one line on standard error for each audited calendar write that
// an earlier run left unconfirmed (see zarp/calendar/audit/uncertain_report.h).
#pragma once

#include "zarp/app/setup/setup_hook.h"

namespace zarp::setup {

// Reads the audit log on the blocking pool: the window does not wait for it.
SetupStep calendar_audit_step();

}  // namespace zarp::setup
