// The audit context of the write running on this blocking thread: what the
// provider request code needs to record each request it sends and to re-check
// the write policy right before sending. The save and delete bodies fill the
// slot around the provider executor and nothing else writes it; a request
// that finds the slot empty runs unaudited.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::calendar {

// The write policy checked again for the given account (or the write's own).
using WritePolicyRecheck = std::function<Status(const std::optional<std::string>& account)>;

struct AuditContext {
  std::string audit_id;
  std::string provider;
  std::string calendar_id;
  // Audit ids whose earlier records each request consults (the proposal's
  // operations that are not undone).
  std::vector<std::string> consulted_audit_ids;
  std::optional<std::string> account;
  // read_version_key -> the version tag read for the proposal, or none.
  std::map<std::string, std::optional<std::string>> read_versions;
  // Shared by every copy of the context.
  std::shared_ptr<const WritePolicyRecheck> recheck;
};

// The compact JSON array [provider, calendar id, event id].
std::string read_version_key(std::string_view provider, std::string_view calendar_id, std::string_view event_id);

// A copy of this thread's context, or nothing outside an audited write.
std::optional<AuditContext> current_audit_context();
// Replaces (and drops) whatever the slot held.
void set_audit_context(AuditContext context);
// Empties the slot, releasing the context's write-policy check.
void clear_audit_context();

}  // namespace zarp::calendar
