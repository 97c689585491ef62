// What the position source and the location permission share of GeoClue 2 on
// the system bus: the names, owned GLib values and the synchronous call.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace zarp::places::geoclue {

inline constexpr const char* kService = "org.freedesktop.GeoClue2";
inline constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
inline constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
inline constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
inline constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
inline constexpr uint32_t kStreetLevel = 6;  // GCLUE_ACCURACY_LEVEL_STREET
inline constexpr int kCallTimeoutMs = 5000;

struct Unref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
  void operator()(GDBusConnection* c) const { g_object_unref(c); }
  void operator()(GError* e) const { g_error_free(e); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

inline bool access_denied(const GError* error) {
  return error && g_dbus_error_is_remote_error(error) &&
         std::string_view(g_dbus_error_get_remote_error(error) ? g_dbus_error_get_remote_error(error) : "")
                 .find("AccessDenied") != std::string_view::npos;
}

inline Owned<GVariant> call(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                            GVariant* args, const GVariantType* reply, GError** error,
                            int timeout_ms = kCallTimeoutMs) {
  return Owned<GVariant>(g_dbus_connection_call_sync(bus, kService, path, interface, method, args, reply,
                                                     G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, error));
}

}  // namespace zarp::places::geoclue
