// The start of an agent run: the turn is checked before anything is made;
// then the run folder with its files and search socket, the prompt and the
// command line are prepared here, and the agent is started by the run's own
// thread (the sandbox ends with the thread that started it), which reports
// back whether the start worked before this call returns.
#include <future>

#include "run_context.h"
#include "zarp/agent/defs/model_options.h"
#include "zarp/agent/folders/private_files.h"
#include "zarp/agent/folders/run_folders.h"
#include "zarp/agent/mcp/read_tools.h"
#include "zarp/agent/mcp/tool_catalogue.h"
#include "zarp/agent/process/agent_output.h"
#include "zarp/agent/prompt/run_prompt.h"
#include "zarp/agent/propose/proposal_tools.h"
#include "zarp/base/utf8.h"
#include "zarp/runtime/contained.h"

namespace zarp::agent::run {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSnapshotFile = "snapshot.json";
constexpr const char* kProposalsFile = "proposals.jsonl";
constexpr const char* kMcpConfigFile = "mcp.json";

prompt::ApprovalMode approval_mode_of(std::string_view mode) {
  if (mode == "full") return prompt::ApprovalMode::full;
  if (mode == "request") return prompt::ApprovalMode::request;
  return prompt::ApprovalMode::automatic;
}

std::string build_prompt(const StartRequest& request, const std::string& message, const std::string& chat_mode,
                         const std::string& approval_mode, bool with_memory) {
  prompt::RunPromptInput input;
  input.message = message;
  input.schedule_json = request.schedule_json;
  input.mode = chat_mode;
  std::string summary = with_memory ? request.memory_summary.value_or("") : std::string();
  input.memory_summary = summary;
  input.history = with_memory ? &request.history : nullptr;
  return prompt::run_prompt_apply_approval(prompt::run_prompt_build(input), chat_mode, approval_mode_of(approval_mode));
}

Status write_run_file(const fs::path& path, std::string_view bytes) {
  if (!folders::write_private_file(path, bytes)) return fail(std::string(errors::kCannotWriteTemp));
  return ok();
}

// Steps 4 to 13 of a start: everything up to the agent's process. A failure
// drops the context, which takes the folder and the socket with it.
Status prepare_run(RunContext& run, const StartRequest& request) {
  const RunEnvironment& env = run.env;
  run.run_id = temp_name_new();
  Result<fs::path> runtime =
      env.once.folder_parent ? env.once.folder_parent() : fail(std::string(folders::errors::kCannotCreateRunFolder));
  if (!runtime) return fail(std::string(folders::errors::kCannotCreateRunFolder));
  run.folder = ZARP_TRY(folders::run_folder_create(*runtime, run.run_id));
  run.search_socket = socket::run_search_socket_open(env.search, run.folder);

  run.snapshot_file = run.folder / kSnapshotFile;
  run.proposals_file = run.folder / kProposalsFile;
  ZARP_TRY_STATUS(write_run_file(run.snapshot_file, request.schedule_json));
  run.snapshot = request.schedule_json;
  // The watcher judges the tool server's approval requests by the server's
  // own tools, run on this run's snapshot.
  run.tool_rules.is_read_tool = [](std::string_view name) { return mcp::is_server_read_tool(name); };
  run.tool_rules.is_app_tool = [](std::string_view name) { return mcp::is_server_tool(name); };
  run.tool_rules.read_tool_call = [snapshot = run.snapshot](std::string_view tool,
                                                            const Json& arguments) -> Result<Json> {
    std::optional<Json> result = mcp::mcp_read_tool_call(snapshot, tool, arguments);
    if (!result) return fail(std::string(tool));
    return std::move(*result);
  };
  run.tool_rules.proposal_from_json = [snapshot = run.snapshot](const Json& value) {
    return propose::proposal_tool_call(value, snapshot);
  };
  ZARP_TRY_STATUS(write_run_file(run.proposals_file, ""));

  const std::string message = trim_unicode_space(request.message);
  run.full_prompt = build_prompt(request, message, run.chat_mode, run.approval_mode, true);
  run.resume_prompt =
      request.resume ? build_prompt(request, message, run.chat_mode, run.approval_mode, false) : run.full_prompt;
  run.current_prompt = run.resume_prompt;
  run.resume = request.resume;
  run.images = request.images;

  const std::string own = ZARP_TRY(env.own_program ? env.own_program() : own_program_path());
  run.mcp_entry = McpServeEntry{own, run.snapshot_file.string(), run.proposals_file.string(), run.chat_mode};
  std::optional<std::string> mcp_config;
  if (run.def->transport == AgentTransport::claude_stream_json) {
    const fs::path config = run.folder / kMcpConfigFile;
    ZARP_TRY_STATUS(write_run_file(config, claude_mcp_config_json(own, run.mcp_entry.snapshot, run.mcp_entry.out,
                                                                  run.chat_mode, run.approval_mode)));
    mcp_config = config.string();
  }

  const std::string_view id = run.def->id;
  const bool full = run.approval_mode == "full";
  run.invocation =
      agent_command_args(*run.def, request.resume, mcp_config, run.mcp_entry, request.model, run.chat_mode);
  if (id == "codex") codex_approval_args(run.invocation.args, run.approval_mode);
  else if (id == "cursor" && full) cursor_full_access_args(run.invocation.args);
  else if ((id == "codebuddy" || id == "claude") && full) bypass_permissions_args(run.invocation.args);

  if (id == "codex") {
    for (const fs::path& image : ZARP_TRY(oneshot::agent_image_files_save(request.images, run.folder))) {
      run.invocation.args.push_back("--image=" + image.string());
    }
  }
  if (id == "opencode") run.invocation.opencode_agent = opencode_agent_definition(run.chat_mode, run.approval_mode);
  run.invocation.full_access = run.chat_mode == "agent" && full;

  run.model_options = request.model_options.value_or(Json::object());
  if ((id == "claude" || id == "codex") && !run.model_options.empty()) {
    Json choices = run.model_options;
    if (request.model) choices["model"] = *request.model;
    auto options = ZARP_TRY(agent_config_options(*run.def, run.program.string(), choices, env.once.runner));
    ZARP_TRY_STATUS(agent_options_to_args(id, run.invocation.args, choices, options));
  }
  if (id == "codex") {
    // The first listed models, without the one this turn asked for.
    for (std::string& slug : codex_fallback_models(run.program.string(), env.once.runner)) {
      if (slug != request.model) run.fallback_models.push_back(std::move(slug));
    }
    run.model_fallback = true;
  }
  if (run.def->transport == AgentTransport::acp_json_rpc && id != "cursor" && request.model) {
    run.model_options["model"] = *request.model;
  }
  return ok();
}

}  // namespace

