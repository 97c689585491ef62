// The one process-wide lock of audited calendar work. Audited saves and
// deletes hold it for their whole provider write, network requests included,
// and the undo for its whole run, so their records and guard checks never
// interleave. Unaudited writes do not take it. A holder that left by an
// exception marks it broken for good.
#pragma once

#include <optional>
#include <string>

#include "zarp/base/result.h"
#include "zarp/calendar/audit/audit_context.h"
#include "zarp/credentials/poison_mutex.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kAuditUnavailable = "操作记录不可用";
inline constexpr const char* kAuditIdInvalid = "操作记录标识无效";
}  // namespace errors

credentials::PoisonMutex& audit_lock();

// The held lock, or kAuditUnavailable when it is broken.
Result<credentials::PoisonMutex::Guard> lock_audit();

// 1 to 128 bytes, each an ASCII letter, digit, "-" or "_".
bool audit_id_valid(std::string_view audit_id);

// What an audited save or delete does around its provider executor: checks
// the audit id, takes the audit lock, puts the context into this thread's
// slot and opens the account scope of the write (expecting `account`), runs
// `executor`, then empties the slot and releases the lock, whatever the
// executor returned.
template <typename T, typename Executor>
Result<T> run_audited(std::string_view audit_id, AuditContext context, const std::optional<std::string>& account,
                      Executor&& executor);

}  // namespace zarp::calendar

#include "zarp/calendar/audit/audit_lock_impl.h"
