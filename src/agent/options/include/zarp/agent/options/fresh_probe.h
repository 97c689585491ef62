// An agent program that speaks the Agent Client Protocol, started afresh in a
// private folder of its own and probed (zarp/agent/acp/probe.h): the shared
// road of the model-option reading and the in-app Antigravity sign-in. The
// folder is made 0700 in one step inside the application's private runtime
// folder and is gone, with the agent's whole process group, when the call
// returns, whatever happened. Blocks for at most the probe's limit.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/agent/acp/probe.h"
#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/defs/config_option.h"
#include "zarp/agent/oneshot/once.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::options {

// Reads a full model list with the probe's folder at hand (OpenCode's).
using ModelListReader = std::function<Result<std::vector<ConfigOptionValue>>(const std::filesystem::path& folder)>;

struct FreshProbe {
  std::string_view folder_prefix;  // the folder's name before its unique part
  std::string_view folder_error;   // the answer when the folder cannot be made
  std::optional<std::string> auth_method{};
  Json selections = Json::object();
  ModelListReader model_list{};  // none: no full model list
  int limit_seconds = acp::kOptionsProbeSeconds;
  std::optional<acp::SignInHandle> sign_in{};  // none: options mode
};

// Makes the folder, reads the model list, starts `program` there as `def`
// with the mode "ask" and runs the probe. The first failure's text.
Result<std::vector<ConfigOption>> agent_probe_fresh(const oneshot::OnceEnvironment& env, const AgentDef& def,
                                                    const std::filesystem::path& program, const FreshProbe& probe);

}  // namespace zarp::agent::options
