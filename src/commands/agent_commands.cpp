// Thin commands over the agent runtime: each reads its arguments, moves the
// blocking work onto the pool and answers with the body's value or its one
// failure text. A worker that dies answers with the command's own fixed text
// or value, never with a generic one.
#include "zarp/commands/agent_commands.h"

#include <cstdlib>

#include "zarp/agent/byok/settings.h"
#include "zarp/agent/chatgpt/catalogue.h"
#include "zarp/agent/chatgpt/login.h"
#include "zarp/agent/chatgpt/settings.h"
#include "zarp/agent/defs/config_option.h"
#include "zarp/agent/detect/detection.h"
#include "zarp/agent/folders/run_folders.h"
#include "zarp/agent/mod/model_lists.h"
#include "zarp/agent/mod/terminal_login.h"
#include "zarp/agent/oneshot/probe.h"
#include "zarp/agent/options/antigravity_sign_in.h"
#include "zarp/agent/options/model_options.h"
#include "zarp/agent/process/login_path.h"
#include "zarp/agent/registry/agent_runs.h"
#include "zarp/agent/run/agent_run.h"
#include "zarp/base/fs.h"
#include "zarp/base/this_executable.h"
#include "zarp/commands/agent_environment.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/commands/dispatch/worker_death.h"
#include "zarp/db/main_database.h"
#include "zarp/runtime/contained.h"
#include "zarp_build_settings.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::guarded_job;
using dispatch::Json;
using dispatch::rejects;

