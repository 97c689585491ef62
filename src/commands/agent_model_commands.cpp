// Each command reads its request, then runs one blocking job that registers
// the caller's run id (agent_byok_stop ends it) or the request's id
// (durable_model_abort ends it). A worker that dies answers with the
// command's own text where it has one.
#include "zarp/commands/agent_model_commands.h"

#include "zarp/agent/mod/model_calls.h"
#include "zarp/agent/model_requests/byok_runs.h"
#include "zarp/commands/agent_environment.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/commands/dispatch/channel_args.h"
#include "zarp/commands/dispatch/worker_death.h"
#include "zarp/durable_model/durable_model.h"

namespace zarp::commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::guarded_job;
using dispatch::Json;
using dispatch::rejects;

namespace {

namespace texts {
// Only the two commands that use guarded_job need a text here; the other three are plain jobs.
inline constexpr std::string_view kCompleteOnceDied = "Agent 运行中断";
inline constexpr std::string_view kCompactDied = "压缩对话时中断";
}  // namespace texts

// Called inside the jobs, so folders and settings are looked up on the worker at the time of each
// request and not while the command is being read.
agent::mod::ModelCallPlaces model_call_places() {
  return agent::mod::ModelCallPlaces{program_once_environment(), agent::models::process_model_places()};
}

// The request is checked in full before a job exists, so a malformed one never registers a run.
// The job owns its copy, and the model's answer becomes the JSON result directly.
Result<BlockingJob> agent_complete_once(CommandCall& call) {
  auto request = ZARP_TRY(read_arg_with<agent::mod::CompleteOnceRequest>(call.name(), call.args(), "request",
                                                                         agent::mod::complete_once_request_read));
  return guarded_job(
      [request = std::move(request)]() -> Result<Json> {
        return Json(ZARP_TRY(
            agent::mod::agent_complete_once(model_call_places(), agent::models::process_byok_runs(), request)));
      },
      rejects(texts::kCompleteOnceDied));
}

// Follows the same path as agent_complete_once and shares its run table, so both kinds of run can
// be stopped with the same command.
Result<BlockingJob> agent_compact(CommandCall& call) {
  auto request = ZARP_TRY(
      read_arg_with<agent::mod::CompactRequest>(call.name(), call.args(), "request", agent::mod::compact_request_read));
  return guarded_job(
      [request = std::move(request)]() -> Result<Json> {
        return Json(
            ZARP_TRY(agent::mod::agent_compact(model_call_places(), agent::models::process_byok_runs(), request)));
      },
      rejects(texts::kCompactDied));
}

// Has no fixed text for a dead worker, but an ordinary failure of the assessment still reaches the
// caller through ZARP_TRY.
Result<BlockingJob> agent_assess_risk(CommandCall& call) {
  auto request = ZARP_TRY(
      read_arg_with<agent::mod::RiskRequest>(call.name(), call.args(), "request", agent::mod::risk_request_read));
  return BlockingJob([request = std::move(request)]() -> Result<Json> {
    return Json(
        ZARP_TRY(agent::mod::agent_assess_risk(model_call_places(), agent::models::process_byok_runs(), request)));
  });
}

// Passes the model places alone, without the one-shot agent environment, so no folder or proxy
// lookups are made for it here.
Result<BlockingJob> agent_byok_complete(CommandCall& call) {
  auto request = ZARP_TRY(read_arg_with<agent::models::ByokCompleteRequest>(
      call.name(), call.args(), "request", agent::models::byok_complete_request_from_json));
  return BlockingJob([request = std::move(request)]() -> Result<Json> {
    return Json(ZARP_TRY(agent::models::byok_complete(agent::models::process_model_places(),
                                                      agent::models::process_byok_runs(), request)));
  });
}

// The reader receives all the arguments and not one named "request", so the fields sit at the top
// level of the call beside "onEvent".
Result<BlockingJob> durable_model_request(CommandCall& call) {
  auto request = ZARP_TRY(durable_model::durable_model_request_from_json(call.name(), call.args()));
  // The reply's head, chunks and end go to the calling page's channel, in order.
  std::shared_ptr<shell::Channel> channel = ZARP_TRY(dispatch::channel_arg(call, "onEvent"));
  // The job shares ownership of the channel, which keeps it alive until the job is gone even if
  // the command call has long ended.
  return BlockingJob([request = std::move(request), channel = std::move(channel)]() -> Result<Json> {
    // Events arrive as JSON text and are parsed before sending. One that does not parse is not
    // sent, and its error goes back to the request through the returned status. The sink borrows
    // the job's channel, so it must not be kept beyond this call.
    const durable_model::EventSink sink = [&channel](const std::string& event) -> Status {
      channel->send(ZARP_TRY(parse_json(event)));
      return ok();
    };
    // The request runs to its end here and calls the sink on the way. The null answer that follows
    // says only that it finished; the content has already gone through the channel.
    ZARP_TRY_STATUS(durable_model::durable_model_request(
        agent::models::process_model_places(), durable_model::process_durable_model_requests(), request, sink));
    return Json(nullptr);
  });
}

}  // namespace

// All five occupy a worker while the model answers. The commands that end them are registered in
// register_agent_account_commands on the main thread, so both registrations are needed for a run
// to be stoppable.
void register_agent_model_commands(dispatch::CommandRegistry& registry) {
  registry.add_blocking("agent_complete_once", agent_complete_once);
  registry.add_blocking("agent_compact", agent_compact);
  registry.add_blocking("agent_assess_risk", agent_assess_risk);
  registry.add_blocking("agent_byok_complete", agent_byok_complete);
  registry.add_blocking("durable_model_request", durable_model_request);
}

}  // namespace zarp::commands
