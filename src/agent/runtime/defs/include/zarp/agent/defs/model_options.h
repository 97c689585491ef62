// The model, effort and fast-mode choices of Claude Code and Codex, built
// from the agents' own files and listings, and the chosen values turned into
// command-line arguments. Environment read: HOME, CLAUDE_CONFIG_DIR,
// CODEX_HOME, ANTHROPIC_MODEL and the variables that turn Claude's fast mode
// off.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/defs/config_option.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent {

namespace errors {
inline constexpr const char* kCodexHomeUnknown = "无法定位 Codex 配置";
inline constexpr const char* kCodexModelsMissing = "Codex 模型列表尚未生成，请先运行 Codex CLI";
inline constexpr const char* kCodexModelsInvalid = "Codex 模型列表格式无效";
// "读取 " + agent name + " 功能失败"
inline constexpr const char* kReadFeaturesPrefix = "读取 ";
inline constexpr const char* kReadFeaturesSuffix = " 功能失败";
// "当前模型不支持 " + option + "，请重新选择模型选项"
inline constexpr const char* kOptionUnknownPrefix = "当前模型不支持 ";
inline constexpr const char* kOptionUnknownSuffix = "，请重新选择模型选项";
// "当前模型不支持 " + option + " 的这个值"
inline constexpr const char* kOptionValueSuffix = " 的这个值";
// + option
inline constexpr const char* kOptionUnsupported = "不支持的模型选项：";
}  // namespace errors

// "xhigh" reads "Extra High"; others get an upper-case first letter.
std::string effort_label(std::string_view effort);

// The options for `def` ("codex" by Codex's files, any other entry by
// Claude Code's), with current values from `choices` ({model, effort, fast},
// may be empty) before the agent's own settings. `program` is the located
// executable; `run` runs it for its help, version or model list.
Result<std::vector<ConfigOption>> agent_config_options(const AgentDef& def, const std::string& program,
                                                       const Json& choices, const BoundedRunner& run);

// Adds the arguments for every chosen value but the model (which the command
// line carries already). The first refused choice stops; what was added
// before it stays and the caller drops the list.
Status agent_options_to_args(std::string_view agent_id, std::vector<std::string>& args, const Json& choices,
                             const std::vector<ConfigOption>& options);

// Codex's model list object (with its `models` array): printed by
// `codex debug models`, else read from models_cache.json in the Codex home.
// `program` is the located Codex, none when it was not found.
Result<Json> codex_model_list(const std::optional<std::string>& program, const BoundedRunner& run);

// The first four listed model slugs; empty when the list cannot be read.
std::vector<std::string> codex_fallback_models(const std::optional<std::string>& program, const BoundedRunner& run);

}  // namespace zarp::agent
