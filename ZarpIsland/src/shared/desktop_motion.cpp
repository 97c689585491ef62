#include "shared/desktop_motion.h"

#include <gio/gio.h>

namespace zarp::native_island {

namespace {
constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";
constexpr const char* kAnimationsKey = "enable-animations";
}  // namespace

bool desktop_reduces_motion() {
  // g_settings_new aborts the process on a missing schema or key, so look
  // both up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kInterfaceSchema, TRUE);
  if (schema == nullptr) return false;
  const bool hasKey = g_settings_schema_has_key(schema, kAnimationsKey);
  g_settings_schema_unref(schema);
  if (!hasKey) return false;
  GSettings* settings = g_settings_new(kInterfaceSchema);
  const bool animations = g_settings_get_boolean(settings, kAnimationsKey);
  g_object_unref(settings);
  return !animations;
}

}  // namespace zarp::native_island
