/*
 * Runs one agent program in a folder of its own and hands back the options its protocol session
 * reports. Folder, model list, start and probe follow in that order, and the first failure ends
 * the call. The folder guard spans every step after its creation, so early returns clean up as
 * well.
 */
#include "zarp/agent/options/fresh_probe.h"

#include <system_error>

#include "zarp/agent/defs/command_line.h"
#include "zarp/agent/sandbox/agent_start.h"

namespace zarp::agent::options {

namespace fs = std::filesystem;

namespace {

// The probe's folder goes with everything in it when the call returns.
struct RemovedFolder {
  fs::path path;
  // The error_code overload keeps a failed removal from throwing out of a destructor, which would
  // end the process.
  ~RemovedFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

}  // namespace

Result<std::vector<ConfigOption>> agent_probe_fresh(const oneshot::OnceEnvironment& env, const AgentDef& def,
                                                    const fs::path& program, const FreshProbe& probe) {
  // Inside the private runtime folder, made 0700 by mkdir itself: never an
  // existing folder, never a moment readable by others.
  Result<fs::path> parent = env.folder_parent ? env.folder_parent() : fail(std::string(probe.folder_error));
  if (!parent) return fail(std::string(probe.folder_error));
  Result<fs::path> made = acp::probe_folder_create(*parent, probe.folder_prefix);
  if (!made) return fail(std::string(probe.folder_error));
  // Declared before the child and the probe input, so it is destroyed after them.
  const RemovedFolder folder{*made};

  std::vector<ConfigOptionValue> model_list;
  if (probe.model_list) model_list = ZARP_TRY(probe.model_list(folder.path));

  const AgentInvocation invocation =
      agent_command_args(def, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ask");
  ChildProcess agent = ZARP_TRY(sandbox::agent_command_prepare(env.places, def.id, program, invocation, folder.path));

  acp::ProbeInput input{std::move(agent)};
  input.folder = folder.path;
  input.auth_method = probe.auth_method;
  // Selections that are not a JSON object, such as null, count as none chosen.
  input.selections = probe.selections.is_object() ? probe.selections : Json::object();
  input.model_list = std::move(model_list);
  input.limit_seconds = probe.limit_seconds;
  input.sign_in = probe.sign_in;
  return acp::agent_probe_run(std::move(input));
}

}  // namespace zarp::agent::options
