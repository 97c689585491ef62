// The run thread and one attempt of it. An attempt talks to the agent until
// its output ends, while three helpers look after the rest of the child: the
// standard-error collector, the exit watchdog (which kills the group when the
// run is stopped or the process and its output do not end together) and the
// side-channel watcher (approval requests and proposals of the tool server).
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <thread>

#include "run_context.h"
#include "zarp/agent/acp/permission_decision.h"
#include "zarp/agent/acp/run_session.h"
#include "zarp/agent/defs/model_options.h"
#include "zarp/agent/limits/rate_limits.h"
#include "zarp/agent/oneshot/probe.h"
#include "zarp/agent/process/agent_output.h"
#include "zarp/agent/process/command_runner.h"
#include "zarp/agent/propose/proposal_tools.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/base/utf8.h"
#include "zarp/base/wall_clock.h"
#include "zarp/runtime/contained.h"

namespace zarp::agent::run {

namespace fs = std::filesystem;

// The order is deliberate. The agent's processes must be gone before the folder is removed, or
// they could still write into it. Members are destroyed only after this body, which would be too
// late for the child, hence the explicit resets.
RunContext::~RunContext() {
  search_socket.reset();
  child.reset();  // kills and reaps what is left of the group
  // The path is empty when the context is dropped before it was given a folder. Errors go into a
  // code that is ignored, since a destructor must not throw.
  if (!folder.empty()) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

namespace {

// How an attempt ended. "model_unavailable" and "dropped" never leave the
// run thread.
struct Attempt {
  // One of "done", "error", "model_unavailable" and "dropped"; run_until_outcome chooses between
  // ending, switching the model and restarting by this text.
  std::string kind;
  std::string message;
  std::optional<std::string> session_id;
  std::string reply;
  std::vector<AgentProposal> proposals;
};

Attempt error_attempt(std::string message) { return {"error", std::move(message), std::nullopt, {}, {}}; }

void emit(const RunContext& run, AgentEvent event) {
  if (run.env.emit) run.env.emit(std::move(event));
}

void emit_error(const RunContext& run, const std::string& message) { emit(run, ErrorEvent{run.run_id, message}); }

bool blank(const std::string& text) { return trim_unicode_space(text).empty(); }

// The session slot: true when `id` is new to the front end (the slot then
// holds it).
bool session_changed(RunContext& run, const std::string& id) {
  std::lock_guard guard(run.session_mutex);
  // An empty slot compares unequal to any id, so the first session of a run always counts as new.
  if (run.session_slot == id) return false;
  run.session_slot = id;
  return true;
}

std::optional<std::string> session_now(RunContext& run) {
  std::lock_guard guard(run.session_mutex);
  return run.session_slot;
}

void record_rate_limits(const RunContext& run, const Json& info) {
  if (run.env.data_folder) limits::claude_rate_limits_record(run.env.data_folder, info, unix_time_ms() / 1000);
}

// The agent's output lines, turned into buffers and events, until the end of
// the output; false when a line or the reply passed its bound (the reading
// stops there).
bool read_stream_output(RunContext& run, int fd, watch::AttemptSignals& signals, SharedText& text,
                        std::string& last_error) {
  const uint8_t transport =
      run.def->transport == AgentTransport::claude_stream_json ? kTransportClaudeStreamJson : kTransportCodexJson;
  AgentStreamState state(transport, &agent_output_json_extract);
  LineReader lines(fd);
  std::string line;
  bool within_bounds = true;
  // The interruption is only looked at between lines. A read that is blocked in next() returns
  // when the agent's output closes, for instance after the watchdog has killed the group.
  while (within_bounds && !signals.interrupted.load(std::memory_order_acquire) && lines.next(line)) {
    // Each line counts as activity, even one that parses into no update, while the registry's
    // touch below happens once per parsed update.
    signals.activity.fetch_add(1, std::memory_order_acq_rel);
    for (const AcpUpdate& update : agent_stream_parse(state, line)) {
      if (run.env.runs) run.env.runs->touch(run.run_id);
      if (const auto* chunk = std::get_if<TextChunk>(&update)) {
        std::lock_guard guard(text.lock);
        within_bounds = agent_reply_append(text.text, chunk->text);
        // This leaves the update loop before the chunk becomes an event; within_bounds then ends
        // the outer loop as well.
        if (!within_bounds) break;
      } else if (std::holds_alternative<ToolCallUpdate>(update) || std::holds_alternative<ToolResultUpdate>(update)) {
        signals.tool_used.store(true, std::memory_order_release);
      } else if (const auto* error = std::get_if<StreamError>(&update)) {
        // The error is kept back instead of being sent: agent_run_attempt may answer it with
        // another model, and then the front end should not see it. A later error replaces an
        // earlier one.
        last_error = agent_output_json_extract(error->message);
        continue;
      } else if (const auto* limits = std::get_if<RateLimitUpdate>(&update)) {
        record_rate_limits(run, limits->info);
      }
      std::optional<AgentEvent> event;
      {
        // The mutex covers the session slot while the event is built and is released before emit,
        // so the application's callback never runs under it.
        std::lock_guard guard(run.session_mutex);
        event = stream_item_event(run.run_id, run.session_slot, update, &agent_output_json_extract);
      }
      if (event) emit(run, std::move(*event));
    }
  }
  ::close(fd);
  // next() also returns false when a line is too long, so the end of the loop alone does not tell
  // a finished output from a broken one.
  return within_bounds && !lines.overflowed();
}

int exit_code_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 1;  // ended by a signal
}

// Needs run.child to be set. The helper threads hold references to locals of this function, so
// every path below runs on to the joins, and failures are only noted until then. After the joins
// the notes are judged in a fixed order, the first match deciding the attempt.
Attempt agent_run_attempt(RunContext& run) {
  ChildProcess& child = *run.child;
  auto signals = std::make_shared<watch::AttemptSignals>();
  signals->cancelled = run.cancelled;
  SharedText text;
  SharedText thought;

  std::string stderr_tail;
  // Standard error is read while the agent runs; left unread, a full pipe would block the agent.
  // The tail may be looked at only after this thread has been joined.
  std::thread stderr_thread = runtime::start_thread(
      "agent-stderr", [&stderr_tail, fd = child.release_error()] { stderr_tail = stderr_tail_reader(fd); });
  // Holds either the process's wait status (int) or a failure text. It starts as a failure, so a
  // watchdog that ends without storing a result is not taken for a clean exit.
  watch::WatchdogResult watchdog_result = std::string(errors::kInterrupted);
  std::thread watchdog = runtime::start_thread("agent-watchdog", [&] {
    watch::WatchedChild watched{[&child] { return child.has_ended(); }, [&child] { return child.kill_and_reap(); }};
    watchdog_result = watch::run_exit_watchdog(watched, *signals, watch::system_clock());
  });
  Result<std::vector<AgentProposal>> watched = std::vector<AgentProposal>{};
  std::thread watcher = runtime::start_thread("agent-watcher", [&] {
    watch::SideChannelInput input{run.run_id,
                                  run.proposals_file,
                                  run.env.emit,
                                  [&run](const std::string& id) {
                                    // Traffic on the side channel is a sign of life too, so a run
                                    // whose output is silent meanwhile is not judged idle.
                                    if (run.env.runs) run.env.runs->touch(id);
                                  },
                                  run.env.runs ? &run.env.runs->pending() : nullptr,
                                  signals,
                                  run.tool_rules,
                                  [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
    watched = watch::run_side_channel_watch(std::move(input));
    // A refused proposal ends the attempt: the watchdog stops the agent.
    if (!watched) signals->interrupted.store(true, std::memory_order_release);
  });

  std::string last_error;
  std::optional<std::string> protocol_failure;
  bool output_unavailable = false;
  bool dropped = false;
  std::optional<std::string> dropped_session;
  if (run.def->transport == AgentTransport::acp_json_rpc) {
    const int input = child.release_input();
    const int output = child.release_output();
    // Released descriptors belong to this function, so when only one of the two is there it has to
    // be closed here.
    if (input < 0 || output < 0) {
      if (input >= 0) ::close(input);
      if (output >= 0) ::close(output);
      protocol_failure = std::string(errors::kCannotConnectAcp);
    } else {
      acp::RunOutputSink sink;
      sink.runs = run.env.runs;
      sink.run_id = run.run_id;
      sink.emit = [&run](const AgentEvent& event) { emit(run, event); };
      sink.last_session_id = session_now(run);
      acp::AcpRunRequest turn;
      turn.write_fd = input;
      turn.read_fd = output;
      turn.folder = run.folder;
      turn.prompt = run.full_prompt;  // a protocol agent gets the whole prompt, also when it resumes
      turn.resume = run.resume;
      if (run.def->auth_method) turn.auth_method = std::string(*run.def->auth_method);
      turn.agent_id = std::string(run.def->id);
      turn.mcp_servers = Json::array({acp_mcp_server(run.mcp_entry.program, run.mcp_entry.snapshot, run.mcp_entry.out,
                                                     run.chat_mode, run.approval_mode)});
      turn.model_options = run.model_options;
      turn.image_blocks = oneshot::acp_image_blocks(run.images);
      acp::ApprovalContext approvals;
      approvals.pending = run.env.runs ? &run.env.runs->pending() : nullptr;
      approvals.emit = run.env.emit;
      approvals.run_id = run.run_id;
      approvals.stop = run.cancelled;
      approvals.chat_mode = run.chat_mode;
      approvals.approval_mode = run.approval_mode;
      // The run's own agent rates a tool call's risk in a one-shot run.
      approvals.assess_risk = [&run](const std::string& prompt) {
        return oneshot::agent_once_summary(run.env.once, run.def->id, prompt, *run.cancelled, run.model_options);
      };
      // Blocks until the turn is over. Success gives the session id; a failure with a text to show
      // becomes protocol_failure; a failure without one is a dropped connection, which may be
      // restarted.
      Result<std::string> talked = acp::acp_session_run(turn, sink, approvals);
      text.text = sink.reply.get();
      thought.text = sink.thought.get();
      if (sink.tool_activity.load()) signals->tool_used.store(true);
      if (sink.overflowed.load()) {
        protocol_failure = std::string(kAgentOutputBrokenText);
      } else if (talked) {
        session_changed(run, *talked);
      } else if (std::optional<std::string> shown = acp::acp_run_failure_text(talked.error(), sink)) {
        protocol_failure = std::move(*shown);
      } else {
        dropped = true;
        std::lock_guard guard(sink.session_lock);
        // Kept for the restart, so that the next attempt can resume the session the agent had
        // already opened.
        dropped_session = sink.last_session_id;
      }
      if (sink.last_session_id) session_changed(run, *sink.last_session_id);
    }
  } else {
    const bool stream_json = run.def->transport == AgentTransport::claude_stream_json;
    auto written = std::make_shared<InputWriteSlot>();
    // The input is written from a thread of its own while the output is read here. Doing one after
    // the other could block both sides once a long prompt and the agent's output had filled their
    // pipes.
    std::thread writer = agent_input_writer_thread(
        child.release_input(), stream_json ? kInputModeStreamJson : kInputModePlainText, run.current_prompt,
        stream_json ? claude_image_blocks(run.images) : std::vector<Json>{}, written);
    const int output = child.release_output();
    if (output < 0) output_unavailable = true;
    else if (!read_stream_output(run, output, *signals, text, last_error))
      protocol_failure = std::string(kAgentOutputBrokenText);
    writer.join();
  }

  // The output is over: the watchdog waits for the process (and ends it
  // after its grace period).
  signals->output_done.store(true, std::memory_order_release);
  watchdog.join();
  // A null pointer means the watchdog stored a failure text instead of a wait status.
  const int* exit_status = std::get_if<int>(&watchdog_result);
  if (exit_status != nullptr) signals->ended.store(true, std::memory_order_release);
  // `ended` is stored first, and only for a process with a wait status, so a watcher that sees the
  // interruption can already tell whether the process ended. Without this store the join below
  // could wait on a watcher that has no reason to stop.
  signals->interrupted.store(true, std::memory_order_release);
  watcher.join();
  stderr_thread.join();
  // Proposals are proof of tool use even if the output stream showed none, and they rule out a
  // model switch below.
  if (watched && !watched->empty()) signals->tool_used.store(true);

  const std::string text_now = text.get();
  const std::string thought_now = thought.get();
  // Thoughts count as output here, so a model that has only been thinking aloud is not replaced.
  const bool said_nothing = blank(text_now) && blank(thought_now);
  const bool tool_used = signals->tool_used.load();

  // 1. Stopped.
  if (run.cancelled->load()) {
    emit_error(run, std::string(errors::kStopped));
    return error_attempt(std::string(errors::kStopped));
  }
  // 2. The agent reported an error.
  if (!last_error.empty()) {
    // Another model is tried only when the agent has shown nothing and used no tool, so the user
    // never sees a turn half done twice. No error is emitted, as the run goes on.
    if (said_nothing && run.model_fallback && !tool_used && oneshot::error_is_model_unavailable(last_error)) {
      return {"model_unavailable", last_error, std::nullopt, {}, {}};
    }
    emit_error(run, last_error);
    return error_attempt(last_error);
  }
  // 3. The protocol client or a watcher failed. A connection that dropped
  // before the agent said or did anything may be restarted.
  if (dropped) return {"dropped", {}, dropped_session, {}, {}};
  std::optional<std::string> failure = protocol_failure;
  if (!failure && !watched) failure = watched.error();
  if (!failure && exit_status == nullptr) failure = std::get<std::string>(watchdog_result);
  // Once past this block exit_status is not null, because a missing status has become a failure,
  // and the exit checks below may dereference it.
  if (failure) {
    emit_error(run, *failure);
    return error_attempt(*failure);
  }
  // 4. No output to read.
  if (output_unavailable) {
    emit_error(run, std::string(errors::kCannotReadOutput));
    return error_attempt(std::string(errors::kCannotReadOutput));
  }
  // 5. A failed exit.
  if (!WIFEXITED(*exit_status) || WEXITSTATUS(*exit_status) != 0) {
    std::string message = agent_output_json_extract(stderr_tail);
    // The error output is preferred; if it is blank the text carries the exit code. An exit with 2
    // ends in "2", and a death by signal ends in "1".
    if (blank(message)) message = std::string(errors::kExited) + std::to_string(exit_code_of(*exit_status));
    if (said_nothing && run.model_fallback && !tool_used && oneshot::error_is_model_unavailable(message)) {
      return {"model_unavailable", message, std::nullopt, {}, {}};
    }
    emit_error(run, message);
    return error_attempt(message);
  }
  // 6. A clean end: the reply and the run's proposals.
  std::string reply = blank(text_now) ? thought_now : text_now;
  std::vector<AgentProposal> proposals = watched ? std::move(*watched) : std::vector<AgentProposal>{};
  propose::ReplyApproval approval{
      run.run_id, run.env.runs ? &run.env.runs->pending() : nullptr, run.env.emit, run.cancelled.get(), {}};
  Result<propose::ReplyOutcome> extracted = propose::proposal_extract_from_reply(
      reply, run.snapshot, run.chat_mode, run.approval_mode, approval, std::move(proposals));
  if (!extracted) {
    emit_error(run, extracted.error());
    return error_attempt(extracted.error());
  }
  reply = std::move(extracted->text);
  proposals = std::move(extracted->proposals);
  // A stop may have arrived while the proposals were being extracted. It is checked again so that
  // a stopped run does not announce itself as done.
  if (run.cancelled->load()) {
    emit_error(run, std::string(errors::kStopped));
    return error_attempt(std::string(errors::kStopped));
  }
  std::optional<std::string> session = session_now(run);
  // The event takes copies here, before the reply and the proposals are moved into the returned
  // attempt.
  emit(run, DoneEvent{run.run_id, session, reply, proposals});
  return {"done", {}, session, std::move(reply), std::move(proposals)};
}

// Starts the agent again with the next fallback model. False (with the
// run's outcome set) when the run has to end.
bool switch_model(RunContext& run, const Attempt& attempt, RunOutput& outcome) {
  if (run.fallback_models.empty()) {
    emit_error(run, attempt.message);
    outcome = {"error", attempt.message, std::nullopt, {}, {}};
    return false;
  }
  const std::string model = run.fallback_models.front();
  // Each fallback model is taken off the list before it is tried, so the switching ends after as
  // many attempts as there are models.
  run.fallback_models.pop_front();
  run.invocation = agent_command_args(*run.def, std::nullopt, std::nullopt, run.mcp_entry, model, run.chat_mode);
  // The argument list has just been rebuilt, so the approval arguments, and below the model
  // options, have to be added to it again.
  codex_approval_args(run.invocation.args, run.approval_mode);
  run.model_options["model"] = model;
  // "model" was set on the line before, so a size of 1 means there are no other options, and the
  // agent's option list need not be fetched.
  if (run.model_options.size() > 1) {
    Status args = [&]() -> Status {
      auto options =
          ZARP_TRY(agent_config_options(*run.def, run.program.string(), run.model_options, run.env.once.runner));
      return agent_options_to_args(run.def->id, run.invocation.args, run.model_options, options);
    }();
    if (!args) {
      outcome = {"error", args.error(), std::nullopt, {}, {}};
      return false;
    }
  }
  // The old group is killed and reaped before the new agent starts. Leaving it to run_agent_start
  // would overlap the two, since that replaces the child only after the new process is running.
  run.child.reset();
  if (Status started = run_agent_start(run); !started) {
    outcome = {"error", started.error(), std::nullopt, {}, {}};
    return false;
  }
  // The registry has to learn the new group, or a stop would still aim at the one that was just
  // killed.
  if (run.env.runs) run.env.runs->set_process_group(run.run_id, run.child->pid());
  emit(run, ModelChangedEvent{run.run_id, model, run.model_options});
  // The new model starts from nothing: it gets the full prompt and no session of the previous
  // model.
  run.current_prompt = run.full_prompt;
  run.resume.reset();
  return true;
}

// A dropped model connection is tried again twice, after these waits.
constexpr int kMaxRestarts = 2;
// The array's size is tied to kMaxRestarts, so every permitted restart has its wait.
constexpr std::array<std::chrono::milliseconds, kMaxRestarts> kRestartWaits{std::chrono::milliseconds(500),
                                                                            std::chrono::milliseconds(1000)};

// Repeats attempts on the same context. Switching the model does not reset `restarts`, so the
// limit on restarts holds for the whole run.
RunOutput run_until_outcome(RunContext& run) {
  int restarts = 0;
  for (;;) {
    // An exception inside an attempt becomes an ordinary error outcome, so the run is still
    // published and a wait on it can end.
    Attempt attempt = runtime::catch_everything([&] { return agent_run_attempt(run); },
                                                [] { return error_attempt(std::string(errors::kInterrupted)); });
    if (attempt.kind == "model_unavailable" && !run.cancelled->load()) {
      RunOutput outcome;
      if (!switch_model(run, attempt, outcome)) return outcome;
      continue;
    }
    if (attempt.kind == "dropped" && restarts < kMaxRestarts && !run.cancelled->load()) {
      // The first drop waits 500 ms and raises the counter to 1, the second waits 1000 ms and
      // raises it to 2; a third fails the check above and ends the run.
      std::this_thread::sleep_for(kRestartWaits[restarts++]);
      // Without a session id from the attempt, the run keeps whatever session it was asked to
      // resume at the start.
      if (attempt.session_id) run.resume = attempt.session_id;
      run.child.reset();
      if (Status started = run_agent_start(run); !started) return {"error", started.error(), std::nullopt, {}, {}};
      if (run.env.runs) run.env.runs->set_process_group(run.run_id, run.child->pid());
      continue;
    }
    if (attempt.kind == "dropped") {
      emit_error(run, std::string(errors::kConnectionDropped));
      return {"error", std::string(errors::kConnectionDropped), std::nullopt, {}, {}};
    }
    if (attempt.kind == "done") {
      return {"done", {}, attempt.session_id, std::move(attempt.reply), std::move(attempt.proposals)};
    }
    return {"error", std::move(attempt.message), std::nullopt, {}, {}};
  }
}

}  // namespace

Status run_agent_start(RunContext& run) {
  Result<ChildProcess> started =
      sandbox::agent_command_prepare(run.env.once.places, run.def->id, run.program, run.invocation, run.folder);
  if (!started) return started.failure();
  run.child.emplace(std::move(*started));
  return ok();
}

void agent_run_thread(std::unique_ptr<RunContext> run) {
  RunOutput outcome = run_until_outcome(*run);
  // The outcome is published before the cleanup, so a waiting caller is not held up by the removal
  // of the folder. The run id is read from the context, which must therefore still exist.
  if (run->env.runs) run->env.runs->finish(run->run_id, outcome);
  run.reset();  // the search socket stops and the run folder goes
}

}  // namespace zarp::agent::run
