// The island's commands: snapshots, preferences, opening an agent session,
// acknowledgements of island actions and the agent-session relay.
#pragma once

#include <filesystem>
#include <functional>

#include "zarp/base/result.h"
#include "zarp/commands/dispatch/command.h"
#include "zarp/island/bridge.h"

namespace zarp::commands {

// `runtime_dir`: the program's private runtime folder, where pasted images go.
void register_island_commands(dispatch::CommandRegistry& registry, island::IslandBridge& bridge,
                              std::function<Result<std::filesystem::path>()> runtime_dir);

}  // namespace zarp::commands
