/*
 * Assembles the environments that agent code receives in place of reaching for process-wide state
 * itself. The one-shot environment gathers folders, search path, proxy and a program runner; the
 * run environment contains it and adds the run table, the search registry and the event output.
 * Many entries are callables, so their lookup happens when they are used and a failure appears at
 * that point.
 */
#include "zarp/commands/agent_environment.h"

#include "zarp/agent/detect/path_runner.h"
#include "zarp/agent/process/login_path.h"
#include "zarp/agent/sandbox/net_gate.h"
#include "zarp/base/fs.h"
#include "zarp/base/this_executable.h"
#include "zarp/db/main_database.h"
#include "zarp/search_index/registry.h"
#include "zarp/system_proxy/system_proxy.h"
#include "zarp_build_settings.h"

namespace zarp::commands {

namespace {

// The desktop's proxy settings reader, made once.
const system_proxy::SystemProxy& desktop_proxy() {
  // Lives as long as the process, so the plain pointer stored in places.proxy stays valid in every
  // copy of the environment.
  static const std::unique_ptr<system_proxy::SystemProxy> proxy = system_proxy::gsettings_system_proxy();
  return *proxy;
}

}  // namespace

agent::oneshot::OnceEnvironment program_once_environment() {
  agent::oneshot::OnceEnvironment env;
  env.places.environment = agent::sandbox::process_environment();
  env.places.data_folder = [] { return db::app_support_dir(); };
  env.places.identifiers = {config::kAppIdentifier, config::kDevAppIdentifier};
  // A failure is not reported here: runtime_folder keeps its default and the environment is still
  // returned. folder_parent repeats the lookup and passes its error on.
  if (Result<std::filesystem::path> runtime = private_runtime_dir(config::kAppIdentifier); runtime.ok()) {
    env.places.runtime_folder = *runtime;
  }
  env.places.migrate_legacy = [] { return agent::sandbox::legacy_credentials_migrate(); };
  env.places.search_path = [] { return agent::login_shell_path(); };
  env.places.proxy = &desktop_proxy();
  // Installed beside the program, in the build tree as well.
  if (Result<std::filesystem::path> self = this_executable(); self.ok())
    env.places.net_helper = self->parent_path() / agent::sandbox::kNetHelperName;
  env.folder_parent = [] { return private_runtime_dir(config::kAppIdentifier); };
  env.search_path = [] { return agent::login_shell_path(); };
  // Asks for the login shell's path on each run, so callers supply only the program, its arguments
  // and a time limit.
  env.runner = [](const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds limit) {
    return agent::run_with_search_path(program, args, limit, agent::login_shell_path());
  };
  return env;
}

agent::run::RunEnvironment program_run_environment(shell::App& app) {
  agent::run::RunEnvironment env;
  env.once = program_once_environment();
  // Borrowed pointers to process-wide objects; the environment does not own them.
  env.runs = &agent::agent_runs();
  env.search = &search_index::process_registry();
  // Holds the app by reference, so the app must outlive every copy of this callback. An event
  // whose JSON does not parse is dropped silently, as the callback returns nothing.
  env.emit = [&app](agent::AgentEvent event) {
    Result<Json> payload = parse_json(agent::agent_event_json(event));
    if (payload.ok()) app.emit_all(std::string(agent::kAgentEventName), *payload);
  };
  env.data_folder = [] { return db::app_support_dir(); };
  return env;
}

}  // namespace zarp::commands
