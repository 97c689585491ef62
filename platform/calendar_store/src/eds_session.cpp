/*
 * Opens the source registry and the clients on demand and caches them, and answers zone questions
 * for the code that maps events and reminders. Callers list sources, open a client by source
 * identifier, and pass that client back to resolve or register time zones. The pointers handed out
 * are borrowed from the session's caches. Successes are cached and failures are not, so a later
 * call tries again.
 */
#include "eds_session.h"

#include <algorithm>

#include "ical_forms.h"

namespace zarp::calendar_store {

namespace tz = calendar::tz;

EdsSession::EdsSession(EdsStoreOptions options) : options_(std::move(options)) {
  local_zone_ = tz::find_zone(options_.local_zone);
  // Falls back to UTC for a name that is not found, because the other methods use local_zone_
  // without a null check.
  if (!local_zone_) local_zone_ = tz::find_zone("UTC");
}

Result<ESourceRegistry*> EdsSession::registry() {
  if (registry_) return registry_.get();
  GError* error = nullptr;
  ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
  glib::Error owned(error);
  if (!registry) return fail(glib::message(error));
  registry_.reset(registry);
  return registry;
}

Result<std::vector<glib::Object<ESource>>> EdsSession::sources(const char* extension) {
  ESourceRegistry* registry = ZARP_TRY(this->registry());
  GList* list = e_source_registry_list_enabled(registry, extension);
  std::vector<glib::Object<ESource>> sources;
  // The listing hands over a reference to each source, which the handle keeps; g_list_free then
  // frees just the cells.
  for (GList* item = list; item; item = item->next) sources.emplace_back(E_SOURCE(item->data));
  g_list_free(list);
  std::stable_sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) {
    std::string_view name_a = e_source_get_display_name(a.get()), name_b = e_source_get_display_name(b.get());
    if (name_a != name_b) return name_a < name_b;
    return std::string_view(e_source_get_uid(a.get())) < std::string_view(e_source_get_uid(b.get()));
  });
  return sources;
}

std::optional<std::string> EdsSession::parent_title(ESource* source) {
  const gchar* parent_uid = e_source_get_parent(source);
  // Looks at registry_ directly, so this never connects by itself. A source obtained from
  // sources() implies that the registry is already there.
  if (!parent_uid || !registry_) return std::nullopt;
  glib::Object<ESource> parent(e_source_registry_ref_source(registry_.get(), parent_uid));
  if (!parent) return std::nullopt;
  const gchar* title = e_source_get_display_name(parent.get());
  return title ? std::optional<std::string>(title) : std::nullopt;
}

Result<ECalClient*> EdsSession::client(const std::string& uid, ECalClientSourceType type, GCancellable* cancellable) {
  // The type is part of the key because a client is opened for either events or tasks, and one
  // identifier may be asked for as both.
  auto key = std::make_pair(uid, static_cast<int>(type));
  // A cached client is returned at once, without looking at the cancellable.
  if (auto it = clients_.find(key); it != clients_.end()) return it->second.get();
  ESourceRegistry* registry = ZARP_TRY(this->registry());
  glib::Object<ESource> source(e_source_registry_ref_source(registry, uid.c_str()));
  if (!source) return fail("The calendar store has no source " + uid + ".");
  GError* error = nullptr;
  // Local sources never report "connected": waiting for it would never end
  // (0) or always cost the whole wait, so the wait is not asked for.
  EClient* client = e_cal_client_connect_sync(source.get(), type, static_cast<guint32>(-1), cancellable, &error);
  glib::Error owned(error);
  if (!client) return fail(glib::message(error));
  // The client reads times without a zone in its default zone, so recurrence generation agrees
  // with the local zone used when mapping events. If the library does not know the name, the
  // client keeps its own default.
  ICalTimezone* zone = local_zone_->name() == "UTC" ? i_cal_timezone_get_utc_timezone()
                                                    : i_cal_timezone_get_builtin_timezone(local_zone_->name().c_str());
  if (zone) e_cal_client_set_default_timezone(E_CAL_CLIENT(client), zone);
  // Entries are not erased, so the raw pointer stays valid for the session's life. Both the
  // callers and the keys of fixed_zones_ depend on that.
  auto [it, inserted] = clients_.emplace(key, glib::Object<ECalClient>(E_CAL_CLIENT(client)));
  return it->second.get();
}

// The result is in seconds east of UTC, to be subtracted from the wall time: 14:30 with 3600 is
// 13:30 UTC. No value means that the zone is unknown, and the caller decides what then applies.
std::optional<int64_t> EdsSession::zone_offset(ECalClient* client, const std::string& tzid, tz::LocalSeconds wall) {
  if (std::optional<int64_t> fixed = ical::fixed_offset_of(tzid)) return fixed;
  if (tz::Zone zone = tz::find_zone(ical::olson_name(tzid))) {
    date::local_info info = zone->get_info(wall);
    // A skipped time takes the offset after the jump, as the clock would.
    return (info.result == date::local_info::nonexistent ? info.second.offset : info.first.offset).count();
  }
  // Last resort: a zone that the calendar data defines itself, under a name that is neither a
  // fixed offset nor an Olson name.
  ICalTimezone* zone = nullptr;
  GError* error = nullptr;
  gboolean found = e_cal_client_get_timezone_sync(client, tzid.c_str(), &zone, nullptr, &error);
  glib::Error owned(error);
  if (!found || !zone) return std::nullopt;
  // Splits the wall time into the date and clock fields the library wants: 5 March 14:30:00 floors
  // to 5 March, leaving 14 h 30 min.
  date::local_days day = date::floor<date::days>(wall);
  date::year_month_day ymd{day};
  date::hh_mm_ss<std::chrono::seconds> clock{wall - day};
  glib::Object<ICalTime> time(i_cal_time_new_null_time());
  i_cal_time_set_date(time.get(), static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                      static_cast<unsigned>(ymd.day()));
  i_cal_time_set_time(time.get(), static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                      static_cast<int>(clock.seconds().count()));
  int is_daylight = 0;
  return i_cal_timezone_get_utc_offset(zone, time.get(), &is_daylight);
}

// Must succeed before a property with this TZID is added to a VTODO for the client, as
// set_date_property does; otherwise the TZID would name a zone the client may not hold. Zones are
// recorded per client, so the same offset is added once to each client that needs it.
Status EdsSession::ensure_fixed_zone(ECalClient* client, int64_t offset_seconds) {
  auto key = std::make_pair(client, offset_seconds);
  if (fixed_zones_.count(key)) return ok();
  glib::Object<ICalComponent> component(
      i_cal_component_new_from_string(ical::fixed_offset_vtimezone(offset_seconds).c_str()));
  glib::Object<ICalTimezone> zone(i_cal_timezone_new());
  if (!component || !i_cal_timezone_set_component(zone.get(), component.get())) {
    return fail("The calendar store refused the time zone " + ical::fixed_offset_tzid(offset_seconds) + ".");
  }
  GError* error = nullptr;
  gboolean added = e_cal_client_add_timezone_sync(client, zone.get(), nullptr, &error);
  glib::Error owned(error);
  if (!added) return fail(glib::message(error));
  // Recorded only after the client has accepted the zone, so a failed attempt is repeated on the
  // next call.
  fixed_zones_.emplace(key, std::make_pair(std::move(zone), std::move(component)));
  return ok();
}

}  // namespace zarp::calendar_store
