/*
 * Decides whether a tool call may skip the user's confirmation. The tool name and arguments become
 * a record with a kind; a risky kind is answered false at once, and the rest go to a model whose
 * reply must read as low risk. The same record serves the kind check and the prompt, so the
 * reviewer sees exactly what was classified. There is no agent path here.
 */
#include <array>

#include "request_members.h"
#include "stoppable_call.h"
#include "zarp/agent/acp/permission_decision.h"
#include "zarp/agent/mod/model_calls.h"
#include "zarp/base/record_members.h"
#include "zarp/db/row_fields.h"

namespace zarp::agent::mod {
namespace {

using records::Member;
using records::Presence;

constexpr std::size_t kMaxVerdictChars = 2'000;
inline constexpr const char* kReviewerSystem = "你只回复 JSON 对象。";

constexpr std::array<Member<RiskRequest>, 5> kRiskMembers{{
    {"runId", Presence::optional, records::read_field<&RiskRequest::run_id>},
    {"toolName", Presence::required, records::read_field<&RiskRequest::tool_name>},
    {"arguments", Presence::required, records::read_with<&RiskRequest::arguments, &any_value_read>},
    {"expectedByok", Presence::optional, records::read_nullable_with<&RiskRequest::expected, &endpoint_read>},
    {"modelOptions", Presence::optional, records::read_with<&RiskRequest::model_options, &model_options_read>},
}};

// An empty list, or a value of another type under the key, does not count as a change; neither do
// arguments that are not an object.
bool non_empty_list(const Json& arguments, const char* key) {
  if (!arguments.is_object()) return false;
  auto it = arguments.find(key);
  return it != arguments.end() && it->is_array() && !it->empty();
}

// "delete" for removals, "edit" for changes to what exists, else null.
Json call_kind(std::string_view tool_name, const Json& arguments) {
  // Deletions are tested first, so a call holding both `deletes` and `updates` is a "delete". The
  // two tool names decide by themselves, even with null arguments.
  if (tool_name == "delete_blocks" || non_empty_list(arguments, "deletes") ||
      non_empty_list(arguments, "recurringDeletes"))
    return "delete";
  if (tool_name == "update_blocks") return "edit";
  for (const char* key : {"updates", "taskUpdates", "projectUpdates", "noteUpdates"})
    if (non_empty_list(arguments, key)) return "edit";
  return nullptr;
}

}  // namespace

Result<RiskRequest> risk_request_read(const Json& value) {
  return records::read_record<RiskRequest>(value, "RiskRequest", kRiskMembers);
}

Json risk_call_record(std::string_view tool_name, const Json& arguments) {
  Json call = Json::object();
  call["kind"] = call_kind(tool_name, arguments);
  call["name"] = std::string(tool_name);
  call["rawInput"] = arguments;
  Json record = Json::object();
  record["toolCall"] = std::move(call);
  // Sorting makes the prompt text independent of the order in which the caller wrote the members.
  return db::sorted(record);
}

Result<bool> agent_assess_risk(const ModelCallPlaces& places, models::ByokRuns& runs, const RiskRequest& request) {
  // Even a call that needs no reviewer is registered first, so an invalid run id or an earlier
  // stop gives an error instead of false.
  return run_stoppable<bool>(runs, request.run_id, [&](const StopFlag& stop) -> Result<bool> {
    const Json record = risk_call_record(request.tool_name, request.arguments);
    // Edits and deletions always go to the user; no reviewer is asked.
    if (acp::is_risky_kind(record)) return false;
    models::OneShotModelRequest review{
        kReviewerSystem, {}, acp::risk_prompt(record), request.model_options, request.expected, kMaxVerdictChars};
    // A failed request leaves as an error, distinct from a verdict of false; callers must not take
    // it as permission.
    const std::string verdict = ZARP_TRY(models::model_complete_once(places.models, review, stop));
    return acp::risk_answer_is_low(verdict);
  });
}

}  // namespace zarp::agent::mod
