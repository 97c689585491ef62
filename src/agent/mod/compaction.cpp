/*
 * Folds the checkpoint and the turns since it into one prompt and asks for a new summary.
 * agent_compact checks the request and builds the prompt before run_stoppable registers the run,
 * so a refused request never occupies a run id. The work then takes one of two paths with the same
 * prompt: the agent program when an agent id is set, else a model request that also carries a
 * system text and an answer limit.
 */
#include <array>

#include "request_members.h"
#include "stoppable_call.h"
#include "zarp/agent/mod/model_calls.h"
#include "zarp/agent/prompt/turn_checks.h"
#include "zarp/base/record_members.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::mod {
namespace {

using records::Member;
using records::Presence;

// Bounds both the incoming checkpoint and the model's answer, so an answer within it can come back
// as the next checkpoint. It counts characters, not bytes: 6,000 Chinese characters pass although
// they take 18,000 bytes.
constexpr std::size_t kMaxSummaryChars = 6'000;
inline constexpr const char* kSummarySystem = "只输出对话摘要，不要调用工具。";

// The two required members may still be empty: "" and [] are what a first compaction can send.
constexpr std::array<Member<CompactRequest>, 6> kCompactMembers{{
    {"runId", Presence::optional, records::read_field<&CompactRequest::run_id>},
    {"agentId", Presence::optional, records::read_field<&CompactRequest::agent_id>},
    {"expectedByok", Presence::optional, records::read_nullable_with<&CompactRequest::expected, &endpoint_read>},
    {"modelOptions", Presence::optional, records::read_with<&CompactRequest::model_options, &model_options_read>},
    {"previousSummary", Presence::required, records::read_field<&CompactRequest::previous_summary>},
    {"history", Presence::required, records::read_with<&CompactRequest::history, &prompt::conversation_turns_read>},
}};

// [{"role":…,"text":…},…] with no white space between the tokens.
std::string history_json(const std::vector<prompt::ConversationTurn>& history) {
  // Starting from an array makes an empty history print as [] rather than null.
  Json turns = Json::array();
  for (const prompt::ConversationTurn& turn : history) {
    Json entry = Json::object();
    entry["role"] = turn.role;
    entry["text"] = turn.text;
    turns.push_back(std::move(entry));
  }
  return dump_json(turns);
}

}  // namespace

Result<CompactRequest> compact_request_read(const Json& value) {
  return records::read_record<CompactRequest>(value, "CompactRequest", kCompactMembers);
}

std::string compaction_prompt(std::string_view previous_summary, const std::vector<prompt::ConversationTurn>& history) {
  std::string prompt =
      "你要为 Zarp Calendar 的日历助手压缩对话记忆。只输出更新后的中文摘要，不要调用工具，不要安排日程。\n"
      "保留用户偏好、明确的日期时间、已作决定、仍待处理的方案，以及提案是已确认、已取消还是仅口头建议。\n"
      "不确定的事写成不确定；不要猜测。不要保留密码、令牌或密钥。摘要控制在 3000 字以内。\n\n"
      "上一检查点：\n";
  prompt += previous_summary;
  prompt += "\n\n此后对话（JSON，按时间顺序）：\n";
  // As JSON, quotes and line breaks inside a turn are escaped, so its text cannot blur where the
  // turn ends.
  prompt += history_json(history);
  return prompt;
}

Result<std::string> agent_compact(const ModelCallPlaces& places, models::ByokRuns& runs,
                                  const CompactRequest& request) {
  ZARP_TRY_STATUS(prompt::agent_history_validate(request.history));
  if (scalar_count(request.previous_summary) > kMaxSummaryChars) return fail(std::string(errors::kSummaryTooLong));
  const std::string prompt = compaction_prompt(request.previous_summary, request.history);
  return run_stoppable<std::string>(runs, request.run_id, [&](const StopFlag& stop) -> Result<std::string> {
    // `expected` plays no part on the agent path, and neither kSummarySystem nor the limit is
    // passed on; the ban on tools reaches the agent through the prompt itself.
    if (request.agent_id)
      return oneshot::agent_once_summary(places.once, *request.agent_id, prompt, *stop, request.model_options);
    models::OneShotModelRequest one_shot{kSummarySystem,  {}, prompt, request.model_options, request.expected,
                                         kMaxSummaryChars};
    return models::model_complete_once(places.models, one_shot, stop);
  });
}

}  // namespace zarp::agent::mod
