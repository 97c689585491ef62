/*
 * Converts between a VTODO and the store's reminder in both directions. reminder_from_vtodo reads
 * the properties into a StoreReminder, and apply_changes edits a VTODO in place from the members
 * that are set in a ReminderChanges. The setters remove the old property before adding the new
 * one, so a repeated save does not pile up duplicates. Both directions need the session: to
 * resolve or register the zones of dates, and for the local zone used with repeat rules. Nothing
 * here writes the reminder to the store; the caller does that.
 */
#include "eds_tasks.h"

#include "ical_forms.h"
#include "ical_properties.h"

namespace zarp::calendar_store {
namespace {

namespace tz = calendar::tz;

// Reads the first property of the kind. A time with a TZID gets the offset valid at that moment:
// 20240305T143000 in Europe/Berlin yields 3600 seconds.
std::optional<DateParts> date_property(EdsSession& session, ECalClient* client, ICalComponent* vtodo,
                                       ICalPropertyKind kind) {
  auto found = ical::properties(vtodo, kind);
  if (found.empty()) return std::nullopt;
  std::string value = ical::value_text(found[0].get());
  std::optional<DateParts> parts = ical::date_parts_from(value);
  // Done already when there is no value, just a date, or a time that carries its own offset; a
  // TZID matters only for what is left.
  if (!parts || !parts->hour || parts->utc_offset) return parts;
  if (std::optional<std::string> tzid = ical::parameter(found[0].get(), "TZID")) {
    // The first 15 characters are the date, the T and the time, as in 20240305T143000. The
    // dereference relies on date_parts_from having accepted this text with an hour.
    tz::LocalSeconds wall = *tz::parse_compact_local(value.substr(0, 15));
    // If the zone is unknown the offset stays empty, and the time reads as one without a zone.
    parts->utc_offset = session.zone_offset(client, *tzid, wall);
  }
  return parts;
}

Status set_date_property(EdsSession& session, ECalClient* client, ICalComponent* vtodo, const char* name,
                         ICalPropertyKind kind, const std::optional<DateParts>& parts) {
  // Removing comes first, so that parts without a value simply clear the date.
  ical::remove_properties(vtodo, kind);
  if (!parts) return ok();
  ical::TimeValue time = ZARP_TRY(ical::time_value_for(*parts));
  std::string line = name;
  if (time.is_date) line += ";VALUE=DATE";
  if (time.tzid) {
    // The client must hold the zone before a property refers to it. Dereferencing the offset
    // relies on time_value_for giving a tzid only for parts that have one.
    ZARP_TRY_STATUS(session.ensure_fixed_zone(client, *parts->utc_offset));
    line += ";TZID=\"" + *time.tzid + "\"";
  }
  // The finished line looks like DUE;VALUE=DATE:20240305 for a plain date.
  line += ":" + time.value;
  if (!ical::add_property_line(vtodo, line)) return fail("The calendar store cannot read the date " + time.value + ".");
  return ok();
}

// Empty text clears the property instead of storing an empty one. Any kind other than summary and
// description is written as a URL, so a new kind needs its own branch.
void set_text(ICalComponent* vtodo, ICalPropertyKind kind, const std::string& text) {
  ical::remove_properties(vtodo, kind);
  if (text.empty()) return;
  ICalProperty* property = kind == I_CAL_SUMMARY_PROPERTY       ? i_cal_property_new_summary(text.c_str())
                           : kind == I_CAL_DESCRIPTION_PROPERTY ? i_cal_property_new_description(text.c_str())
                                                                : i_cal_property_new_url(text.c_str());
  i_cal_component_take_property(vtodo, property);
}

// COMPLETED has to go when a reminder is reopened, because reminder_from_vtodo takes its mere
// presence as completed, whatever the status says. Completing a reminder again replaces the old
// completion time with the current one.
void set_completed(ICalComponent* vtodo, bool completed) {
  ical::remove_properties(vtodo, I_CAL_COMPLETED_PROPERTY);
  ical::remove_properties(vtodo, I_CAL_PERCENTCOMPLETE_PROPERTY);
  i_cal_component_set_status(vtodo, completed ? I_CAL_STATUS_COMPLETED : I_CAL_STATUS_NEEDSACTION);
  if (!completed) return;
  glib::Object<ICalTime> now(i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone()));
  i_cal_component_take_property(vtodo, i_cal_property_new_completed(now.get()));
  i_cal_component_take_property(vtodo, i_cal_property_new_percentcomplete(100));
}

// Replaces the whole set; an empty vector leaves no alarms. Triggers are written as absolute UTC
// times, so they do not move when the due date changes later. The description is there because the
// iCalendar standard requires one for a display alarm.
void set_alarms(ICalComponent* vtodo, const std::vector<tz::Instant>& alarms) {
  for (auto& alarm : ical::subcomponents(vtodo, I_CAL_VALARM_COMPONENT)) {
    i_cal_component_remove_component(vtodo, alarm.get());
  }
  for (const tz::Instant& at : alarms) {
    std::string text = "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:" + ical::compact_utc(at) +
                       "\r\nDESCRIPTION:Reminder\r\nEND:VALARM\r\n";
    i_cal_component_take_component(vtodo, i_cal_component_new_from_string(text.c_str()));
  }
}

Status set_rules(EdsSession& session, ICalComponent* vtodo, const std::vector<StoreRule>& rules) {
  std::vector<std::string> lines;
  // All rules are converted before the old ones are removed, so a rule that cannot be expressed
  // leaves the existing rules in place.
  for (const StoreRule& rule : rules) lines.push_back("RRULE:" + ZARP_TRY(ical::rrule_for(rule, session.local_zone())));
  ical::remove_properties(vtodo, I_CAL_RRULE_PROPERTY);
  for (const std::string& line : lines) {
    if (!ical::add_property_line(vtodo, line))
      return fail("The calendar store cannot read the repeat rule " + line + ".");
  }
  return ok();
}

}  // namespace

