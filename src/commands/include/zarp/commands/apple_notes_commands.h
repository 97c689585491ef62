// The Apple Notes import: apple_notes_pick (the folder panel on the main
// thread, then the folder checked and its note folders listed) and
// apple_notes_read (the chosen folders' notes as Markdown), one blocking job
// each, over src/notes/apple_notes.
#pragma once

#include "zarp/apple_notes/attachments.h"
#include "zarp/commands/dispatch/command.h"
#include "zarp/folder_chooser/folder_chooser.h"

namespace zarp::commands {

void register_apple_notes_commands(dispatch::CommandRegistry& registry, folder_chooser::FolderChooser& chooser,
                                   apple_notes::ImageConverter converter = {});

}  // namespace zarp::commands
