// The screen assistant's commands: its status, the front end's switch and
// the user's permission (`screen_cat_configure`), and the front end's answer
// to a write the float box asked for (`screen_cat_ack`).
#pragma once

#include "zarp/commands/dispatch/command.h"
#include "zarp/floatbox/floatbox.h"

namespace zarp::commands {

void register_screen_cat_commands(dispatch::CommandRegistry& registry, floatbox::FloatBox& box);

}  // namespace zarp::commands
