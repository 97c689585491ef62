/*
 * Answers whether the program may use the location, as a number: 0 for no answer yet, 1 for
 * allowed, 2 for denied, 3 for location unavailable. A request starts a GeoClue client, which may
 * put the question to the user, and turns the outcome into one of these. Answers 1 and 2 are kept
 * in one atomic for the life of the process, which the position source also writes. The status
 * function reads that value after checking that the service is there.
 */
#include "zarp/places/location_permission.h"

#include <algorithm>
#include <atomic>

#include "geoclue_bus.h"

namespace zarp::places {
namespace {

using geoclue::access_denied;
using geoclue::call;
using geoclue::Owned;

// A function-local static is initialised once even when several threads come first together; 0
// holds until an answer is stored.
std::atomic<int32_t>& last_answer() {
  static std::atomic<int32_t> answer{0};
  return answer;
}

Owned<GDBusConnection> system_bus() {
  GError* error = nullptr;
  Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
  g_clear_error(&error);
  return bus;
}

// Running, or started by the bus when first called.
bool service_present(GDBusConnection* bus) {
  // Failures are dropped and show as null, which the callers below take as "not known to be
  // there".
  auto ask = [bus](const char* method, GVariant* args, const GVariantType* type) {
    return Owned<GVariant>(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args, type,
        G_DBUS_CALL_FLAGS_NONE, geoclue::kCallTimeoutMs, nullptr, nullptr));
  };
  // A false or failed answer is not final: the service may still be one the bus can start, so the
  // activatable names are looked through next.
  if (Owned<GVariant> owned = ask("NameHasOwner", g_variant_new("(s)", geoclue::kService), G_VARIANT_TYPE("(b)"))) {
    gboolean has = FALSE;
    g_variant_get(owned.get(), "(b)", &has);
    if (has) return true;
  }
  Owned<GVariant> names = ask("ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"));
  if (!names) return false;
  GVariantIter* iter = nullptr;
  const char* name = nullptr;
  bool found = false;
  // "as" allocates the iterator, which has to be freed below; "&s" only borrows each name from
  // `names`.
  g_variant_get(names.get(), "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &name))
    if (std::string_view(name) == geoclue::kService) found = true;
  g_variant_iter_free(iter);
  return found;
}

}  // namespace

void remember_location_answer(int32_t status) { last_answer().store(status); }

int32_t remembered_location_answer() { return last_answer().load(); }

// Does not call GeoClue itself, so it cannot raise the question. After a restart of the program it
// gives 0 until something stores an answer.
int32_t location_permission_status() {
  Owned<GDBusConnection> bus = system_bus();
  if (!bus || !service_present(bus.get())) return 3;
  return last_answer().load();
}

// Blocks until Start is answered or times out, which can be as long as the user takes to decide.
int32_t location_permission_request(const std::string& desktop_id, std::chrono::milliseconds wait) {
  Owned<GDBusConnection> bus = system_bus();
  if (!bus || !service_present(bus.get())) return 3;
  GError* error = nullptr;
  Owned<GVariant> reply = call(bus.get(), geoclue::kManagerPath, geoclue::kManagerInterface, "GetClient", nullptr,
                               G_VARIANT_TYPE("(o)"), &error);
  if (!reply) {
    const bool denied = access_denied(error);
    g_clear_error(&error);
    if (denied) remember_location_answer(2);
    return denied ? 2 : 3;
  }
  const char* path = nullptr;
  g_variant_get(reply.get(), "(&o)", &path);
  const std::string client(path);
  auto set = [&](const char* name, GVariant* value) {
    Owned<GVariant> done = call(bus.get(), client.c_str(), "org.freedesktop.DBus.Properties", "Set",
                                g_variant_new("(ssv)", geoclue::kClientInterface, name, value), nullptr, &error);
    g_clear_error(&error);
  };
  set("DesktopId", g_variant_new_string(desktop_id.c_str()));
  set("RequestedAccuracyLevel", g_variant_new_uint32(geoclue::kStreetLevel));
  // The agent's question waits for the user: the start may take long.
  const int timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), G_MAXINT));
  // The wait is capped since the timeout is an int: 3,000,000,000 ms becomes 2,147,483,647.
  Owned<GVariant> started =
      call(bus.get(), client.c_str(), geoclue::kClientInterface, "Start", nullptr, nullptr, &error, timeout);
  int32_t status = 1;
  if (!started) {
    // A timeout means the user has not decided, hence 0 and not a refusal.
    status = access_denied(error) ? 2 : g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? 0 : 3;
    g_clear_error(&error);
  }
  // 0 and 3 are returned but not stored, so an earlier answer survives: with 1 remembered, a
  // request that times out returns 0 while the status stays 1.
  if (status == 1 || status == 2) remember_location_answer(status);
  // Start served only to get the answer, so the search it began is ended at once.
  if (status == 1) {
    Owned<GVariant> stopped =
        call(bus.get(), client.c_str(), geoclue::kClientInterface, "Stop", nullptr, nullptr, &error);
    g_clear_error(&error);
  }
  return status;
}

}  // namespace zarp::places
