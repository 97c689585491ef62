// What an AI-initiated calendar write was confirmed against, read in one pass
// from the stored workspace document: the proposal its audit id belongs to
// (which must be in its confirmed-write stage), the account the proposal
// recorded, the audit ids and version tags of the proposal, and the blocks
// linked to the target event with their content. A write whose target still
// waits for the clean-up of an earlier remote event is refused here.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/write_policy/block_links.h"
#include "zarp/db/main_database.h"

namespace zarp::calendar {

namespace errors {
inline constexpr const char* kNoConfirmedOperation = "AI 写入没有已确认的操作记录";
inline constexpr const char* kProposalMissing = "AI 提案不存在";
inline constexpr const char* kProposalNotApplying = "AI 提案未处于确认写入阶段";
inline constexpr const char* kCleanupPending = "原日历活动的清理尚未完成，请先重试日历同步，完成后重新生成建议。";
}  // namespace errors

// A linked block's state, the form in which the stored blocks and the front
// end's expected blocks are compared: id, title, date, startMin, endMin,
// allDay, category, projectId, status, then these members of the block's
// extras when present and not null.
inline constexpr std::string_view kBlockStateCopiedMembers[] = {"kind",
                                                                "color",
                                                                "location",
                                                                "link",
                                                                "description",
                                                                "attendees",
                                                                "conferenceRequestId",
                                                                "recurringEventId",
                                                                "originalStartTime",
                                                                "remoteCalendarHistory"};

struct WriteConfirmation {
  std::string proposal_id;
  std::optional<std::string> account;  // normalised
  std::vector<std::string> remote_audit_ids;
  std::map<std::string, std::optional<std::string>> remote_versions;
  std::vector<BlockLink> links;
  std::vector<Json> block_states;  // one per link, same order

  // Block states compare as JSON values (member order ignored).
  bool operator==(const WriteConfirmation& other) const;
};

// True without an account or when the value is not a text; otherwise the
// normalised texts must be equal.
bool account_matches(const Json& value, const std::optional<std::string>& account);

// Runs on the caller's connection, inside the caller's transaction.
Result<WriteConfirmation> load_write_confirmation(db::Connection& conn, const std::string& audit_id,
                                                  const EventTarget& target, const std::optional<std::string>& account);

}  // namespace zarp::calendar
