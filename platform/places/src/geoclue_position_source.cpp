// GeoClue 2: Manager.GetClient gives a client object; with its DesktopId and
// a street-level accuracy set, Start makes it look for a fix, which appears
// as its Location property (a Location object) once found.
#include <gio/gio.h>

#include <ctime>
#include <thread>

#include "geoclue_bus.h"
#include "zarp/places/location_permission.h"
#include "zarp/places/position_source.h"

namespace zarp::places {
namespace {

using geoclue::access_denied;
using geoclue::call;
using geoclue::kClientInterface;
using geoclue::kLocationInterface;
using geoclue::kStreetLevel;
using geoclue::Owned;

// Exclusive limit on a fix's age: one 119 seconds old is returned, one 120 seconds old is refused.
constexpr int64_t kMaxAgeSeconds = 120;

// Properties.Get wraps its answer in a variant, so the inner value is unpacked and handed to the
// caller, who must check its type before reading it. A failed call gives null and leaves `error`
// for the caller to clear.
Owned<GVariant> property(GDBusConnection* bus, const char* path, const char* interface, const char* name,
                         GError** error) {
  Owned<GVariant> reply = call(bus, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"), error);
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  return Owned<GVariant>(value);
}

// Keeps only the desktop id between calls; each question asks the manager for a client again. What
// Start answered is shared with the permission functions through remember_location_answer.
class GeoCluePositionSource final : public PositionSource {
 public:
  explicit GeoCluePositionSource(std::string desktop_id) : desktop_id_(std::move(desktop_id)) {}

  // True when the manager hands out a client. Nothing is started, so this neither looks for a fix
  // nor changes the remembered answer.
  bool authorized() override {
    GError* error = nullptr;
    Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
    if (!bus) {
      g_clear_error(&error);
      return false;
    }
    Owned<GVariant> client = call(bus.get(), geoclue::kManagerPath, geoclue::kManagerInterface, "GetClient", nullptr,
                                  G_VARIANT_TYPE("(o)"), &error);
    g_clear_error(&error);
    return client != nullptr;
  }

  // Blocks the calling thread, both in the bus calls and in the sleeps between polls. A refusal
  // gives kDenied; every other failure, a stale fix included, gives kNoRecentLocation.
  Result<Position> current_position(std::chrono::milliseconds wait) override {
    const Failure unavailable{std::string(errors::kNoRecentLocation)};
    GError* error = nullptr;
    Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
    if (!bus) {
      g_clear_error(&error);
      return unavailable;
    }
    Owned<GVariant> client_reply = call(bus.get(), geoclue::kManagerPath, geoclue::kManagerInterface, "GetClient",
                                        nullptr, G_VARIANT_TYPE("(o)"), &error);
    if (!client_reply) {
      // The denial has to be read out before the error is cleared.
      const bool denied = access_denied(error);
      g_clear_error(&error);
      return denied ? Failure{std::string(errors::kDenied)} : unavailable;
    }
    const char* client_path = nullptr;
    g_variant_get(client_reply.get(), "(&o)", &client_path);
    const std::string client(client_path);
    // A failed Set is not reported: its error is cleared, because GLib needs a null error for the
    // next call, and the result of Start decides. Both properties are set before Start so that the
    // search begins with them.
    auto set = [&](const char* name, GVariant* value) {
      Owned<GVariant> done = call(bus.get(), client.c_str(), "org.freedesktop.DBus.Properties", "Set",
                                  g_variant_new("(ssv)", kClientInterface, name, value), nullptr, &error);
      g_clear_error(&error);
    };
    set("DesktopId", g_variant_new_string(desktop_id_.c_str()));
    set("RequestedAccuracyLevel", g_variant_new_uint32(kStreetLevel));
    Owned<GVariant> started = call(bus.get(), client.c_str(), kClientInterface, "Start", nullptr, nullptr, &error);
    if (!started) {
      const bool denied = access_denied(error);
      g_clear_error(&error);
      // 2 records a refusal; other failures of Start say nothing about permission and leave the
      // remembered answer alone.
      if (denied) remember_location_answer(2);
      return denied ? Failure{std::string(errors::kDenied)} : unavailable;
    }
    remember_location_answer(1);
    std::optional<Position> found;
    // The clock starts after Start has returned, so `wait` covers the polling alone. It is checked
    // between polls: a bus call under way can run past it, and a wait of zero reads no location at
    // all.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!found && std::chrono::steady_clock::now() < deadline) {
      Owned<GVariant> location = property(bus.get(), client.c_str(), kClientInterface, "Location", &error);
      g_clear_error(&error);
      // "/" is the path of no object, so a failed read is treated like a location not found yet
      // and is tried again after the sleep. `path` points into `location`, which must outlive the
      // reads below.
      const char* path = location ? g_variant_get_string(location.get(), nullptr) : "/";
      if (std::string_view(path) != "/") {
        Position p;
        auto number = [&](const char* name) {
          Owned<GVariant> v = property(bus.get(), path, kLocationInterface, name, &error);
          g_clear_error(&error);
          return v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_DOUBLE) ? g_variant_get_double(v.get()) : -1.0;
        };
        p.latitude = number("Latitude");
        p.longitude = number("Longitude");
        // A missing or wrongly typed number becomes -1; for the accuracy that makes the final
        // check refuse the fix.
        p.accuracy_m = number("Accuracy");
        Owned<GVariant> stamp = property(bus.get(), path, kLocationInterface, "Timestamp", &error);
        g_clear_error(&error);
        // The type is checked first because unpacking a variant with a format that does not match
        // it is a programming error in GLib. Whole seconds are enough for the age check.
        if (stamp && g_variant_is_of_type(stamp.get(), G_VARIANT_TYPE("(tt)"))) {
          guint64 seconds = 0, micros = 0;
          g_variant_get(stamp.get(), "(tt)", &seconds, &micros);
          p.timestamp = static_cast<int64_t>(seconds);
        }
        found = p;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Reached with or without a fix, so the client does not go on searching after the deadline.
    Owned<GVariant> stopped = call(bus.get(), client.c_str(), kClientInterface, "Stop", nullptr, nullptr, &error);
    g_clear_error(&error);
    // Only a fresh fix with a known accuracy counts.
    if (!found || found->accuracy_m < 0 || std::time(nullptr) - found->timestamp >= kMaxAgeSeconds) return unavailable;
    return *found;
  }

 private:
  std::string desktop_id_;
};

}  // namespace

std::unique_ptr<PositionSource> make_geoclue_position_source(std::string desktop_id) {
  return std::make_unique<GeoCluePositionSource>(std::move(desktop_id));
}

}  // namespace zarp::places
