#include "zarp/agent/run/start_request.h"

#include <algorithm>
#include <array>

#include "zarp/base/record_members.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::run {

namespace {

using records::Member;
using records::Presence;

Result<std::vector<prompt::ConversationTurn>> read_history(const Json& v) { return prompt::conversation_turns_read(v); }
Result<std::vector<AgentImage>> read_images(const Json& v) { return prompt::agent_images_read(v); }

Result<Json> read_options(const Json& v) {
  if (!v.is_object()) return fail(std::string("modelOptions: expected an object"));
  return v;
}

constexpr std::array<Member<StartRequest>, 11> kRequestMembers{{
    {"agentId", Presence::required, records::read_field<&StartRequest::agent_id>},
    {"message", Presence::required, records::read_field<&StartRequest::message>},
    {"scheduleJson", Presence::required, records::read_field<&StartRequest::schedule_json>},
    {"mode", Presence::optional, records::read_field<&StartRequest::mode>},
    {"history", Presence::optional, records::read_with<&StartRequest::history, &read_history>},
    {"memorySummary", Presence::optional, records::read_field<&StartRequest::memory_summary>},
    {"resume", Presence::optional, records::read_field<&StartRequest::resume>},
    {"model", Presence::optional, records::read_field<&StartRequest::model>},
    {"modelOptions", Presence::optional, records::read_with<&StartRequest::model_options, &read_options>},
    {"approvalMode", Presence::optional, records::read_field<&StartRequest::approval_mode>},
    {"images", Presence::optional, records::read_with<&StartRequest::images, &read_images>},
}};

bool one_of(std::string_view value, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

}  // namespace

Result<StartRequest> start_request_read(const Json& value) {
  return records::read_record<StartRequest>(value, "StartRequest", kRequestMembers);
}

Status start_request_check(const StartRequest& request) {
  if (trim_unicode_space(request.message).empty()) return fail(std::string(errors::kNothingToSend));
  ZARP_TRY_STATUS(prompt::schedule_size_check(request.schedule_json));
  ZARP_TRY_STATUS(prompt::agent_images_validate(request.images));
  ZARP_TRY_STATUS(prompt::agent_history_validate(request.history));
  if (request.memory_summary && scalar_count(*request.memory_summary) > kMaxSummaryChars) {
    return fail(std::string(errors::kSummaryTooLong));
  }
  if (!one_of(request.mode.value_or("agent"), {"agent", "ask", "plan"})) {
    return fail(std::string(errors::kInvalidChatMode));
  }
  if (!one_of(request.approval_mode.value_or("auto"), {"auto", "full", "request"})) {
    return fail(std::string(errors::kInvalidApprovalMode));
  }
  return ok();
}

std::string effective_approval_mode(std::string_view agent_id, std::string_view chat_mode,
                                    std::string_view approval_mode) {
  if (approval_mode != "full") return std::string(approval_mode);
  const bool may_have_full_access = chat_mode == "agent" && one_of(agent_id, {"claude", "codex", "cursor", "opencode",
                                                                              "codebuddy", "antigravity", "kimi"});
  return may_have_full_access ? "full" : "auto";
}

}  // namespace zarp::agent::run
