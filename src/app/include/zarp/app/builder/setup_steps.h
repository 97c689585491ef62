// The set-up hook of this build: the steps whose services exist, each at its
// fixed place (see setup/setup_hook.h).
#pragma once

#include "zarp/app/setup/setup_hook.h"

namespace zarp::builder {

setup::SetupHook make_setup_hook();
setup::SetupContext make_setup_context(shell::App& app);

}  // namespace zarp::builder
