/*
 * Turns an agent's JSON into a checked proposal, either from tool arguments or from an object
 * embedded in a reply. Each list is first checked element by element, then the accepted changes
 * are compared with each other, and only then with the run's snapshot. The reply path cuts out the
 * object, lifts its workspace lists to the top level and runs the same checks, asking for approval
 * when the mode requires it. The first failure ends the call, so no partly checked proposal
 * reaches the caller.
 */
#include "zarp/agent/propose/proposal_tools.h"

#include <algorithm>

#include "json_values.h"
#include "zarp/agent/propose/errors.h"
#include "zarp/agent/propose/schedule_items.h"
#include "zarp/agent/propose/schedule_snapshot.h"
#include "zarp/agent/propose/workspace_changes.h"
#include "zarp/base/errors.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::propose {
namespace {

// Applies to each list on its own, not to the proposal as a whole.
constexpr std::size_t kListMax = 24;
constexpr std::size_t kSummaryMax = 40;
constexpr std::string_view kAgentMode = "agent";
constexpr std::string_view kAskFirst = "request";
constexpr std::string_view kAllow = "allow";
constexpr const char* kReplyToolName = "mcp__zarpcalendar__propose_blocks";
constexpr const char* kReplyApprovalTitle = "允许提交回复中的建议？";

// The list under `key`: nullptr when absent; refused when it is not an array
// or too long, before any element is looked at.
Result<const Json*> list_of(const Json& arguments, std::string_view key, const std::string& too_many) {
  // A key holding null is present, so it fails as not an array; only a missing key means "no
  // list".
  const Json* list = member(arguments, key);
  if (list == nullptr) return static_cast<const Json*>(nullptr);
  if (!list->is_array()) return fail(format_text(errors::kNotAnArray, {key}));
  if (list->size() > kListMax) return fail(too_many);
  return list;
}

std::string position(std::size_t index) { return std::to_string(index + 1); }

// Stops at the first element that `check` refuses and wraps its failure text with the position.
// Elements accepted earlier stay in `into`, so a caller must drop the target on failure, as
// proposal_tool_call does by returning.
template <typename Item>
Status each_item(const Json* list, const char* wrapper, Result<Item> (*check)(const Json&), std::vector<Item>& into) {
  if (list == nullptr) return ok();
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto item = check((*list)[i]);
    if (!item) return fail(format_text(wrapper, {position(i), item.error()}));
    into.push_back(std::move(*item));
  }
  return ok();
}

void add_workspace_item(AgentProposal& proposal, WorkspaceItem item) {
  std::visit(
      [&](auto&& value) {
        using T = std::decay_t<decltype(value)>;
        // The last branch takes whatever type the earlier ones leave, which is ProposedNoteUpdate.
        // A new alternative in WorkspaceItem needs its own branch before it.
        if constexpr (std::is_same_v<T, ProposedTask>) proposal.tasks.push_back(std::move(value));
        else if constexpr (std::is_same_v<T, ProposedTaskUpdate>) proposal.task_updates.push_back(std::move(value));
        else if constexpr (std::is_same_v<T, ProposedProject>) proposal.projects.push_back(std::move(value));
        else if constexpr (std::is_same_v<T, ProposedProjectUpdate>)
          proposal.project_updates.push_back(std::move(value));
        else if constexpr (std::is_same_v<T, ProposedNote>) proposal.notes.push_back(std::move(value));
        else proposal.note_updates.push_back(std::move(value));
      },
      std::move(item));
}

// The summary does not count: a proposal with only a summary is empty. A new change list must be
// added here, or a proposal holding nothing else would be refused.
bool is_empty(const AgentProposal& p) {
  return p.blocks.empty() && p.updates.empty() && p.deletes.empty() && p.recurring_deletes.empty() && p.tasks.empty() &&
         p.task_updates.empty() && p.projects.empty() && p.project_updates.empty() && p.notes.empty() &&
         p.note_updates.empty();
}

// The keys that make a reply's object a proposal ("recurringDeletes" alone
// does not).
constexpr std::array<std::string_view, 9> kProposalKeys{
    "blocks", "updates", "deletes", "tasks", "taskUpdates", "projects", "projectUpdates", "notes", "noteUpdates"};

