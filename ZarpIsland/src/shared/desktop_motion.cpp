#include "shared/desktop_motion.h"

#include <gio/gio.h>

#include <vector>

namespace zarp::native_island {

namespace {

constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";
constexpr const char* kAnimationsKey = "enable-animations";

// The one settings object of the process, its last answer and who hears of
// a change. It lives as long as the process: the signal needs it.
struct DesktopMotion {
  GSettings* settings = nullptr;
  bool reduces = false;
  std::vector<std::function<void()>> listeners;

  DesktopMotion() {
    // g_settings_new aborts the process on a missing schema or key, so look
    // both up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kInterfaceSchema, TRUE);
    if (schema == nullptr) return;
    const bool hasKey = g_settings_schema_has_key(schema, kAnimationsKey);
    g_settings_schema_unref(schema);
    if (!hasKey) return;
    settings = g_settings_new(kInterfaceSchema);
    reduces = !g_settings_get_boolean(settings, kAnimationsKey);
    g_signal_connect(settings, "changed::enable-animations", G_CALLBACK(&DesktopMotion::changed), this);
  }

  static void changed(GSettings* settings, const char*, gpointer data) {
    auto* self = static_cast<DesktopMotion*>(data);
    const bool now = !g_settings_get_boolean(settings, kAnimationsKey);
    if (now == self->reduces) return;
    self->reduces = now;
    const std::vector<std::function<void()>> listeners = self->listeners;
    for (const auto& listener : listeners) listener();
  }
};

DesktopMotion& desktopMotion() {
  static DesktopMotion* motion = new DesktopMotion;  // never freed: see above
  return *motion;
}

}  // namespace

bool desktop_reduces_motion() { return desktopMotion().reduces; }

void on_desktop_motion_changed(std::function<void()> changed) {
  desktopMotion().listeners.push_back(std::move(changed));
}

}  // namespace zarp::native_island
