/*
 * Lets the front end read, configure and acknowledge the screen cat of the float box. The handlers
 * run on the main thread and hold the box by reference, so it must outlive the registry's use of
 * them.
 */
#include "zarp/commands/screen_cat_commands.h"

#include "zarp/base/command_args.h"

namespace zarp::commands {

using dispatch::CommandCall;
using dispatch::Kind;

void register_screen_cat_commands(dispatch::CommandRegistry& registry, floatbox::FloatBox& box) {
  registry.add("screen_cat_status", Kind::main_thread, [&box](CommandCall&) -> Result<Json> {
    return floatbox::screen_cat_status_json(box.screen_cat_status());
  });
  registry.add("screen_cat_configure", Kind::main_thread, [&box](CommandCall& call) -> Result<Json> {
    auto config = ZARP_TRY(read_arg_with<floatbox::ScreenCatConfig>(call.name(), call.args(), "config",
                                                                    floatbox::screen_cat_config_from_json));
    // Answers with the status that configuring returns, in the same form as screen_cat_status, so
    // the caller needs no second call.
    return floatbox::screen_cat_status_json(ZARP_TRY(box.screen_cat_configure(config)));
  });
  registry.add("screen_cat_ack", Kind::main_thread, [&box](CommandCall& call) -> Result<Json> {
    auto ack = ZARP_TRY(
        read_arg_with<floatbox::ScreenCatAck>(call.name(), call.args(), "ack", floatbox::screen_cat_ack_from_json));
    box.screen_cat_ack(ack);
    // An acknowledgement has no result of its own; null only says that it was read and passed on.
    return Json(nullptr);
  });
}

}  // namespace zarp::commands
