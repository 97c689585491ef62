#include "zarp/calendar/audit/audit_context.h"

#include "zarp/base/json.h"

namespace zarp::calendar {
namespace {

thread_local std::optional<AuditContext> slot;

}  // namespace

std::string read_version_key(std::string_view provider, std::string_view calendar_id, std::string_view event_id) {
  return dump_json(Json::array({std::string(provider), std::string(calendar_id), std::string(event_id)}));
}

std::optional<AuditContext> current_audit_context() { return slot; }

void set_audit_context(AuditContext context) { slot = std::move(context); }

void clear_audit_context() { slot.reset(); }

}  // namespace zarp::calendar