// The workspace lists of a reply's "workspace" object, lifted to the top
// level where the checks read them.
Status lift_workspace(Json& object) {
  const Json* workspace = member(object, "workspace");
  if (workspace == nullptr) return ok();
  if (!workspace->is_object()) return fail(errors::kWorkspaceNotObject);
  // A copy, because the loop adds keys to the very object that `workspace` points into.
  const Json lists = *workspace;
  for (const WorkspaceListName& list : kWorkspaceLists) {
    const Json* value = member(lists, list.key);
    if (value == nullptr) continue;
    // A list present in both places is refused even when one of the two is empty, so neither
    // silently wins.
    if (member(object, list.key) != nullptr) return fail(errors::kListedTwice);
    object[std::string(list.key)] = *value;
  }
  return ok();
}

// Only a missing key or an empty array counts as no change. With {"blocks": [], "tasks": null} the
// null makes this true, so the reply goes on to list_of and fails there instead of passing as
// plain text.
bool names_a_change(const Json& object) {
  return std::any_of(kProposalKeys.begin(), kProposalKeys.end(), [&](std::string_view key) {
    const Json* value = member(object, key);
    return value != nullptr && !(value->is_array() && value->empty());
  });
}

Json reply_approval_request(const AgentProposal& proposal) {
  Json raw_input = *parse_json(proposal_json_write(proposal));
  // The "allow" option id must stay equal to kAllow, which proposal_from_reply compares the
  // outcome with.
  return Json{{"toolCall", Json{{"name", kReplyToolName}, {"title", kReplyApprovalTitle}, {"rawInput", raw_input}}},
              {"options", Json::array({Json{{"optionId", "allow"}, {"name", "允许本次"}, {"kind", "allow_once"}},
                                       Json{{"optionId", "reject"}, {"name", "拒绝"}, {"kind", "reject_once"}}})}};
}

}  // namespace

// Builds the proposal in a fixed order: updates and deletes have to be filled before the recurring
// deletes, which are checked against both.
Result<AgentProposal> proposal_tool_call(const Json& arguments, std::string_view snapshot) {
  AgentProposal proposal;
  // A long summary is cut to 40 characters rather than refused, and a missing one becomes empty.
  proposal.summary = first_scalars(trimmed_text_of(member(arguments, "summary")), kSummaryMax);

  const Json* blocks = ZARP_TRY(list_of(arguments, "blocks", errors::kTooManyBlocks));
  ZARP_TRY_STATUS(each_item(blocks, errors::kBlockItem, &check_block, proposal.blocks));
  const Json* updates = ZARP_TRY(list_of(arguments, "updates", errors::kTooManyUpdates));
  ZARP_TRY_STATUS(each_item(updates, errors::kUpdateItem, &check_block_update, proposal.updates));

  const Json* deletes = ZARP_TRY(list_of(arguments, "deletes", errors::kTooManyDeletes));
  for (std::size_t i = 0; deletes != nullptr && i < deletes->size(); ++i) {
    // An element that is not a string reads as empty text and so fails as a missing id.
    std::string id = trimmed_text_of(&(*deletes)[i]);
    if (id.empty()) return fail(format_text(errors::kMissingDeleteId, {position(i)}));
    if (longer_than(id, kIdMax)) return fail(format_text(errors::kDeleteIdTooLong, {position(i)}));
    proposal.deletes.push_back(std::move(id));
  }

  const Json* recurring = ZARP_TRY(list_of(arguments, "recurringDeletes", errors::kTooManyRecurringDeletes));
  for (std::size_t i = 0; recurring != nullptr && i < recurring->size(); ++i) {
    proposal.recurring_deletes.push_back(
        ZARP_TRY(check_recurring_delete((*recurring)[i], proposal.updates, proposal.deletes)));
  }

  for (const WorkspaceListName& list : kWorkspaceLists) {
    const Json* items = ZARP_TRY(list_of(
        arguments, list.key, format_text(errors::kTooManyWorkspaceItems, {std::to_string(kListMax), list.label})));
    for (std::size_t i = 0; items != nullptr && i < items->size(); ++i) {
      auto item = check_workspace_item(list.list, (*items)[i]);
      if (!item) return fail(format_text(errors::kWorkspaceItem, {position(i), list.label, item.error()}));
      add_workspace_item(proposal, std::move(*item));
    }
  }

  if (is_empty(proposal)) return fail(errors::kEmptyProposal);
  // Both sides were trimmed when they were read, so plain equality finds an id that is updated and
  // deleted at once.
  const bool update_deleted = std::any_of(proposal.updates.begin(), proposal.updates.end(), [&](const auto& u) {
    return std::find(proposal.deletes.begin(), proposal.deletes.end(), u.id) != proposal.deletes.end();
  });
  if (update_deleted) return fail(errors::kUpdateAndDelete);
  // The snapshot is parsed only by the checks that need it, so a proposal of nothing but new
  // projects passes whatever the snapshot text holds.
  if (!proposal.updates.empty() || !proposal.deletes.empty() || !proposal.recurring_deletes.empty())
    ZARP_TRY_STATUS(check_schedule_snapshot(proposal.updates, proposal.deletes, proposal.recurring_deletes, snapshot));
  if (!proposal.blocks.empty()) ZARP_TRY_STATUS(check_blocks_time_zone(proposal.blocks, snapshot));
  if (workspace_needs_snapshot(proposal)) ZARP_TRY_STATUS(check_workspace_snapshot(proposal, snapshot));
  return proposal;
}

