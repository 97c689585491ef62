// Thin commands over the usage readers, the status-line bridge and the own
// API key's settings. A worker that dies answers with the command's own text
// or value.
#include "zarp/commands/agent_account_commands.h"

#include "zarp/agent/byok/config.h"
#include "zarp/agent/byok/settings.h"
#include "zarp/agent/chatgpt/catalogue.h"
#include "zarp/agent/chatgpt/login.h"
#include "zarp/agent/chatgpt/settings.h"
#include "zarp/agent/chatgpt/sign_in.h"
#include "zarp/agent/inspection/rate_limits_for_agent.h"
#include "zarp/agent/model_requests/byok_runs.h"
#include "zarp/agent/statusline/usage_bridge.h"
#include "zarp/agent/usage/usage_limits.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/commands/dispatch/worker_death.h"
#include "zarp/commands/sign_in_browser.h"
#include "zarp/db/main_database.h"
#include "zarp/durable_model/durable_model.h"
#include "zarp/runtime/contained.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::guarded_job;
using dispatch::Json;
using dispatch::rejects;

namespace {

namespace texts {
// These are used only when the worker dies. A save or clear that fails in the ordinary way answers
// with the error its own body returned.
inline constexpr std::string_view kByokSaveDied = "无法保存 API Key，请重试";
inline constexpr std::string_view kByokClearDied = "无法删除 API Key，请重试";
}  // namespace texts

// Built afresh inside each job. The support folder is passed as a callable, so the lookup is left
// to the code that uses the context.
agent::usage::UsageContext usage_context() {
  return agent::usage::usage_context_from_process([] { return db::app_support_dir(); });
}

// A default ByokStatus sent through the same serializer as a real one, so the page gets the same
// shape either way. Calling value() without a check relies on that serializer writing valid JSON.
Json not_configured() { return parse_json(agent::byok::byok_status_to_json(agent::byok::ByokStatus{})).value(); }

// The argument is read before the job is made, so a bad call is rejected without using a worker.
// The id is moved into the closure because the job must not depend on the call object still being
// there.
Result<BlockingJob> agent_rate_limits(CommandCall& call) {
  std::string agent_id = ZARP_TRY(arg<std::string>(call, "agentId"));
  return guarded_job(
      [agent_id = std::move(agent_id)]() -> Result<Json> {
        return agent::usage::agent_rate_limits_answer(usage_context(), agent_id);
      },
      rejects(agent::usage::kRateLimitsTaskFailed));
}

Result<BlockingJob> agent_usage_bridge_status(CommandCall&) {
  return guarded_job(
      []() -> Result<Json> {
        return agent::statusline::usage_bridge_status_json(agent::statusline::usage_bridge_status(usage_context()));
      },
      rejects(agent::statusline::errors::kStatusTaskFailed));
}

// Answers with the status that usage_bridge_apply hands back, in the same JSON form as
// agent_usage_bridge_status, so the caller needs no second request after switching.
Result<BlockingJob> agent_usage_bridge_set(CommandCall& call) {
  bool enabled = ZARP_TRY(arg<bool>(call, "enabled"));
  return guarded_job(
      [enabled]() -> Result<Json> {
        auto status = ZARP_TRY(agent::statusline::usage_bridge_apply(usage_context(), enabled));
        return agent::statusline::usage_bridge_status_json(status);
      },
      rejects(agent::statusline::errors::kSetTaskFailed));
}

// A dead worker here yields a successful answer, the unconfigured status, where save and clear
// reject. A caller therefore cannot tell that case from a key that was never set.
Result<BlockingJob> agent_byok_status(CommandCall&) {
  return guarded_job(
      []() -> Result<Json> {
        agent::byok::ByokStatus status = agent::byok::byok_status_read(agent::byok::process_byok_places());
        return parse_json(agent::byok::byok_status_to_json(status));
      },
      [] { return Result<Json>(not_configured()); });
}

// The whole "config" argument goes through the request reader up front, so malformed input is
// turned away before byok_config_save runs.
Result<BlockingJob> agent_byok_save(CommandCall& call) {
  agent::byok::ByokSaveRequest request = ZARP_TRY(read_arg_with<agent::byok::ByokSaveRequest>(
      call.name(), call.args(), "config", agent::byok::byok_save_request_from_json));
  return guarded_job(
      [request = std::move(request)]() -> Result<Json> {
        // Passes a failed save on with its own text; the null below is reached only after success
        // and carries no data.
        ZARP_TRY_STATUS(agent::byok::byok_config_save(agent::byok::process_byok_places(), request));
        return Json(nullptr);
      },
      rejects(texts::kByokSaveDied));
}

Result<BlockingJob> agent_byok_clear(CommandCall&) {
  return guarded_job(
      []() -> Result<Json> {
        ZARP_TRY_STATUS(agent::byok::byok_config_clear(agent::byok::process_byok_places()));
        return Json(nullptr);
      },
      rejects(texts::kByokClearDied));
}

// A plain BlockingJob, like the other chatgpt jobs below: no text or value of its own is set for a
// worker that dies.
Result<BlockingJob> chatgpt_status(CommandCall&) {
  return BlockingJob([]() -> Result<Json> {
    namespace cg = agent::chatgpt;
    return parse_json(
        cg::chatgpt_status_to_json(cg::chatgpt_status_read(cg::process_chatgpt_places(), cg::chatgpt_settings())));
  });
}

// "revoked" is part of a successful answer. False still means that the sign-out call itself
// succeeded; a failed sign-out leaves through ZARP_TRY and has no such field.
Result<BlockingJob> chatgpt_sign_out(CommandCall&) {
  return BlockingJob([]() -> Result<Json> {
    namespace cg = agent::chatgpt;
    bool revoked = ZARP_TRY(cg::chatgpt_sign_out(cg::process_chatgpt_places(), cg::chatgpt_settings()));
    Json answer = Json::object();
    answer["revoked"] = revoked;
    return answer;
  });
}

Result<BlockingJob> chatgpt_models(CommandCall&) {
  return BlockingJob([]() -> Result<Json> {
    namespace cg = agent::chatgpt;
    auto models = ZARP_TRY(cg::chatgpt_models_fetch(cg::process_chatgpt_places(), cg::chatgpt_settings()));
    return parse_json(cg::chatgpt_models_to_json(models));
  });
}

// Everything that needs the call is collected first, and the job then owns its options. The job
// keeps its worker until chatgpt_sign_in returns, which is why the cancel command is registered to
// run outside the blocking jobs.
Result<BlockingJob> chatgpt_sign_in(CommandCall& call) {
  namespace cg = agent::chatgpt;
  cg::SignInOptions options;
  // Locale and theme may be left out; an absent one stays empty in the options, while one of the
  // wrong type rejects the call.
  options.locale = ZARP_TRY(dispatch::optional_arg<std::string>(call, "locale"));
  options.theme = ZARP_TRY(dispatch::optional_arg<std::string>(call, "theme"));
  // The opener is obtained here, while the command is being handled, and not inside the job.
  options.opener = sign_in_browser();
  return BlockingJob([options = std::move(options)]() -> Result<Json> {
    cg::ChatgptStatus status =
        ZARP_TRY(cg::chatgpt_sign_in(cg::process_chatgpt_places(), cg::chatgpt_settings(), options));
    return parse_json(cg::chatgpt_status_to_json(status));
  });
}

// Takes no run id, so it acts on the process as a whole. The null answer does not say whether a
// sign-in was in progress.
Result<Json> chatgpt_sign_in_cancel(CommandCall&) {
  agent::chatgpt::chatgpt_sign_in_cancel();
  return Json(nullptr);
}

// Works on the same process-wide run table that the model commands pass to their jobs, which is
// how an id given there can be stopped from here. Nothing is reported about whether the id was
// found, unlike agent_stop, which fails for a run it cannot stop.
Result<Json> agent_byok_stop(CommandCall& call) {
  std::string run_id = ZARP_TRY(arg<std::string>(call, "runId"));
  agent::models::byok_run_stop(agent::models::process_byok_runs(), run_id);
  return Json(nullptr);
}

// The counterpart of agent_byok_stop for durable requests. They are kept in a separate table, so
// an id from one is of no use to the other.
Result<Json> durable_model_abort(CommandCall& call) {
  std::string id = ZARP_TRY(arg<std::string>(call, "id"));
  durable_model::durable_model_abort(durable_model::process_durable_model_requests(), id);
  return Json(nullptr);
}

}  // namespace

