/*
 * Wraps process_byok_runs() as a set-up step that reports ok once the call has returned.
 */
#include "zarp/app/setup/byok_runs_step.h"

#include "zarp/agent/model_requests/byok_runs.h"

namespace zarp::setup {

SetupStep byok_runs_step() {
  return {"byok-runs", [](SetupContext&) -> Status {
            agent::models::process_byok_runs();
            return ok();
          }};
}

}  // namespace zarp::setup
