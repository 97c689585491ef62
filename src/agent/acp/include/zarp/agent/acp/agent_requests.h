// Answers to the requests an agent sends while a session is open: permission
// requests and Cursor's questions go through the user's decision, Cursor's
// plans are refused (this system only takes calendar proposals), and the
// file-system and terminal methods are not offered.
#pragma once

#include <functional>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::acp {

namespace errors {
inline constexpr std::string_view kPlanRejected = "Zarp Calendar 只接受日历建议";
inline constexpr std::string_view kNotOffered = "Zarp Calendar 不提供文件系统和终端";
inline constexpr int kMethodNotFound = -32601;
}  // namespace errors

using PermissionDecision = std::function<Json(const Json& request)>;

// {"outcome":{"outcome":"rejected","reason":reason}}
Json acp_rejected(std::string_view reason);

// The `params` of a permission request as the decision sees them: a tool
// call whose id begins with "interaction_" is a question in disguise
// (`question` true, `multiple` false, every option of kind "answer").
Json permission_params_normalize(const Json& params);

// Answers one request of the agent (it has an `id` and a `method`) on the
// agent's input. Fails only when the answer is not written completely.
Status acp_answer_agent_request(int write_fd, const Json& request, const PermissionDecision& decide);

// The empty result for a "session/update" sent as a request.
Status acp_answer_update_request(int write_fd, const Json& message);

}  // namespace zarp::agent::acp