namespace {

namespace texts {
// Answers for a dead worker only; an ordinary failure keeps the text its body returned.
inline constexpr std::string_view kStartDied = "AI 启动失败";
inline constexpr std::string_view kWaitDied = "等待 Agent 失败";
inline constexpr std::string_view kModelsDied = "读取模型失败";
inline constexpr std::string_view kProbeDied = "测试未能完成，请重试";
}  // namespace texts

// For text the program's own serializers have just written. A parse failure has no error path
// here, so input from a page must not be passed through it.
Json parsed(const std::string& compact) { return parse_json(compact).value(); }

// Starts a run and answers with its id as soon as agent_run_start returns. That id is what
// agent_wait, agent_stop and agent_reap take to refer to the run.
Result<BlockingJob> agent_start(CommandCall& call) {
  agent::run::StartRequest request = ZARP_TRY(
      read_arg_with<agent::run::StartRequest>(call.name(), call.args(), "request", agent::run::start_request_read));
  // Made before the job because it needs the call's app. Its emit callback keeps a reference to
  // that app, so the app has to outlive the run.
  agent::run::RunEnvironment env = program_run_environment(call.app);
  return guarded_job(
      [env = std::move(env), request = std::move(request)]() -> Result<Json> {
        std::string run_id = ZARP_TRY(agent::run::agent_run_start(env, request));
        Json answer = Json::object();
        answer["runId"] = std::move(run_id);
        return answer;
      },
      rejects(texts::kStartDied));
}

// Occupies a worker until run_wait returns, so several waits can hold several workers at once. It
// takes the output from the same process-wide table that agent_start fills.
Result<BlockingJob> agent_wait(CommandCall& call) {
  std::string run_id = ZARP_TRY(arg<std::string>(call, "runId"));
  return guarded_job(
      [run_id = std::move(run_id)]() -> Result<Json> {
        agent::RunOutput output = ZARP_TRY(agent::run_wait(agent::agent_runs(), run_id));
        return parsed(agent::run_output_json(output));
      },
      rejects(texts::kWaitDied));
}

// Runs on the main thread, so it gets through even while agent_wait holds a worker. A false answer
// from the table becomes the "run ended" error, so stopping the same finished run again is
// reported and not ignored.
Result<Json> agent_stop(CommandCall& call) {
  std::string run_id = ZARP_TRY(arg<std::string>(call, "runId"));
  if (!agent::run_registry_stop(agent::agent_runs(), run_id)) return fail(std::string(agent::errors::kRunEnded));
  return Json(nullptr);
}

Result<BlockingJob> agent_reap(CommandCall& call) {
  std::string run_id = ZARP_TRY(arg<std::string>(call, "runId"));
  return BlockingJob([run_id = std::move(run_id)]() -> Result<Json> {
    // The same folder that program_once_environment supplies as folder_parent. The two calls must
    // keep using one identifier, or the reaping would look in a different place from where the
    // runs put their folders.
    std::filesystem::path runtime = ZARP_TRY(private_runtime_dir(config::kAppIdentifier));
    return Json(ZARP_TRY(agent::folders::agent_reap(runtime, run_id)));
  });
}

// Leaving out "force" counts as false. A dead worker answers with an empty list, so the caller
// sees no agents and no error.
Result<BlockingJob> agent_detect(CommandCall& call) {
  bool force = ZARP_TRY(dispatch::optional_arg<bool>(call, "force")).value_or(false);
  return guarded_job(
      [force]() -> Result<Json> { return parsed(agent::detected_agents_json(agent::agent_detect_all(force))); },
      [] { return Result<Json>(Json::array()); });
}

// Detects one agent anew and answers with it alone, where agent_detect covers them all. An unknown
// id fails before any detection is tried.
Result<BlockingJob> agent_refresh(CommandCall& call) {
  std::string agent_id = ZARP_TRY(arg<std::string>(call, "agentId"));
  return BlockingJob([agent_id = std::move(agent_id)]() -> Result<Json> {
    const agent::AgentDef* def = agent::agent_def_find(agent_id);
    if (def == nullptr) return fail(std::string(agent::mod::errors::kUnknownAssistant));
    return parsed(agent::detected_agent_json(agent::agent_detect_one(*def)));
  });
}

// Probe outcomes, bad ones included, come back as a value and not as a rejection, so the caller
// reads a single shape.
Result<BlockingJob> agent_probe(CommandCall& call) {
  std::string agent_id = ZARP_TRY(arg<std::string>(call, "agentId"));
  return guarded_job(
      [agent_id = std::move(agent_id)]() -> Result<Json> {
        return parsed(
            agent::oneshot::probe_result_json(agent::oneshot::agent_probe_run(program_once_environment(), agent_id)));
      },
      [] {
        // Mirrors a failed probe: not successful, state "error", the fixed text as its message and
        // an empty last field. The values are positional, so a change to the order of the result's
        // fields must be followed here.
        return Result<Json>(
            parsed(agent::oneshot::probe_result_json({false, "error", std::string(texts::kProbeDied), ""})));
      });
}

// Antigravity signs in inside the application through its own protocol;
// afterwards it is detected again so that the cache shows the new state.
Result<Json> antigravity_login() {
  agent::options::SignInEnvironment env;
  env.agents = program_once_environment();
  // A failed sign-in returns from here, before the new detection, so the cached state is left as
  // it was.
  ZARP_TRY_STATUS(agent::options::antigravity_sign_in(env));
  // The outcome of this detection is dropped on purpose: the sign-in has already succeeded, and
  // the command answers with null either way.
  if (const agent::AgentDef* def = agent::agent_def_find(agent::options::kAntigravityAgentId)) {
    (void)agent::agent_detect_one(*def);
  }
  return Json(nullptr);
}

// Chooses between two ways to sign in. Refusals that need only the id are given before a job is
// made; detection and the terminal launch happen on a worker.
Result<BlockingJob> agent_login(CommandCall& call) {
  std::string agent_id = ZARP_TRY(arg<std::string>(call, "agentId"));
  // Must come before the argument check below, since this agent does not use the terminal login
  // and that check has no bearing on it.
  if (agent_id == agent::options::kAntigravityAgentId) return BlockingJob(antigravity_login);
  // No login arguments for an id means there is no command to run in a terminal, so the call is
  // refused at once.
  if (agent::mod::agent_login_args(agent_id).empty()) return fail(std::string(agent::mod::errors::kLoginUnsupported));
  return BlockingJob([agent_id = std::move(agent_id)]() -> Result<Json> {
    const agent::AgentDef* def = agent::agent_def_find(agent_id);
    if (def == nullptr) return fail(std::string(agent::mod::errors::kUnknownAssistant));
    // Detects again at the moment of login, so the path handed to the terminal is current and not
    // one remembered from an earlier listing.
    agent::DetectedAgent detected = agent::agent_detect_one(*def);
    // Both conditions are needed: path is optional and is dereferenced below, so an agent without
    // one has to stop here.
    if (!detected.available || !detected.path) return fail(std::string(agent::mod::errors::kAssistantMissing));
    std::filesystem::path data = ZARP_TRY(db::app_support_dir());
    // getenv returns null when the variable is unset. It is turned into an empty string below
    // because building a string from a null pointer is undefined.
    const char* terminal = std::getenv("TERMINAL");
    const std::filesystem::path self = ZARP_TRY(this_executable());
    // Success means only that agent_terminal_login returned without an error. Nothing detects the
    // agent again afterwards, unlike antigravity_login, so a caller that wants the new state has
    // to ask with agent_refresh.
    ZARP_TRY_STATUS(agent::mod::agent_terminal_login(agent_id, *detected.path, self, data,
                                                     agent::login_path_inputs_from_environment().shell,
                                                     terminal != nullptr ? terminal : "", agent::login_shell_path()));
    return Json(nullptr);
  });
}

// The login shell's search path is used both to ask for the list and, through the runner, to start
// the program, so both steps look in the same folders.
Result<BlockingJob> agent_codex_models(CommandCall&) {
  return guarded_job(
      []() -> Result<Json> {
        const std::string path = agent::login_shell_path();
        auto models = ZARP_TRY(agent::mod::codex_model_list_task(path, program_once_environment().runner));
        return agent::mod::model_choices_json(models);
      },
      rejects(texts::kModelsDied));
}

// Takes the same steps as agent_codex_models and shares its text for a dead worker; only the list
// task differs.
Result<BlockingJob> agent_cursor_models(CommandCall&) {
  return guarded_job(
      []() -> Result<Json> {
        const std::string path = agent::login_shell_path();
        auto models = ZARP_TRY(agent::mod::cursor_model_list_task(path, program_once_environment().runner));
        return agent::mod::model_choices_json(models);
      },
      rejects(texts::kModelsDied));
}

// Checks the outer shape and nothing more. An empty object passes and so do unknown keys, while an
// array or a string is refused with a text ending in "expected a map".
Result<Json> selections_read(const Json& value) {
  if (!value.is_object()) return fail("invalid type: " + describe_unexpected(value) + ", expected a map");
  return value;
}

// The hosted account's model ("chatgpt://plan") has the options its
// catalogue knows; every other connection is read on the blocking pool.
Result<Json> model_options_answer(const agent::options::ModelOptionsRequest& request) {
  namespace cg = agent::chatgpt;
  // All three conditions must hold: the own-key agent, an endpoint in the request, and the hosted
  // address. The presence test comes before the base URL is read, because expected_byok is
  // optional. Anything else falls through to the general reader.
  if (request.agent_id == agent::options::kOwnKeyAgentId && request.expected_byok &&
      agent::byok::is_chatgpt_base_url(request.expected_byok->base_url)) {
    return parsed(agent::config_options_json(
        cg::chatgpt_model_options(cg::process_chatgpt_places(), cg::chatgpt_settings(), request.expected_byok->model)));
  }
  agent::options::ModelOptionsEnvironment env;
  env.agents = program_once_environment();
  return parsed(agent::config_options_json(ZARP_TRY(agent::options::read_model_options(env, request))));
}

// Collects the three arguments one after the other, so the first bad one decides the error text.
// The finished request is moved into the job.
Result<BlockingJob> agent_model_options(CommandCall& call) {
  agent::options::ModelOptionsRequest request;
  request.agent_id = ZARP_TRY(arg<std::string>(call, "agentId"));
  request.selections = ZARP_TRY(read_arg_with<Json>(call.name(), call.args(), "selections", selections_read));
  // May be absent. The request then has no endpoint, and model_options_answer takes the general
  // path even for the own-key agent.
  request.expected_byok = ZARP_TRY(read_optional_arg_with<agent::byok::ByokEndpoint>(
      call.name(), call.args(), "expectedByok", agent::byok::byok_endpoint_from_json));
  return model_options_job([request = std::move(request)] { return model_options_answer(request); });
}

}  // namespace

// Takes the reader as a parameter, so the handling of a dead worker is separate from what is being
// read. It stands outside the unnamed namespace because the header's users can call it too.
BlockingJob model_options_job(std::function<Result<Json>()> read) {
  return guarded_job(std::move(read), rejects(kModelOptionsDied));
}

// Only agent_stop runs on the main thread. Were it a blocking job, it could be left waiting behind
// the runs it should end.
void register_agent_commands(dispatch::CommandRegistry& registry) {
  registry.add_blocking("agent_start", agent_start);
  registry.add_blocking("agent_wait", agent_wait);
  registry.add("agent_stop", dispatch::Kind::main_thread, agent_stop);
  registry.add_blocking("agent_reap", agent_reap);
  registry.add_blocking("agent_detect", agent_detect);
  registry.add_blocking("agent_refresh", agent_refresh);
  registry.add_blocking("agent_probe", agent_probe);
  registry.add_blocking("agent_login", agent_login);
  registry.add_blocking("agent_codex_models", agent_codex_models);
  registry.add_blocking("agent_cursor_models", agent_cursor_models);
  registry.add_blocking("agent_model_options", agent_model_options);
}

}  // namespace zarp::commands
