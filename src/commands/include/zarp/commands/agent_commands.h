// The agent run, discovery and model-list commands of the front end.
#pragma once

#include <functional>
#include <string_view>

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

// agent_model_options rejects with this when its worker dies.
inline constexpr std::string_view kModelOptionsDied = "读取模型选项失败";

void register_agent_commands(dispatch::CommandRegistry& registry);

// The blocking job of agent_model_options around its body `read`.
dispatch::BlockingJob model_options_job(std::function<Result<dispatch::Json>()> read);

}  // namespace zarp::commands
