// The system's folder panel: the person picks one folder (a vault, a copy of
// an Apple Notes library) or several (repositories for the git board). On
// Linux it is GTK's native file chooser, which goes through the desktop
// portal where one runs. Main thread only.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace zarp::folder_chooser {

struct FolderRequest {
  std::string start_folder;  // where the panel opens
  std::string message;       // the panel's title
  std::string prompt;        // its accept button
  // An X11 window of this program that the panel must stand above, such as
  // the always-on-top island (0: none). GTK's own panel is made its
  // transient; a portal's panel (another program's window) is left as the
  // portal places it.
  unsigned long above_x11_window = 0;
};

class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  // The chosen folder's path, or nothing when the panel was closed. Called
  // off the main thread it shows nothing and answers nothing.
  virtual std::optional<std::string> choose_folder(const FolderRequest& request) = 0;
  // The same panel taking several folders at once: their paths in the
  // panel's order, none when it was closed.
  virtual std::vector<std::string> choose_folders(const FolderRequest& request) {
    auto chosen = choose_folder(request);
    return chosen ? std::vector<std::string>{*chosen} : std::vector<std::string>{};
  }
};

// GtkFileChooserNative in folder mode. In builds with service test hooks the
// variable ZARP_TEST_FOLDER_PICK, when set, answers instead of the panel: one
// answer a line, in order, its last line answering every later pick (an empty
// answer: closed without choosing; a pick of several folders takes the
// line's tab-separated paths).
FolderChooser& system_folder_chooser();

// Answers from a script, in order (nothing once it runs out), and keeps what it was asked.
class ScriptedFolderChooser final : public FolderChooser {
 public:
  std::optional<std::string> choose_folder(const FolderRequest& request) override {
    asked.push_back(request);
    if (answers.empty()) return std::nullopt;
    auto next = answers.front();
    answers.pop_front();
    return next;
  }
  std::deque<std::optional<std::string>> answers;
  std::vector<FolderRequest> asked;
};

}  // namespace zarp::folder_chooser
