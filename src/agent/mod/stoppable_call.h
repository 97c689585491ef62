// One model call that agent_byok_stop can end: registered under the caller's
// run id, or under a private flag that nothing outside can set when the
// caller gave none. The work watches the flag itself (an agent run every
// 40 ms, a model request at once); a stop that came before the work, during
// it or just after it ends the call with "已停止". The registration goes when
// the call returns, whatever happened, which also stops an agent still running.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "zarp/agent/model_requests/byok_runs.h"

namespace zarp::agent::mod {

using StopFlag = std::shared_ptr<const std::atomic<bool>>;

template <typename T>
Result<T> run_stoppable(models::ByokRuns& runs, const std::optional<std::string>& run_id,
                        const std::function<Result<T>(const StopFlag&)>& work) {
  std::unique_ptr<models::ByokRunRegistration> registration;
  StopFlag stop;
  if (run_id) {
    registration = ZARP_TRY(models::byok_run_register(runs, *run_id));
    stop = registration->stop_flag();
  } else {
    stop = std::make_shared<const std::atomic<bool>>(false);
  }
  if (stop->load()) return fail(models::errors::kStopped);
  Result<T> outcome = work(stop);
  if (stop->load()) return fail(models::errors::kStopped);
  return outcome;
}

}  // namespace zarp::agent::mod
