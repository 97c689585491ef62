#include "font_stack_ahead.h"

#include "font_stack.h"
#include "root_font_stack.h"

#include <gtk/gtk.h>

namespace zarp::shell {
namespace {

// The family of GTK's interface font ("Cantarell 11" → "Cantarell"); empty
// when GTK has none to give.
std::string ui_font_family() {
  auto* settings = gtk_settings_get_default();
  if (settings == nullptr) return {};
  gchar* font_name = nullptr;
  g_object_get(settings, "gtk-font-name", &font_name, nullptr);
  std::string family;
  if (font_name != nullptr) {
    PangoFontDescription* description = pango_font_description_from_string(font_name);
    if (const char* name = pango_font_description_get_family(description)) family = name;
    pango_font_description_free(description);
    g_free(font_name);
  }
  return family;
}

}  // namespace

FontStackAhead::~FontStackAhead() {
  if (pruned_.valid()) pruned_.wait();
}

void FontStackAhead::start(std::string_view stack) {
  if (pruned_.valid()) return;
  pruned_ = std::async(std::launch::async, [stack = std::string(stack), ui = ui_font_family()]() -> std::string {
              // Nothing here may end the program: without an answer the pages keep the whole stack.
              try {
                return format_font_stack(installed_font_stack(parse_font_stack(stack), ui));
              } catch (...) {
                return {};
              }
            }).share();
}

std::optional<std::string> FontStackAhead::style_sheet(std::chrono::milliseconds limit) const {
  if (!pruned_.valid() || pruned_.wait_for(limit) != std::future_status::ready) return std::nullopt;
  const std::string& stack = pruned_.get();
  if (stack.empty()) return std::nullopt;
  return ":root { " + std::string(kInstalledFontStackProperty) + ": " + stack + "; }";
}

}  // namespace zarp::shell
