// The set-up step that makes the process's registry of stoppable model calls
// (ByokRuns) before the page can send its first call or stop.
#pragma once

#include "zarp/app/setup/setup_hook.h"

namespace zarp::setup {

SetupStep byok_runs_step();

}  // namespace zarp::setup
