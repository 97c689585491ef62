/*
 * Registers the three clipboard commands and supplies the native calls they use. Status answers on
 * the main thread; configure and clear build a job for the pool, and module_clipboard_calls posts
 * the native part back to the main thread. The commands share one ClipboardState, which has to
 * outlive the registered handlers, since they keep a plain pointer to it.
 */
#include "zarp/commands/clipboard_commands.h"

#include "zarp/base/command_args.h"
#include "zarp/island/zarp_island.h"
#include "zarp/runtime/async_lock.h"

namespace zarp::commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;

clipboard::ClipboardNative module_clipboard_calls(shell::App& app) {
  // Each string is copied into the posted closure, so the c_str() pointer is valid when the main
  // thread runs it later.
  return {
      [&app](const std::string& config) { app.post_to_main([config] { zarp_clipboard_configure(config.c_str()); }); },
      [&app](const std::string& folder) { app.post_to_main([folder] { zarp_clipboard_clear(folder.c_str()); }); }};
}

void register_clipboard_commands(dispatch::CommandRegistry& registry, clipboard::ClipboardState& state,
                                 clipboard::OwnerReader owner, ClipboardNativeFor native) {
  clipboard::ClipboardState* shared = &state;
  registry.add("clipboard_status", dispatch::Kind::main_thread,
               [shared](CommandCall&) -> Result<Json> { return clipboard::clipboard_status(*shared); });
  // One configure at a time, parked without a thread while another runs; the
  // owner read and the preferences file block: on the pool.
  static runtime::AsyncLock configure_lock;
  registry.add_locked_blocking(
      "clipboard_configure", configure_lock, [shared, owner, native](CommandCall& call) -> Result<BlockingJob> {
        auto config = ZARP_TRY(read_arg_with<clipboard::ClipboardConfigInput>(call.name(), call.args(), "config",
                                                                              clipboard::clipboard_config_from_json));
        // The native calls are built here, while call still exists; the job holds them and not the
        // call.
        return BlockingJob([shared, owner, calls = native(call.app), config]() -> Result<Json> {
          return clipboard::clipboard_configure(*shared, config, owner, calls);
        });
      });
  registry.add_blocking("clipboard_clear", [shared, owner, native](CommandCall& call) -> Result<BlockingJob> {
    return BlockingJob([shared, owner, calls = native(call.app)]() -> Result<Json> {
      return clipboard::clipboard_clear(*shared, owner, calls);
    });
  });
}

}  // namespace zarp::commands
