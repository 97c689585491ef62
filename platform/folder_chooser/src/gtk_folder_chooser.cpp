#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "zarp/folder_chooser/folder_chooser.h"

namespace zarp::folder_chooser {
namespace {

class GtkFolderChooser final : public FolderChooser {
 public:
  std::optional<std::string> choose_folder(const FolderRequest& request) override {
    if (!g_main_context_is_owner(g_main_context_default())) return std::nullopt;
#ifdef ZARP_SERVICE_TEST_HOOKS
    if (const char* scripted = std::getenv("ZARP_TEST_FOLDER_PICK")) {
      // One answer a line, taken in order (only the main thread gets here); the last one answers every later pick.
      const std::string_view answers = scripted;
      std::size_t start = 0;
      for (std::size_t line = 0; line < picks_; ++line) {
        const std::size_t end = answers.find('\n', start);
        if (end == std::string_view::npos) break;
        start = end + 1;
      }
      ++picks_;
      const std::string answer(answers.substr(start, answers.find('\n', start) - start));
      if (answer.empty()) return std::nullopt;
      return answer;
    }
#endif
    GtkFileChooserNative* panel = gtk_file_chooser_native_new(
        request.message.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, request.prompt.c_str(), nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    gtk_file_chooser_set_show_hidden(chooser, FALSE);
    gtk_file_chooser_set_current_folder(chooser, request.start_folder.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel), TRUE);
    std::optional<std::string> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(panel)) == GTK_RESPONSE_ACCEPT) {
      if (char* path = gtk_file_chooser_get_filename(chooser)) {
        chosen = std::string(path);
        g_free(path);
      }
    }
    g_object_unref(panel);
    return chosen;
  }

#ifdef ZARP_SERVICE_TEST_HOOKS
 private:
  std::size_t picks_ = 0;
#endif
};

}  // namespace

FolderChooser& system_folder_chooser() {
  static GtkFolderChooser chooser;
  return chooser;
}

}  // namespace zarp::folder_chooser
