// The stoppable one-shot model calls of the chat: a one-prompt answer, the
// conversation's running summary and the risk review of an in-app tool
// call. Each goes either to an installed agent program run once or, through
// the model request engine, to the hosted account or the saved own key; each
// runs under its caller's run id in ByokRuns (or under a private stop flag
// when it has none), so that agent_byok_stop ends it, also before it began.
// Blocking: run them on the blocking pool.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/byok/settings.h"
#include "zarp/agent/model_requests/byok_runs.h"
#include "zarp/agent/model_requests/engine.h"
#include "zarp/agent/oneshot/once.h"
#include "zarp/agent/prompt/run_prompt.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::mod {

namespace errors {
inline constexpr std::string_view kNothingToSend = "没有要发送的内容";
inline constexpr std::string_view kSummaryTooLong = "对话摘要太长";
}  // namespace errors

// Where a call goes besides its model: the agent program when `agent_id` is
// set, else the engine's target named by `expected`.
struct ModelCallPlaces {
  agent::oneshot::OnceEnvironment once;
  models::ModelPlaces models;
};

// The argument `request` of agent_complete_once.
struct CompleteOnceRequest {
  std::string run_id;
  std::string system;
  std::string prompt;
  std::optional<std::string> agent_id;
  std::optional<byok::ByokEndpoint> expected;
  Json model_options = Json::object();
};
Result<CompleteOnceRequest> complete_once_request_read(const Json& value);

// One answer of at most 4000 characters (an agent run: 55 s).
Result<std::string> agent_complete_once(const ModelCallPlaces& places, models::ByokRuns& runs,
                                        const CompleteOnceRequest& request);

// The argument `request` of agent_compact.
struct CompactRequest {
  std::optional<std::string> run_id;
  std::optional<std::string> agent_id;
  std::optional<byok::ByokEndpoint> expected;
  Json model_options = Json::object();
  std::string previous_summary;
  std::vector<prompt::ConversationTurn> history;
};
Result<CompactRequest> compact_request_read(const Json& value);

// The summary prompt: the fixed instructions, the checkpoint and the turns
// as compact JSON, oldest first.
std::string compaction_prompt(std::string_view previous_summary, const std::vector<prompt::ConversationTurn>& history);

// The new running summary (at most 6000 characters).
Result<std::string> agent_compact(const ModelCallPlaces& places, models::ByokRuns& runs, const CompactRequest& request);

// The argument `request` of agent_assess_risk.
struct RiskRequest {
  std::optional<std::string> run_id;
  std::string tool_name;
  Json arguments;
  std::optional<byok::ByokEndpoint> expected;
  Json model_options = Json::object();
};
Result<RiskRequest> risk_request_read(const Json& value);

// The reviewer's record of the call: {"toolCall":{"kind","name","rawInput"}}
// with every object's members in ascending byte order; `kind` is "delete",
// "edit" or null.
Json risk_call_record(std::string_view tool_name, const Json& arguments);

// True when the call may run without asking the user: never for edits and
// deletions, else when the reviewer calls it low-risk and harmless.
Result<bool> agent_assess_risk(const ModelCallPlaces& places, models::ByokRuns& runs, const RiskRequest& request);

}  // namespace zarp::agent::mod
