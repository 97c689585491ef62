/*
 * Runs one full agent turn for a registered run and feeds its output to a sink. Each update that
 * the protocol layer delivers is counted, added to the stored reply or thought, turned into an
 * event and emitted. Permission questions take a similar way through an approval context that
 * falls back to the sink's own event path and registry. When a run fails, the state gathered in
 * the sink decides how a dropped connection is reported.
 */
#include "zarp/agent/acp/run_session.h"

#include "zarp/agent/acp/prompt_turn.h"
#include "zarp/agent/acp/session_setup.h"
#include "zarp/agent/process/agent_output.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::acp {

void run_output_emit(RunOutputSink& sink, const AcpUpdate& update) {
  // Counting and touching the registry come before the update is examined, so updates that yield
  // no event still mark the run as active.
  sink.outputs.fetch_add(1);
  if (sink.runs != nullptr) run_registry_touch(*sink.runs, sink.run_id);
  if (std::holds_alternative<ToolCallUpdate>(update) || std::holds_alternative<ToolResultUpdate>(update))
    sink.tool_activity.store(true);
  if (const TextChunk* text = std::get_if<TextChunk>(&update)) {
    std::lock_guard guard(sink.reply.lock);
    // A refused append only sets the overflow flag; the update is still emitted below.
    if (!agent_reply_append(sink.reply.text, text->text)) sink.overflowed.store(true);
  } else if (const ThoughtChunk* thought = std::get_if<ThoughtChunk>(&update)) {
    std::lock_guard guard(sink.thought.lock);
    if (!agent_reply_append(sink.thought.text, thought->text)) sink.overflowed.store(true);
  }
  std::optional<AgentEvent> event;
  {
    // The lock covers last_session_id, which is handed to the event builder. It is released before
    // emit, so a slow receiver does not hold up others that need it.
    std::lock_guard guard(sink.session_lock);
    event = stream_item_event(sink.run_id, sink.last_session_id, update, agent_output_json_extract);
  }
  if (event && sink.emit) sink.emit(*event);
}

// Returns the session id; the reply itself is left in the sink. The hooks refer to sink and to the
// local context, and both outlive the connection's use of them, which ends with acp_close.
Result<std::string> acp_session_run(const AcpRunRequest& request, RunOutputSink& sink,
                                    const ApprovalContext& approvals) {
  AcpConnection connection(request.write_fd, request.read_fd);
  // Approval events go where the run's other events go, and questions wait
  // in the run registry's table, unless the run says otherwise.
  ApprovalContext context = approvals;
  if (!context.emit && sink.emit) context.emit = [&sink](AgentEvent event) { sink.emit(event); };
  if (context.pending == nullptr && sink.runs != nullptr) context.pending = &sink.runs->pending();
  AcpClientHooks hooks;
  hooks.on_update = [&sink](const AcpUpdate& update) { run_output_emit(sink, update); };
  hooks.decide_permission = [&context](const Json& decision) { return permission_decide(context, decision); };

  SessionSetupInput input;
  input.user = SetupUser::run;
  input.agent_id = request.agent_id;
  input.auth_method = request.auth_method;
  input.folder = request.folder;
  // Values of the wrong JSON type are replaced by empty ones here, so the setup can send them on
  // without checking.
  input.mcp_servers = request.mcp_servers.is_array() ? request.mcp_servers : Json::array();
  input.requested = request.model_options.is_object() ? request.model_options : Json::object();
  input.image_count = request.image_blocks.size();
  input.resume = request.resume;
  input.full_model_list = request.full_model_list;
  input.auth_retry_pause = request.auth_retry_pause;
  input.opencode_profile_wait = request.opencode_profile_wait;

  Result<std::string> outcome = [&]() -> Result<std::string> {
    SessionSetup setup = ZARP_TRY(acp_session_setup(connection, hooks, input));
    ZARP_TRY_STATUS(acp_prompt_turn(connection, hooks, setup.session_id, request.auth_method,
                                    acp_prompt_blocks(request.prompt, request.image_blocks)));
    return setup.session_id;
  }();
  acp_close(connection);
  return outcome;
}

// Returns nullopt for a connection that dropped before the agent produced anything. Failures of
// other kinds keep their text. With a reply of only white space, no thought and no tool call the
// result is nullopt; a single visible word of thought makes it the connection-lost message.
std::optional<std::string> acp_run_failure_text(const std::string& failure, RunOutputSink& sink) {
  if (!acp_connection_dropped(failure)) return failure;
  const bool silent = trim_unicode_space(sink.reply.get()).empty() && trim_unicode_space(sink.thought.get()).empty() &&
                      !sink.tool_activity.load();
  if (silent) return std::nullopt;
  return std::string(errors::kModelConnectionLost);
}

}  // namespace zarp::agent::acp
