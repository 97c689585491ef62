// note_image_save and note_image_read: the note image store of the active
// owner (src/notes/note_images), one blocking job each.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

void register_note_image_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
