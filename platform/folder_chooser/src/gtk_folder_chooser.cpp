#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zarp/folder_chooser/folder_chooser.h"

namespace zarp::folder_chooser {
namespace {

class GtkFolderChooser final : public FolderChooser {
 public:
  std::optional<std::string> choose_folder(const FolderRequest& request) override {
    std::vector<std::string> chosen = run(request, false);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
  }

  std::vector<std::string> choose_folders(const FolderRequest& request) override { return run(request, true); }

 private:
  std::vector<std::string> run(const FolderRequest& request, bool multiple) {
    // GTK must be up (the program starts it before anything else) and this
    // the thread that runs its loop.
    if (!g_main_context_is_owner(g_main_context_default()) || gdk_display_get_default() == nullptr) return {};
#ifdef ZARP_SERVICE_TEST_HOOKS
    if (const char* scripted = std::getenv("ZARP_TEST_FOLDER_PICK")) return scriptedAnswer(scripted, multiple);
#endif
    GtkFileChooserNative* panel = gtk_file_chooser_native_new(
        request.message.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, request.prompt.c_str(), nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel);
    gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
    gtk_file_chooser_set_show_hidden(chooser, FALSE);
    gtk_file_chooser_set_current_folder(chooser, request.start_folder.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel), TRUE);
    std::vector<std::string> chosen;
    StandAbove above(request.above_x11_window, request.message.c_str());
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(panel)) == GTK_RESPONSE_ACCEPT) {
      GSList* paths = gtk_file_chooser_get_filenames(chooser);
      for (GSList* entry = paths; entry != nullptr; entry = entry->next) {
        chosen.emplace_back(static_cast<const char*>(entry->data));
      }
      g_slist_free_full(paths, g_free);
    }
    g_object_unref(panel);
    return chosen;
  }

  // Without a portal, the native panel is GTK's own file chooser dialog,
  // made when the panel shows. As it maps, it becomes a transient of the
  // foreign window `id`, which window managers then stack it above.
  class StandAbove {
   public:
    StandAbove(unsigned long id, const char* title) : title_(title) {
      GdkDisplay* display = gdk_display_get_default();
      if (id == 0 || !GDK_IS_X11_DISPLAY(display)) return;
      above_ = gdk_x11_window_foreign_new_for_display(GDK_X11_DISPLAY(display), id);
      if (above_ == nullptr) return;
      signal_ = g_signal_lookup("map", GTK_TYPE_WIDGET);
      hook_ = g_signal_add_emission_hook(signal_, 0, &StandAbove::mapping, this, nullptr);
    }
    ~StandAbove() {
      if (hook_ != 0) g_signal_remove_emission_hook(signal_, hook_);
      if (above_ != nullptr) g_object_unref(above_);
    }
    StandAbove(const StandAbove&) = delete;
    StandAbove& operator=(const StandAbove&) = delete;

   private:
    // Runs before the widget's own "map": realized, not yet on screen.
    static gboolean mapping(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
      auto* self = static_cast<StandAbove*>(data);
      GObject* instance = count > 0 ? static_cast<GObject*>(g_value_get_object(&values[0])) : nullptr;
      if (instance == nullptr || !GTK_IS_FILE_CHOOSER_DIALOG(instance)) return TRUE;
      GtkWidget* dialog = GTK_WIDGET(instance);
      if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(dialog)), self->title_.c_str()) != 0) return TRUE;
      if (GdkWindow* window = gtk_widget_get_window(dialog)) gdk_window_set_transient_for(window, self->above_);
      return TRUE;
    }

    std::string title_;
    GdkWindow* above_ = nullptr;
    guint signal_ = 0;
    gulong hook_ = 0;
  };

#ifdef ZARP_SERVICE_TEST_HOOKS
  // One answer a line, taken in order (only the main thread gets here); the
  // last one answers every later pick. Several folders: tab-separated.
  std::vector<std::string> scriptedAnswer(std::string_view answers, bool multiple) {
    std::size_t start = 0;
    for (std::size_t line = 0; line < picks_; ++line) {
      const std::size_t end = answers.find('\n', start);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    ++picks_;
    const std::string_view answer = answers.substr(start, answers.find('\n', start) - start);
    if (answer.empty()) return {};
    if (!multiple) return {std::string(answer)};
    std::vector<std::string> chosen;
    for (std::size_t from = 0; from <= answer.size();) {
      const std::size_t tab = std::min(answer.find('\t', from), answer.size());
      if (tab > from) chosen.emplace_back(answer.substr(from, tab - from));
      from = tab + 1;
    }
    return chosen;
  }

  std::size_t picks_ = 0;
#endif
};

}  // namespace

FolderChooser& system_folder_chooser() {
  static GtkFolderChooser chooser;
  return chooser;
}

}  // namespace zarp::folder_chooser
