#include "input_method.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace zarp::shell {
namespace {

constexpr const char* kSimpleContext = "gtk-im-context-simple";

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// The module GTK's input contexts take now: what a context made with the
// current environment and settings reports once it has one (a context
// chooses at its first use; a reset is the use that needs no window).
std::string chosen_module() {
  GtkIMContext* context = gtk_im_multicontext_new();
  gtk_im_context_reset(context);
  std::string id = text_or_empty(gtk_im_multicontext_get_context_id(GTK_IM_MULTICONTEXT(context)));
  g_object_unref(context);
  return id;
}

bool xim_server_announced() {
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr) return false;
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  const gboolean found = gdk_property_get(root, gdk_atom_intern_static_string("XIM_SERVERS"), GDK_NONE, 0, 1024, FALSE,
                                          &type, &format, &length, &data);
  g_free(data);
  return found && length > 0;
}

}  // namespace

bool prefer_simple_input_method(std::string_view env_module, std::string_view settings_module, std::string_view chosen,
                                bool xim_server) {
  return env_module.empty() && settings_module.empty() && chosen == "xim" && !xim_server;
}

void choose_input_method() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  gchar* configured = nullptr;
  g_object_get(settings, "gtk-im-module", &configured, nullptr);
  const std::string settings_module = text_or_empty(configured);
  g_free(configured);
  const std::string env_module = text_or_empty(std::getenv("GTK_IM_MODULE"));
  if (prefer_simple_input_method(env_module, settings_module, chosen_module(), xim_server_announced()))
    g_object_set(settings, "gtk-im-module", kSimpleContext, nullptr);
}

}  // namespace zarp::shell
