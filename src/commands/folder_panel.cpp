#include "zarp/commands/folder_panel.h"

#include <future>
#include <memory>

namespace zarp::commands {

std::optional<std::optional<std::string>> ask_folder_panel(shell::App& app, folder_chooser::FolderChooser& chooser,
                                                           const folder_chooser::FolderRequest& request) {
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  auto chosen = answer->get_future();
  app.post_to_main([answer, &chooser, request]() mutable {
    try {
      answer->set_value(chooser.choose_folder(request));
    } catch (...) {
      // No answer: the waiting job reports the panel's failure.
    }
  });
  answer.reset();  // only the posted task holds the promise now: its loss ends the wait
  try {
    return chosen.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

}  // namespace zarp::commands
