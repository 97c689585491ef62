/*
 * Collects named set-up steps and runs them in the order of kSetupOrder, whatever order they were
 * added in. add() keeps the list sorted, so run() walks it as it stands and ends at the first
 * failing step. menu_step() reports its own failure and returns ok, so the steps after it still
 * run.
 */
#include "zarp/app/setup/setup_hook.h"

#include <algorithm>
#include <stdexcept>

namespace zarp::setup {

namespace {

std::size_t place_of(std::string_view name) {
  auto it = std::find(std::begin(kSetupOrder), std::end(kSetupOrder), name);
  if (it == std::end(kSetupOrder)) throw std::logic_error("unknown set-up step: " + std::string(name));
  return static_cast<std::size_t>(it - std::begin(kSetupOrder));
}

}  // namespace

void SetupHook::add(SetupStep step) {
  const std::size_t place = place_of(step.name);
  for (const auto& s : steps_)
    if (s.name == step.name) throw std::logic_error("set-up step added twice: " + step.name);
  // With places 0 and 2 present, a step of place 1 goes in before the one at 2. With no later
  // step, at is end() and the new one is appended.
  auto at = std::find_if(steps_.begin(), steps_.end(), [&](const SetupStep& s) { return place_of(s.name) > place; });
  steps_.insert(at, std::move(step));
}

Status SetupHook::run(SetupContext& context) const {
  for (const auto& step : steps_) ZARP_TRY_STATUS(step.run(context));
  return ok();
}

std::vector<std::string> SetupHook::step_names() const {
  std::vector<std::string> names;
  for (const auto& s : steps_) names.push_back(s.name);
  return names;
}

SetupStep menu_step(std::function<Status(SetupContext&)> build_menu) {
  return SetupStep{"menu", [build = std::move(build_menu)](SetupContext& context) -> Status {
                     Status built = build(context);
                     if (!built.ok()) context.report(std::string(errors::kMenuPrefix) + built.error());
                     return ok();
                   }};
}

}  // namespace zarp::setup
