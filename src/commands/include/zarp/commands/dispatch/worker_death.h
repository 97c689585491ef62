// Commands whose blocking worker may die answer with a fixed text or value of
// their own rather than the dispatcher's generic one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "zarp/commands/dispatch/command.h"
#include "zarp/runtime/contained.h"

namespace zarp::dispatch {

// The job, with `on_death` answering when it throws.
inline BlockingJob guarded_job(BlockingJob job, std::function<Result<Json>()> on_death) {
  return [job = std::move(job), on_death = std::move(on_death)] { return runtime::catch_everything(job, on_death); };
}

// A dying worker rejects the call with `text`.
inline std::function<Result<Json>()> rejects(std::string_view text) {
  return [text] { return Result<Json>(fail(std::string(text))); };
}

}  // namespace zarp::dispatch
