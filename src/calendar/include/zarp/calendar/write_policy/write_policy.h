// The write policy of remote calendar writes. An AI-initiated write (one with
// an audit id) is confirmed before anything else (confirm_write_state: the
// stored confirmation, and the blocks the front end showed the user still the
// blocks linked to the target), passes the block-link check like every write,
// and is checked again right before each provider request it sends
// (recheck_write_policy, run by the audited requests through the audit
// context). Every check reads inside BEGIN IMMEDIATE and always rolls back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/audit/audit_context.h"
#include "zarp/calendar/write_policy/write_confirmation.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kBlocksChangedBeforeWrite = "日程内容已在远端写入前变化，请检查当前日程后重新生成建议。";
inline constexpr const char* kConfirmationChanged = "AI 提案的确认记录已变化，请重新生成建议。";
}  // namespace errors

// What the re-check of one audited write checks again.
struct WriteTarget {
  EventTarget event;
  WriteConfirmation confirmation;
  std::optional<std::string> audit_id;
  std::optional<std::string> write_account;
};

// The empty confirmation at once (no database) without an audit id;
// otherwise the loaded confirmation, compared with `expected_blocks` when the
// front end sent them. Blocking.
Result<WriteConfirmation> confirm_write_state(const std::optional<std::string>& audit_id, const EventTarget& target,
                                              const std::optional<std::string>& account,
                                              const std::optional<std::vector<Json>>& expected_blocks);

// Loads the confirmation again and refuses when anything it rests on moved,
// the connection now belongs to another account or the calendar is no longer
// writable. `account` replaces the target's write account for this run.
// Succeeds at once for a target without an audit id. Blocking.
Status recheck_write_policy(const WriteTarget& target, const std::optional<std::string>& account);

// recheck_write_policy bound to a shared target, for the audit context.
std::shared_ptr<const WritePolicyRecheck> write_policy_recheck(WriteTarget target);

}  // namespace zarp::calendar
