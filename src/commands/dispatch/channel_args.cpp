/*
 * Turns a string argument of a command into an open channel, in a required and an optional form
 * that share one opening step and one error text.
 */
#include "zarp/commands/dispatch/channel_args.h"

#include "zarp/commands/dispatch/args.h"

namespace zarp::dispatch {

namespace {

Result<std::shared_ptr<shell::Channel>> opened(const CommandCall& call, std::string_view key,
                                               const std::string& reference) {
  // A call without an opener and an opener that returns null both end as the same invalid-argument
  // failure.
  std::shared_ptr<shell::Channel> channel = call.call.open_channel ? call.call.open_channel(reference) : nullptr;
  if (!channel) return fail(invalid_args_text(call.name(), key, invalid_value_text(Json(reference), "a channel")));
  return channel;
}

}  // namespace

Result<std::shared_ptr<shell::Channel>> channel_arg(const CommandCall& call, std::string_view key) {
  return opened(call, key, ZARP_TRY(arg<std::string>(call, key)));
}

Result<std::shared_ptr<shell::Channel>> optional_channel_arg(const CommandCall& call, std::string_view key) {
  std::optional<std::string> reference = ZARP_TRY(optional_arg<std::string>(call, key));
  // Absence is a success holding a null pointer, so callers must test the pointer too.
  if (!reference) return std::shared_ptr<shell::Channel>();
  return opened(call, key, *reference);
}

}  // namespace zarp::dispatch
