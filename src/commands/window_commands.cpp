#include "zarp/commands/window_commands.h"

#include "zarp/app/main_window/reduce_transparency.h"

namespace zarp::commands {

void register_window_commands(dispatch::CommandRegistry& registry, traffic_lights::TitleBar& title_bar,
                              const accessibility::DisplayOptions& display) {
  main_window::register_display_commands(registry, display);
  // The front end saw a double click on its header: the title-bar action for
  // the calling window, on the main thread.
  registry.add("toggle_header_zoom", dispatch::Kind::main_thread,
               [&title_bar](dispatch::CommandCall& call) -> Result<dispatch::Json> {
                 call.app.post_to_main(
                     [&title_bar, label = call.call.window_label] { title_bar.perform_title_bar_double_click(label); });
                 return dispatch::Json(nullptr);
               });
}

}  // namespace zarp::commands
