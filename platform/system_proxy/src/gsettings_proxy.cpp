/*
 * Reads the desktop's proxy settings through GSettings. Each read() checks for the schema, opens
 * the settings anew and copies the values out, so no GLib object outlives the call.
 */
#include <gio/gio.h>

#include "zarp/system_proxy/system_proxy.h"

namespace zarp::system_proxy {

namespace {

constexpr const char* kSchema = "org.gnome.system.proxy";

// Takes ownership of text: copies it, then frees it. Null becomes an empty string.
std::string take_string(gchar* text) {
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

class GSettingsProxy final : public SystemProxy {
 public:
  std::optional<ProxySettings> read() const override {
    // g_settings_new aborts the process on a missing schema, so look first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return std::nullopt;
    // TRUE also searches the parent sources. The lookup returns a reference, which is dropped at
    // once because only the schema's existence matters.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (schema == nullptr) return std::nullopt;
    g_settings_schema_unref(schema);

    GSettings* settings = g_settings_new(kSchema);
    ProxySettings out;
    out.mode = take_string(g_settings_get_string(settings, "mode"));
    gchar** hosts = g_settings_get_strv(settings, "ignore-hosts");
    // The array ends with a null pointer.
    for (gchar** h = hosts; h != nullptr && *h != nullptr; ++h) out.ignore_hosts.emplace_back(*h);
    g_strfreev(hosts);
    GSettings* https = g_settings_get_child(settings, "https");
    out.https_host = take_string(g_settings_get_string(https, "host"));
    out.https_port = g_settings_get_int(https, "port");
    g_object_unref(https);
    g_object_unref(settings);
    return out;
  }
};

}  // namespace

std::unique_ptr<SystemProxy> gsettings_system_proxy() { return std::make_unique<GSettingsProxy>(); }

}  // namespace zarp::system_proxy
