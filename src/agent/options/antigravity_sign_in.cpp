#include "zarp/agent/options/antigravity_sign_in.h"

#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/options/fresh_probe.h"

namespace zarp::agent::options {

Status antigravity_sign_in(const SignInEnvironment& env) {
  const AgentDef* def = agent_def_find(kAntigravityAgentId);
  const std::string search_path = env.agents.search_path ? env.agents.search_path() : std::string();
  std::optional<std::string> program =
      def != nullptr ? agent_program_locate(*def, search_path, env.agents.runner) : std::nullopt;
  if (!program) return fail(std::string(errors::kAntigravityMissing));

  FreshProbe probe{kLoginFolderPrefix, errors::kCannotCreateLoginFolder};
  probe.auth_method = std::string(kAntigravityAuthMethod);
  probe.limit_seconds = env.limit_seconds;
  probe.sign_in = env.browser;
  // The options the signed-in session reports are not needed: answering
  // them at all is the sign-in's success.
  ZARP_TRY(agent_probe_fresh(env.agents, *def, *program, probe));
  return ok();
}

}  // namespace zarp::agent::options
