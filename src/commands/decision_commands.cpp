/*
 * Turns three front-end calls into work on the decision model: a status read, an install and an
 * evaluation. Each handler takes the model source first, because the model folder is derived from
 * it. The status handler answers straight from the call, while the other two do their checks first
 * and return a job that owns what it needs. A failure in those checks rejects the call before any
 * job is queued.
 */
#include "zarp/commands/decision_commands.h"

#include "zarp/base/command_args.h"
#include "zarp/calendar/decision/decision_request.h"
#include "zarp/db/main_database.h"
#include "zarp/decision/decision_evaluate.h"
#include "zarp/decision/decision_install.h"

namespace zarp::commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;

namespace {

// The model folder inside the data folder, resolved on every call.
Result<std::filesystem::path> model_folder(const decision::DecisionModelSource& source) {
  return decision::decision_model_dir(ZARP_TRY(db::app_support_dir()), source);
}

// Reads metadata only, so it answers on the main thread.
Result<Json> decision_model_status(CommandCall&) {
  const auto source = decision::decision_model_source();
  return decision::decision_model_status(ZARP_TRY(model_folder(source)), source);
}

// The job captures folder and source by value because it runs after this function has returned. A
// successful install answers with a fresh status, so the page needs no second call.
Result<BlockingJob> decision_model_install(CommandCall&) {
  auto source = decision::decision_model_source();
  auto folder = ZARP_TRY(model_folder(source));
  return BlockingJob([folder = std::move(folder), source = std::move(source)]() -> Result<Json> {
    ZARP_TRY_STATUS(decision::install_decision_model(folder, source));
    return decision::decision_model_status(folder, source);
  });
}

Result<BlockingJob> decision_evaluate(CommandCall& call) {
  // Read in place, so that a key the front end gave twice is refused.
  auto request = ZARP_TRY(read_arg_with<calendar::DecisionRequest>(call.name(), call.args(), "request",
                                                                   calendar::decision_request_from_json));
  // Runs before the folder lookup, so an invalid request is reported even when the data folder
  // cannot be resolved.
  ZARP_TRY_STATUS(calendar::validate_decision_request(request));
  auto source = decision::decision_model_source();
  auto folder = ZARP_TRY(model_folder(source));
  return BlockingJob([folder = std::move(folder), request = std::move(request), source = std::move(source)] {
    return decision::evaluate_decisions(folder, request, decision::decision_state(), source);
  });
}

}  // namespace

void register_decision_commands(dispatch::CommandRegistry& registry) {
  registry.add("decision_model_status", dispatch::Kind::main_thread, decision_model_status);
  registry.add_blocking("decision_model_install", decision_model_install);
  registry.add_blocking("decision_evaluate", decision_evaluate);
}

}  // namespace zarp::commands
