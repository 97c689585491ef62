#include "zarp/calendar/audit/audit_lock.h"

namespace zarp::calendar {

credentials::PoisonMutex& audit_lock() {
  static credentials::PoisonMutex lock;
  return lock;
}

Result<credentials::PoisonMutex::Guard> lock_audit() {
  std::optional<credentials::PoisonMutex::Guard> guard = audit_lock().lock();
  if (!guard) return fail(errors::kAuditUnavailable);
  return std::move(*guard);
}

bool audit_id_valid(std::string_view audit_id) {
  if (audit_id.empty() || audit_id.size() > 128) return false;
  for (char c : audit_id) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace zarp::calendar
