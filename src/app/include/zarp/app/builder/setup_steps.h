// The set-up hook of this build: the steps whose services exist, each at its
// fixed place (see setup/setup_hook.h).
#pragma once

#include "zarp/app/setup/setup_hook.h"
#include "zarp/commands/dispatch/command.h"

namespace zarp::builder {

// `registry` gains the commands of services the steps make (the plugin host).
setup::SetupHook make_setup_hook(dispatch::CommandRegistry& registry);
setup::SetupContext make_setup_context(shell::App& app);

}  // namespace zarp::builder