Result<std::string> agent_run_start(const RunEnvironment& env, const StartRequest& request) {
  ZARP_TRY_STATUS(start_request_check(request));
  auto run = std::make_unique<RunContext>();
  run->env = env;
  run->chat_mode = request.mode.value_or("agent");
  run->def = agent_def_find(request.agent_id);
  run->approval_mode =
      effective_approval_mode(request.agent_id, run->chat_mode, request.approval_mode.value_or("auto"));

  if (env.once.places.migrate_legacy) ZARP_TRY_STATUS(env.once.places.migrate_legacy());
  if (run->def == nullptr) return fail(std::string(oneshot::errors::kUnknownAgent));
  std::optional<std::string> program =
      agent_program_locate(*run->def, env.once.search_path ? env.once.search_path() : std::string(), env.once.runner);
  if (!program) return fail(std::string(oneshot::errors::kProgramNotFound) + std::string(run->def->program));
  run->program = *program;
  ZARP_TRY_STATUS(prepare_run(*run, request));

  // The run thread starts the agent and registers the run, then says how the
  // start went; from then on it owns the run.
  auto started = std::make_shared<std::promise<Status>>();
  std::future<Status> start_result = started->get_future();
  const std::string run_id = run->run_id;
  RunContext* context = run.release();
  try {
    std::thread thread = runtime::start_thread("agent-run", [context, started] {
      std::unique_ptr<RunContext> owned(context);
      Status status = run_agent_start(*owned);
      if (status) {
        if (owned->env.runs) {
          auto [cancelled, shared] = owned->env.runs->register_run(owned->run_id, owned->child->pid());
          owned->cancelled = std::move(cancelled);
          owned->shared = std::move(shared);
        } else {
          owned->cancelled = std::make_shared<std::atomic<bool>>(false);
        }
      }
      const bool go_on = status.ok();
      started->set_value(std::move(status));
      if (go_on) agent_run_thread(std::move(owned));
    });
    thread.detach();
  } catch (const std::system_error&) {
    delete context;  // the socket stops, the pipes close, the folder goes
    return fail(std::string(errors::kStartFailed));
  }
  ZARP_TRY_STATUS(start_result.get());
  return run_id;
}

}  // namespace zarp::agent::run
