/*
 * Runs an agent's sign-in command on the terminal, in the sandbox, and waits for its exit status.
 * The private folder is declared before the child, so it lasts as long as the command runs and is
 * removed on every return after that.
 */
#include "zarp/agent/oneshot/sign_in.h"

#include "once_folder.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/base/child_process.h"

namespace zarp::agent::oneshot {

Result<int> agent_sign_in_on_terminal(const OnceEnvironment& env, std::string_view agent_id,
                                      const std::filesystem::path& program, const std::vector<std::string>& args) {
  Result<std::filesystem::path> parent =
      env.folder_parent ? env.folder_parent() : fail(std::string(errors::kCannotCreateFolder));
  if (!parent) return fail(std::string(errors::kCannotCreateFolder));
  OnceFolder folder = ZARP_TRY(OnceFolder::create(*parent));
  AgentInvocation invocation{args, std::nullopt, false};
  invocation.on_terminal = true;
  ChildProcess child =
      ZARP_TRY(sandbox::agent_command_prepare(env.places, agent_id, program, invocation, folder.path()));
  ChildOutput ended = ZARP_TRY(child.finish());
  if (ended.exit_code) return *ended.exit_code;
  // Without an exit code the signal is reported the way shells do it: signal 15 gives 143.
  return 128 + ended.signal;
}

}  // namespace zarp::agent::oneshot