StoreReminder reminder_from_vtodo(EdsSession& session, ECalClient* client, ICalComponent* vtodo,
                                  const std::string& list_uid) {
  StoreReminder r;
  const gchar* uid = i_cal_component_get_uid(vtodo);
  r.id = uid ? uid : "";
  r.external_id = r.id;
  r.list_id = list_uid;
  const gchar* summary = i_cal_component_get_summary(vtodo);
  r.title = summary ? summary : "";
  if (const gchar* description = i_cal_component_get_description(vtodo)) r.notes = description;
  r.due = date_property(session, client, vtodo, I_CAL_DUE_PROPERTY);
  r.start = date_property(session, client, vtodo, I_CAL_DTSTART_PROPERTY);
  if (auto priority = ical::properties(vtodo, I_CAL_PRIORITY_PROPERTY); !priority.empty()) {
    r.priority = i_cal_property_get_priority(priority[0].get());
  }
  // Either sign is enough, since a VTODO may carry the completion time without the matching
  // status.
  r.completed = i_cal_component_get_status(vtodo) == I_CAL_STATUS_COMPLETED ||
                ical::has_property(vtodo, I_CAL_COMPLETED_PROPERTY);
  for (auto& alarm : ical::subcomponents(vtodo, I_CAL_VALARM_COMPONENT)) {
    std::optional<std::string> trigger = ical::value_text(alarm.get(), I_CAL_TRIGGER_PROPERTY);
    // An alarm whose trigger is missing or gives no instant is kept without a time, so the
    // reminder still shows that it has an alarm.
    r.alarms.push_back(StoreAlarm{trigger ? ical::trigger_instant(*trigger) : std::nullopt});
  }
  if (auto url = ical::properties(vtodo, I_CAL_URL_PROPERTY); !url.empty()) {
    if (const gchar* text = i_cal_property_get_url(url[0].get())) r.url = text;
  }
  for (auto& rule : ical::properties(vtodo, I_CAL_RRULE_PROPERTY)) {
    r.rules.push_back(ical::rule_from_rrule(ical::value_text(rule.get()), session.local_zone()));
  }
  return r;
}

// A member without a value leaves its property alone. For due and start a second level tells
// clearing from setting: the outer value says that the date changes, and an empty inner one
// removes it. A failure returns at once with the earlier changes already made to the VTODO, so the
// caller must discard it, as eds_save_reminder does by not writing it.
Status apply_changes(EdsSession& session, ECalClient* client, ICalComponent* vtodo, const ReminderChanges& c) {
  if (c.title) set_text(vtodo, I_CAL_SUMMARY_PROPERTY, *c.title);
  if (c.notes) set_text(vtodo, I_CAL_DESCRIPTION_PROPERTY, *c.notes);
  if (c.due) ZARP_TRY_STATUS(set_date_property(session, client, vtodo, "DUE", I_CAL_DUE_PROPERTY, *c.due));
  if (c.start) ZARP_TRY_STATUS(set_date_property(session, client, vtodo, "DTSTART", I_CAL_DTSTART_PROPERTY, *c.start));
  if (c.priority) {
    ical::remove_properties(vtodo, I_CAL_PRIORITY_PROPERTY);
    // Zero means no priority and is stored as the absence of the property.
    if (*c.priority != 0)
      i_cal_component_take_property(vtodo, i_cal_property_new_priority(static_cast<int>(*c.priority)));
  }
  if (c.url) set_text(vtodo, I_CAL_URL_PROPERTY, *c.url);
  if (c.alarms) set_alarms(vtodo, *c.alarms);
  if (c.rules) ZARP_TRY_STATUS(set_rules(session, vtodo, *c.rules));
  if (c.completed) set_completed(vtodo, *c.completed);
  return ok();
}

}  // namespace zarp::calendar_store