// Functions that return a BlockingJob go through add_blocking. The three that stop or cancel
// something return their answer directly and run on the main thread, so they do not have to wait
// for a worker held by the very job they are meant to end.
void register_agent_account_commands(dispatch::CommandRegistry& registry) {
  registry.add_blocking("agent_rate_limits", agent_rate_limits);
  registry.add_blocking("agent_usage_bridge_status", agent_usage_bridge_status);
  registry.add_blocking("agent_usage_bridge_set", agent_usage_bridge_set);
  registry.add_blocking("agent_byok_status", agent_byok_status);
  registry.add_blocking("agent_byok_save", agent_byok_save);
  registry.add_blocking("agent_byok_clear", agent_byok_clear);
  registry.add("agent_byok_stop", dispatch::Kind::main_thread, agent_byok_stop);
  registry.add_blocking("chatgpt_status", chatgpt_status);
  registry.add_blocking("chatgpt_sign_in", chatgpt_sign_in);
  registry.add_blocking("chatgpt_sign_out", chatgpt_sign_out);
  registry.add_blocking("chatgpt_models", chatgpt_models);
  registry.add("chatgpt_sign_in_cancel", dispatch::Kind::main_thread, chatgpt_sign_in_cancel);
  registry.add("durable_model_abort", dispatch::Kind::main_thread, durable_model_abort);
}

}  // namespace zarp::commands
