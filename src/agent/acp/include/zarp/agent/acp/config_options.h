// The model and the other settings an Agent Client Protocol session offers:
// read from the session state (its `configOptions`, or the older `models`),
// checked against the user's choices and applied with
// session/set_config_option or session/set_model. OpenCode lists only part
// of its models in a session; its full list comes from `opencode models`.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/acp/connection.h"
#include "zarp/agent/defs/config_option.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::acp {

namespace errors {
// + key, or + key + kOptionValueSuffix
inline constexpr std::string_view kOptionUnsupported = "ACP 当前模型不支持 ";
inline constexpr std::string_view kOptionValueSuffix = " 的这个值";
inline constexpr std::string_view kNoUpdatedOptions = "ACP 没有返回更新后的模型选项";
inline constexpr std::string_view kOpencodeMissing = "没有找到 OpenCode";
inline constexpr std::string_view kOpencodeListFailed = "读取 OpenCode 完整模型列表失败，请重试";
inline constexpr std::string_view kOpencodeNoModels =
    "OpenCode 没有返回可用模型，请先在终端运行 opencode auth login 连接模型服务商";
}  // namespace errors

inline constexpr int kOpencodeModelListSeconds = 20;

// The options of the session state: its recognised configOptions when one of
// them is the model; else those plus one model option built from `models`.
std::vector<ConfigOption> acp_session_config_options(const Json& state);

// Puts a full model list into the state: the options of its model option,
// else the availableModels of its `models`. No choices: no change.
void acp_merge_model_choices(Json& state, const std::vector<ConfigOptionValue>& choices);

// The program's standard output trimmed, run with PATH = `search_path` in
// `folder` for at most `limit_seconds`; nothing when it did not start, did
// not end in time, exited with another status than 0 or printed invalid
// UTF-8.
std::optional<std::string> agent_cli_output(const std::string& program, const std::vector<std::string>& args,
                                            const std::optional<std::filesystem::path>& folder, int limit_seconds,
                                            const std::string& search_path);

// OpenCode's full model list (`opencode models`, run in HOME, else
// USERPROFILE, else `folder`), in the order printed.
Result<std::vector<ConfigOptionValue>> opencode_model_list(const std::filesystem::path& folder);
// The same with the program looked up on, and run with, `search_path`.
Result<std::vector<ConfigOptionValue>> opencode_model_list_on(const std::filesystem::path& folder,
                                                              const std::string& search_path);

// Where the full model list comes from; opencode_model_list in the program.
using ModelListSource = std::function<Result<std::vector<ConfigOptionValue>>(const std::filesystem::path& folder)>;

// Applies the requested options (`model` first, then the others by key);
// `state` follows what the agent answers. For OpenCode a model missing from
// the session is looked up in `full_list` (none: skip that step). The first
// failure ends the step; options applied before it stay applied.
Status acp_apply_config_options(AcpConnection& connection, const AcpClientHooks& hooks, const std::string& session_id,
                                Json& state, const Json& requested, std::string_view agent_id,
                                const std::filesystem::path& folder, const ModelListSource& full_list);

// Step 2 alone: the requested options applied in order to the state.
Status acp_apply_requested_options(AcpConnection& connection, const AcpClientHooks& hooks,
                                   const std::string& session_id, Json& state, const Json& requested);

// The value search of option lists: `value` among the option objects,
// nested groups (`options` arrays) searched depth first.
bool acp_options_offer(const Json& options, std::string_view value);

// The first element of `configOptions` whose category (else id) is `what`.
const Json* acp_find_option(const Json& config_options, std::string_view what);

}  // namespace zarp::agent::acp
