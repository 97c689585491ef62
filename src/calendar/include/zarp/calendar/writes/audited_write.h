// The audit context of an audited save or delete, filled from its checked
// write target.
#pragma once

#include "zarp/calendar/audit/audit_context.h"
#include "zarp/calendar/write_policy/write_policy.h"

namespace zarp::calendar {

// Audit id, provider and calendar of the target; the confirmation's audit
// ids, recorded account (normalised; none when empty) and read versions; and
// the write policy re-check bound to the target.
AuditContext audit_context_for(const WriteTarget& target);

}  // namespace zarp::calendar
