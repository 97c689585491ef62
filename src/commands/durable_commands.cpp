/*
 * Exposes the process-wide durable store as two commands: one runs a SQL request as a blocking
 * job, the other reports the store's epoch directly on the main thread. Arguments are fully
 * checked before a job exists, so a malformed request never reaches the store.
 */
#include "zarp/commands/durable_commands.h"

#include "zarp/base/errors.h"
#include "zarp/commands/dispatch/args.h"
#include "zarp/durable_store/durable_store.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::CommandCall;
using dispatch::Json;
using dispatch::Kind;
using dispatch::optional_arg;

namespace {

// Stops at the first bad argument, in the order op, sql, params, epoch.
Result<durable::Request> read_request(const CommandCall& call) {
  durable::Request request;
  const std::string op = ZARP_TRY(arg<std::string>(call, "op"));
  const auto parsed = durable::parse_op(op);
  if (!parsed) return fail(invalid_args_text(call.name(), "op", format_text(durable::errors::kUnknownOpReason, {op})));
  request.op = *parsed;
  request.sql = ZARP_TRY(arg<std::string>(call, "sql"));
  request.params = ZARP_TRY(arg<Json>(call, "params"));
  // An empty array passes, while an object such as {"a": 1} is refused with a type error.
  if (!request.params.is_array())
    return fail(invalid_args_text(call.name(), "params", invalid_type_text(request.params, "a sequence")));
  request.epoch = ZARP_TRY(optional_arg<std::uint64_t>(call, "epoch"));
  return request;
}

Result<dispatch::BlockingJob> durable_sql(CommandCall& call) {
  durable::Request request = ZARP_TRY(read_request(call));
  return dispatch::BlockingJob(
      [request = std::move(request)] { return durable::durable_store_execute(durable::process_store(), request); });
}

}  // namespace

// durable_sql is registered without ordering, so a caller that needs one statement to follow
// another must wait for the first answer.
void register_durable_commands(dispatch::CommandRegistry& registry) {
  registry.add_blocking("durable_sql", durable_sql);
  registry.add("durable_store_epoch", Kind::main_thread, [](CommandCall&) -> Result<Json> {
    return Json(durable::durable_store_epoch(durable::process_store()));
  });
}

}  // namespace zarp::commands