// Returns the text to show and, when the reply holds an accepted proposal, appends it to
// `proposals`. A reply without a readable object is ordinary text, not a failure; once the object
// names a change, a failed check fails the whole call.
Result<std::string> proposal_from_reply(std::string_view reply, std::string_view snapshot, std::string_view mode,
                                        std::string_view approval_mode, const ReplyApproval& approval,
                                        std::vector<AgentProposal>& proposals) {
  std::string whole = trim_unicode_space(reply);
  // Spans the first "{" to the last "}", so prose or a code fence around the object is ignored.
  // Two separate objects with words between them do not parse as one, and the reply is then shown
  // whole.
  const std::size_t open = reply.find('{');
  const std::size_t close = reply.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return whole;
  auto parsed = parse_json(reply.substr(open, close - open + 1));
  if (!parsed) return whole;
  Json object = std::move(*parsed);

  // The object's "text" replaces the whole reply in every mode, unless it is blank or not a
  // string.
  std::string shown = whole;
  if (const Json* text = member(object, "text"); text != nullptr && text->is_string()) {
    std::string trimmed = trim_unicode_space(text->get_ref<const std::string&>());
    if (!trimmed.empty()) shown = std::move(trimmed);
  }
  // A proposal made through the tools takes precedence over one in the reply.
  if (mode != kAgentMode || !proposals.empty() || !object.is_object()) return shown;

  ZARP_TRY_STATUS(lift_workspace(object));
  // Must follow lift_workspace, since it looks for the workspace lists only at the top level.
  if (!names_a_change(object)) return shown;
  AgentProposal proposal = ZARP_TRY(proposal_tool_call(object, snapshot));

  if (approval_mode == kAskFirst) {
    // Stands in when the caller passes no stop flag; it is static, so it outlives the wait.
    static const std::atomic<bool> kNeverStopped{false};
    const Json outcome = approval.pending == nullptr
                             ? Json(nullptr)
                             : approval::await_approval(*approval.pending, approval.emit, approval.run_id,
                                                        approval.stop != nullptr ? *approval.stop : kNeverStopped,
                                                        reply_approval_request(proposal), approval.timing);
    // Any outcome other than "allow" fails the call: nothing is appended and the reply's text is
    // not returned either.
    if (approval::approval_option(outcome) != kAllow) return fail(errors::kReplyNotApproved);
  }
  // The list is still empty here because of the earlier test, so the sequence is 0.
  proposal.sequence = static_cast<int64_t>(proposals.size());
  proposals.push_back(std::move(proposal));
  return shown;
}

// The append goes to this function's own list, which is returned together with the text; on
// failure neither is returned.
Result<ReplyOutcome> proposal_extract_from_reply(std::string_view reply, std::string_view snapshot,
                                                 std::string_view mode, std::string_view approval_mode,
                                                 const ReplyApproval& approval, std::vector<AgentProposal> proposals) {
  std::string text = ZARP_TRY(proposal_from_reply(reply, snapshot, mode, approval_mode, approval, proposals));
  return ReplyOutcome{std::move(text), std::move(proposals)};
}

}  // namespace zarp::agent::propose
