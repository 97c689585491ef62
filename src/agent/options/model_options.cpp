/*
 * Answers which options a connection offers by choosing one of three roads: the saved own-key
 * status, an agent's own listing, or a protocol probe in a fresh folder. The agent must be in the
 * table and its program found before the last two part, so an unknown id or a missing program
 * fails the same way on both.
 */
#include "zarp/agent/options/model_options.h"

#include "zarp/agent/acp/config_options.h"
#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/defs/model_options.h"
#include "zarp/agent/options/fresh_probe.h"

namespace zarp::agent::options {

Result<std::vector<ConfigOption>> read_model_options(const ModelOptionsEnvironment& env,
                                                     const ModelOptionsRequest& request) {
  // Exact match only: "byok " with a trailing blank goes on to the agent table and is answered as
  // an unknown connection.
  if (request.agent_id == kOwnKeyAgentId) {
    const byok::ByokStatus status = byok::byok_status_read(env.byok_places());
    ZARP_TRY_STATUS(byok::byok_expected_check(status.base_url, status.model, request.expected_byok));
    return byok::byok_model_options(status.base_url, status.model);
  }
  return read_agent_model_options(env, request.agent_id, request.selections);
}

Result<std::vector<ConfigOption>> read_agent_model_options(const ModelOptionsEnvironment& env,
                                                           std::string_view agent_id, const Json& selections) {
  const AgentDef* def = agent_def_find(agent_id);
  if (def == nullptr) return fail(std::string(errors::kUnknownConnection));
  const std::string search_path = env.agents.search_path ? env.agents.search_path() : std::string();
  std::optional<std::string> program = agent_program_locate(*def, search_path, env.agents.runner);
  if (!program) return fail(std::string(errors::kNotFoundPrefix) + std::string(def->name));
  // Agents without the protocol are answered here, before any folder is made.
  if (def->transport != AgentTransport::acp_json_rpc) {
    return agent_config_options(*def, *program, selections.is_object() ? selections : Json::object(),
                                env.agents.runner);
  }

  FreshProbe probe{kModelsFolderPrefix, errors::kCannotCreateFolder};
  if (def->auth_method) probe.auth_method = std::string(*def->auth_method);
  probe.selections = selections;
  probe.limit_seconds = env.probe_seconds;
  if (def->id == "opencode") {
    // Captures the path the program was located on, so the listing searches the same folders.
    probe.model_list = [search_path](const std::filesystem::path& folder) {
      return acp::opencode_model_list_on(folder, search_path);
    };
  }
  return agent_probe_fresh(env.agents, *def, *program, probe);
}

}  // namespace zarp::agent::options
