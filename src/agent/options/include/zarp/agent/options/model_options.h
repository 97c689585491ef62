// The settings a model connection offers the user (model, reasoning effort,
// fast mode and whatever else an agent declares), with the user's current
// selections applied: the own-key endpoint from its saved status, Claude
// Code and Codex from their own files, every other agent by asking the agent
// itself in a short protocol probe. Blocking: run on the blocking pool.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/acp/probe.h"
#include "zarp/agent/byok/settings.h"
#include "zarp/agent/defs/config_option.h"
#include "zarp/agent/oneshot/once.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::options {

namespace errors {
inline constexpr std::string_view kUnknownConnection = "未知的 AI 连接";
inline constexpr std::string_view kNotFoundPrefix = "没有找到 ";  // + the agent's display name
inline constexpr std::string_view kCannotCreateFolder = "无法创建模型查询目录";
}  // namespace errors

// The agent id of the own-key endpoint.
inline constexpr std::string_view kOwnKeyAgentId = "byok";
// The probe folder's name before its unique part.
inline constexpr std::string_view kModelsFolderPrefix = "zarp-calendar-models-";

struct ModelOptionsRequest {
  std::string agent_id;
  Json selections = Json::object();  // option id → chosen value
  std::optional<byok::ByokEndpoint> expected_byok{};
};

// Everything the reading takes from the program around it. In the program:
// the one-shot environment (program_once_environment), the process's
// own-key places and the 20-second limit.
struct ModelOptionsEnvironment {
  oneshot::OnceEnvironment agents;
  std::function<byok::ByokPlaces()> byok_places = byok::process_byok_places;
  int probe_seconds = acp::kOptionsProbeSeconds;
};

// The blocking work of agent_model_options: "byok" exactly is the own-key
// endpoint (selections play no part), any other id an agent of the table.
Result<std::vector<ConfigOption>> read_model_options(const ModelOptionsEnvironment& env,
                                                     const ModelOptionsRequest& request);

Result<std::vector<ConfigOption>> read_agent_model_options(const ModelOptionsEnvironment& env,
                                                           std::string_view agent_id, const Json& selections);

}  // namespace zarp::agent::options
