// Events of a window: the occurrences that the store's own recurrence
// generation gives, mapped to StoreEvent. Times are instants; a time
// without zone is the local zone's, as is an all-day date.
#include <cmath>

#include "eds_operations.h"
#include "ical_forms.h"
#include "ical_properties.h"

namespace zarp::calendar_store {
namespace {

namespace tz = calendar::tz;
using namespace std::chrono;

// What collect needs besides the occurrence itself, passed through the library's untyped data
// pointer. The pointers are borrowed from eds_events, which builds one Collector per calendar. All
// of them append to the same vector, so limit counts events across calendars, not per calendar.
struct Collector {
  EdsSession* session;
  ECalClient* client;
  std::string calendar_id;
  std::vector<StoreEvent>* events;
  size_t limit;
};

// Copies the calendar fields as they stand, with no zone applied; instant_of decides which zone
// they belong to.
tz::LocalSeconds wall_of(ICalTime* time) {
  date::year_month_day ymd{date::year{i_cal_time_get_year(time)},
                           date::month{static_cast<unsigned>(i_cal_time_get_month(time))},
                           date::day{static_cast<unsigned>(i_cal_time_get_day(time))}};
  return tz::LocalSeconds{date::local_days{ymd}} + hours{i_cal_time_get_hour(time)} +
         minutes{i_cal_time_get_minute(time)} + seconds{i_cal_time_get_second(time)};
}

// A time the clock skips takes the offset after the jump, and a time that occurs twice takes the
// first. Where clocks go from UTC+1 to UTC+2 at 02:00, a wall time of 02:30 uses +2 h and gives
// 00:30 UTC. EdsSession::zone_offset chooses the same way, so the two must change together.
tz::Instant local_instant(tz::Zone zone, tz::LocalSeconds wall) {
  date::local_info info = zone->get_info(wall);
  seconds offset = info.result == date::local_info::nonexistent ? info.second.offset : info.first.offset;
  return tz::Instant{tz::UtcSeconds{wall.time_since_epoch() - offset}, 0};
}

// The instant of an occurrence's time: UTC, in the zone of the property's
// TZID, or (without one, or for a date) in the local zone.
tz::Instant instant_of(const Collector& c, ICalTime* time, const std::optional<std::string>& tzid) {
  tz::LocalSeconds wall = wall_of(time);
  if (i_cal_time_is_utc(time)) return tz::Instant{tz::UtcSeconds{wall.time_since_epoch()}, 0};
  // A date skips the TZID, since it is read in the local zone. A TZID that nothing can resolve
  // also falls through to the local zone, so the event is still listed.
  if (tzid && !i_cal_time_is_date(time)) {
    if (std::optional<int64_t> offset = c.session->zone_offset(c.client, *tzid, wall)) {
      return tz::Instant{tz::UtcSeconds{wall.time_since_epoch() - seconds{*offset}}, 0};
    }
  }
  return local_instant(c.session->local_zone(), wall);
}

std::optional<std::string> tzid_of(ICalComponent* component, ICalPropertyKind kind) {
  auto found = ical::properties(component, kind);
  return found.empty() ? std::nullopt : ical::parameter(found[0].get(), "TZID");
}

std::optional<std::string> text(const gchar* value) { return value ? std::optional<std::string>(value) : std::nullopt; }

gboolean collect(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable*, GError**) {
  auto& c = *static_cast<Collector*>(data);
  StoreEvent event;
  event.id = text(i_cal_component_get_uid(component));
  event.calendar_id = c.calendar_id;
  event.title = text(i_cal_component_get_summary(component)).value_or("");
  event.all_day = i_cal_time_is_date(start);
  std::optional<std::string> start_tzid = tzid_of(component, I_CAL_DTSTART_PROPERTY);
  std::optional<std::string> end_tzid = tzid_of(component, I_CAL_DTEND_PROPERTY);
  // An event may give a duration instead of an end, or an end without a zone; the start's zone
  // then applies. An end in UTC is unaffected, because instant_of tests for UTC before it looks at
  // the TZID.
  if (!end_tzid) end_tzid = start_tzid;
  event.start = instant_of(c, start, start_tzid);
  event.end = instant_of(c, end, end_tzid);
  // The end date is exclusive: an event on 5 May alone ends at 00:00 on 6 May, which becomes
  // 23:59:59 on 5 May. If end and start are equal, the subtraction would put the end before the
  // start, so the maximum keeps the start.
  if (event.all_day) {
    // Like the platform calendars: the last second of the last day.
    event.end = std::max(event.start, tz::Instant{event.end.seconds - seconds{1}, 0});
  } else if (i_cal_time_is_utc(start)) {
    event.time_zone = "UTC";
  } else if (start_tzid) {
    event.time_zone = std::string(ical::olson_name(*start_tzid));
  }
  event.location = text(i_cal_component_get_location(component));
  event.notes = text(i_cal_component_get_description(component));
  event.has_recurrence_rules = ical::has_property(component, I_CAL_RRULE_PROPERTY) ||
                               ical::has_property(component, I_CAL_RDATE_PROPERTY) ||
                               ical::has_property(component, I_CAL_RECURRENCEID_PROPERTY);
  c.events->push_back(std::move(event));
  // Returning false stops the generation. The event is added before the test, so a limit of 1
  // yields one event.
  return c.events->size() < c.limit;
}

}  // namespace

Result<std::vector<StoreEvent>> eds_events(EdsSession& session, const std::vector<std::string>& calendar_ids,
                                           tz::Instant start, tz::Instant end, size_t limit) {
  std::vector<StoreEvent> events;
  auto start_t = static_cast<time_t>(start.seconds.time_since_epoch().count());
  // The library takes whole seconds. A fraction in the end rounds it up, so an end of 10.5 s
  // becomes 11 and events starting within that last second are not cut off.
  auto end_t = static_cast<time_t>(end.seconds.time_since_epoch().count() + (end.nanos ? 1 : 0));
  for (const std::string& id : calendar_ids) {
    // Needed before the call as well, because collect adds an event before it checks the limit; a
    // full list or a limit of zero would otherwise gain one more.
    if (events.size() >= limit) break;
    // A calendar that cannot be opened fails the whole query instead of giving a partial list.
    ECalClient* client = ZARP_TRY(session.client(id, E_CAL_CLIENT_SOURCE_TYPE_EVENTS));
    Collector collector{&session, client, id, &events, limit};
    e_cal_client_generate_instances_sync(client, start_t, end_t, nullptr, collect, &collector);
  }
  return events;
}

}  // namespace zarp::calendar_store
