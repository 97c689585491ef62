// run_audited's body (a template): included by audit_lock.h only.
#pragma once

#include "zarp/calendar/audit/account_guard.h"

namespace zarp::calendar {

namespace audit_detail {
// Empties the audit slot when the audited write ends, however it ends.
struct ContextSlot {
  explicit ContextSlot(AuditContext context) { set_audit_context(std::move(context)); }
  ~ContextSlot() { clear_audit_context(); }
  ContextSlot(const ContextSlot&) = delete;
  ContextSlot& operator=(const ContextSlot&) = delete;
};
}  // namespace audit_detail

template <typename T, typename Executor>
Result<T> run_audited(std::string_view audit_id, AuditContext context, const std::optional<std::string>& account,
                      Executor&& executor) {
  if (!audit_id_valid(audit_id)) return fail(errors::kAuditIdInvalid);
  auto held = lock_audit();
  if (!held.ok()) return std::move(held).failure();
  audit_detail::ContextSlot slot(std::move(context));
  AuditAccountScope accounts(account);
  return std::forward<Executor>(executor)();
}

}  // namespace zarp::calendar
