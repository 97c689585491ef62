/*
 * Gives the front end the reduce-transparency option in two ways: an event broadcast on each
 * change, and a command that answers with the current value. Both read the option through one
 * function, with no copy kept here.
 */
#include "zarp/app/main_window/reduce_transparency.h"

namespace zarp::main_window {

bool read_reduce_transparency(const accessibility::DisplayOptions& options) { return options.reduce_transparency(); }

void on_accessibility_display_changed(shell::App& app, const accessibility::DisplayOptions& options) {
  app.emit_all(kReduceTransparencyChangedEvent, shell::Json(read_reduce_transparency(options)));
}

void observe_display_options(shell::App& app, accessibility::DisplayOptions& options) {
  // The callback holds both by reference, so they must outlive it.
  options.on_change([&app, &options] { on_accessibility_display_changed(app, options); });
}

void register_display_commands(dispatch::CommandRegistry& registry, const accessibility::DisplayOptions& options) {
  registry.add("reduce_transparency", dispatch::Kind::main_thread,
               [&options](dispatch::CommandCall&) -> Result<dispatch::Json> {
                 return dispatch::Json(read_reduce_transparency(options));
               });
}

}  // namespace zarp::main_window
