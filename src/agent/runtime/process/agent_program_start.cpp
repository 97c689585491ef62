#include "zarp/agent/process/agent_program_start.h"

#include <memory>
#include <mutex>
#include <utility>

namespace zarp::agent {
namespace {

std::mutex starter_mutex;
std::shared_ptr<const AgentProgramStarter> installed;

std::shared_ptr<const AgentProgramStarter> current_starter() {
  std::lock_guard lock(starter_mutex);
  return installed;
}

}  // namespace

void agent_program_starter_set(AgentProgramStarter starter) {
  std::lock_guard lock(starter_mutex);
  installed = starter ? std::make_shared<const AgentProgramStarter>(std::move(starter)) : nullptr;
}

Result<ChildProcess> agent_program_start(const ChildSpec& spec) {
  const std::shared_ptr<const AgentProgramStarter> starter = current_starter();
  if (!starter) return ChildProcess::start(spec);
  return (*starter)(spec);
}

CommandResult agent_program_run_until(const ChildSpec& command, int limit_seconds,
                                      const std::function<bool(std::string_view stdout_so_far)>& done_early) {
  return command_run_started_by(command, limit_seconds, done_early, agent_program_start);
}

CommandResult agent_program_run(const ChildSpec& command, int limit_seconds) {
  return agent_program_run_until(command, limit_seconds, nullptr);
}

}  // namespace zarp::agent
