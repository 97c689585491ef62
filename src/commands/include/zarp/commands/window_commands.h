// Commands about the windows themselves: the title-bar double click of the
// header and the reduce-transparency setting.
#pragma once

#include "zarp/accessibility/display_options.h"
#include "zarp/commands/dispatch/command.h"
#include "zarp/traffic_lights/title_bar.h"

namespace zarp::commands {

void register_window_commands(dispatch::CommandRegistry& registry, traffic_lights::TitleBar& title_bar,
                              const accessibility::DisplayOptions& display);

}  // namespace zarp::commands
