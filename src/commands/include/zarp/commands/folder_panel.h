// The folder panel asked from a blocking job: the panel runs on the main
// thread, the job waits for its answer (the person may take a while, so no
// asynchronous worker is held). Shared by the vault and Apple Notes picks.
#pragma once

#include <optional>
#include <string>

#include "zarp/folder_chooser/folder_chooser.h"
#include "zarp/shell/shell.h"

namespace zarp::commands {

// The chosen folder, or none when the person closed the panel; nothing at all
// (the outer optional) when the panel never answered.
std::optional<std::optional<std::string>> ask_folder_panel(shell::App& app, folder_chooser::FolderChooser& chooser,
                                                           const folder_chooser::FolderRequest& request);

}  // namespace zarp::commands
