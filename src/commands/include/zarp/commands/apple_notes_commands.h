// The Apple Notes import: apple_notes_pick (the folder panel on the main
// thread, then the folder checked and its note folders listed) and
// apple_notes_read (the chosen folders' notes as Markdown), one blocking job
// each, over src/notes/apple_notes.
#pragma once

#include "zarp/apple_notes/attachments.h"
#include "zarp/apple_notes/notes_pick.h"
#include "zarp/commands/dispatch/command.h"
#include "zarp/folder_chooser/folder_chooser.h"

namespace zarp::commands {

// `scratch_parent`: the private folder that holds each call's copy of the database (the runtime folder).
void register_apple_notes_commands(dispatch::CommandRegistry& registry, folder_chooser::FolderChooser& chooser,
                                   apple_notes::ScratchParent scratch_parent,
                                   apple_notes::ImageConverter converter = {});

}  // namespace zarp::commands
