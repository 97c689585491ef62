// Opening a protocol session on a fresh connection: initialize, sign in
// where the agent table asks for it, create (or reload) the session, apply
// the user's options, and put the agent into the permission profile this
// system relies on (the "default" approval mode of Antigravity and Kimi CLI,
// OpenCode's "zarp-calendar" agent).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/acp/config_options.h"
#include "zarp/agent/acp/connection.h"
#include "zarp/agent/defs/config_option.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::acp {

namespace errors {
inline constexpr std::string_view kNoImageInput = "当前助手不支持图片输入，请移除图片后重试";
inline constexpr std::string_view kNoSession = "ACP 没有返回会话";
inline constexpr std::string_view kAntigravityNoApprovalMode = "Antigravity 未提供应用审批模式，请更新官方 ACP 运行时";
inline constexpr std::string_view kNoApprovalMode = "ACP 助手没有提供应用审批模式，请更新运行时后重试";
inline constexpr std::string_view kApprovalModeUnconfirmed = "ACP 助手未确认应用审批模式，已停止发送消息";
inline constexpr std::string_view kOpencodeNoPermissionMode = "OpenCode 没有提供应用权限模式，请更新 CLI 后重试";
inline constexpr std::string_view kOpencodeProfileMissing = "OpenCode 未加载应用权限配置，请更新 CLI 或检查配置后重试";
inline constexpr std::string_view kOpencodeModeUnconfirmed = "OpenCode 未确认应用权限模式，已停止发送消息";
}  // namespace errors

// The `version` of clientInfo: the run and one-shot users, and the sign-in
// and model-option flows.
inline constexpr std::string_view kClientVersion = "0.1.0-beta.2";
inline constexpr std::string_view kProbeClientVersion = "0.1.0";
// The OpenCode agent (permission profile) the runtime's configuration names.
inline constexpr std::string_view kOpencodeProfile = "zarp-calendar";

// Which of the three users runs the set-up.
enum class SetupUser : std::uint8_t { one_shot = 0, run = 1, probe = 2 };

struct SessionSetupInput {
  SetupUser user = SetupUser::one_shot;
  std::string agent_id;
  std::optional<std::string> auth_method;
  std::filesystem::path folder;      // sent as cwd
  Json mcp_servers = Json::array();  // the run's entries; empty for the others
  Json requested = Json::object();   // option id -> wanted value
  std::size_t image_count = 0;
  std::optional<std::string> resume;  // run user only
  // OpenCode's full model list; empty: the step is skipped (probes).
  ModelListSource full_model_list;
  // Pauses between sign-in attempts and the OpenCode profile wait.
  std::chrono::milliseconds auth_retry_pause{500};
  std::chrono::milliseconds opencode_profile_wait{5000};
};

struct SessionSetup {
  std::string session_id;
  Json state;  // the session result as the set-up left it
};

Result<SessionSetup> acp_session_setup(AcpConnection& connection, const AcpClientHooks& hooks,
                                       const SessionSetupInput& input);

// The `params` of initialize for a user.
Json acp_initialize_params(SetupUser user);

// The result's sessionId (an empty text included), else the fallback when
// allowed and given.
std::optional<std::string> acp_session_id(const Json& result, const std::optional<std::string>& fallback,
                                          bool fallback_allowed);

// The request that puts the session into the "default" approval mode: its
// method and params; nothing when the agent offers no modes; the failure
// kNoApprovalMode when what it offers lacks "default".
struct ModeRequest {
  std::string method;
  Json params;
};
Result<std::optional<ModeRequest>> acp_approval_mode_request(const Json& state, const std::string& session_id);

// Switches an OpenCode session to the "zarp-calendar" profile (waiting up to
// `wait` for the agent to announce it) and restores the model chosen
// before. Works on a copy of the state.
Status opencode_permission_mode(AcpConnection& connection, const std::string& session_id, const Json& state,
                                const AcpClientHooks& hooks,
                                std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

// Whether a session/load failure means the agent no longer knows the
// session (then a new one is made).
bool acp_session_not_found(std::string_view error_text);

}  // namespace zarp::agent::acp
