#include "zarp/calendar/model/event_json.h"

#include <array>

#include "record_reader.h"
#include "zarp/base/json_read.h"

namespace zarp::calendar {
namespace {

using detail::MemberDef;
using detail::Presence;
using detail::read_members;
using detail::read_optional;
using detail::read_value;

// --- writing ---------------------------------------------------------------

void put_string(std::string& out, std::string_view text) { out += dump_json(Json(std::string(text))); }

void put_key(std::string& out, bool& first, std::string_view key) {
  if (!first) out += ',';
  first = false;
  put_string(out, key);
  out += ':';
}

void put_opt(std::string& out, bool& first, std::string_view key, const std::optional<std::string>& v) {
  put_key(out, first, key);
  if (v) put_string(out, *v);
  else out += "null";
}

void put_text(std::string& out, bool& first, std::string_view key, std::string_view v) {
  put_key(out, first, key);
  put_string(out, v);
}

void put_bool(std::string& out, bool& first, std::string_view key, bool v) {
  put_key(out, first, key);
  out += v ? "true" : "false";
}

void write_attendee(std::string& out, const EventAttendee& a) {
  bool first = true;
  out += '{';
  put_text(out, first, "email", a.email);
  if (a.displayName) put_text(out, first, "displayName", *a.displayName);
  if (a.photoUrl) put_text(out, first, "photoUrl", *a.photoUrl);
  if (a.responseStatus) put_text(out, first, "responseStatus", *a.responseStatus);
  if (a.optional) put_bool(out, first, "optional", *a.optional);
  if (a.organizer) put_bool(out, first, "organizer", *a.organizer);
  if (a.self) put_bool(out, first, "self", *a.self);
  out += '}';
}

void write_repeat_value(std::string& out, const RepeatRule& rule) {
  if (const auto* text = std::get_if<std::string>(&rule)) {
    put_string(out, *text);
    return;
  }
  const CustomRepeat& c = std::get<CustomRepeat>(rule);
  bool first = true;
  out += '{';
  put_text(out, first, "frequency", c.frequency);
  put_key(out, first, "interval");
  out += std::to_string(c.interval);
  put_key(out, first, "weekdays");
  out += '[';
  for (size_t i = 0; i < c.weekdays.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(c.weekdays[i]);
  }
  out += ']';
  put_key(out, first, "end");
  bool end_first = true;
  out += '{';
  switch (c.end.kind) {
    case RepeatEnd::Kind::never: put_text(out, end_first, "type", "never"); break;
    case RepeatEnd::Kind::count:
      put_text(out, end_first, "type", "count");
      put_key(out, end_first, "count");
      out += std::to_string(c.end.count);
      break;
    case RepeatEnd::Kind::date:
      put_text(out, end_first, "type", "date");
      put_text(out, end_first, "date", c.end.date);
      break;
  }
  out += "}}";
}

// --- reading ---------------------------------------------------------------

constexpr std::array<MemberDef, 7> kAttendeeMembers{{
    {"email", Presence::required},
    {"displayName", Presence::optional},
    {"photoUrl", Presence::optional, "picture", "avatarUrl"},
    {"responseStatus", Presence::optional},
    {"optional", Presence::optional},
    {"organizer", Presence::optional},
    {"self", Presence::optional},
}};

constexpr std::array<MemberDef, 22> kRemoteEventMembers{{
    {"etag", Presence::optional},
    {"recurringEventId", Presence::optional},
    {"originalStartTime", Presence::optional},
    {"repeat", Presence::optional},
    {"repeatReadOnly", Presence::defaulted},
    {"id", Presence::required},
    {"eventId", Presence::required},
    {"zarpTaskId", Presence::optional},
    {"zarpBlockId", Presence::optional},
    {"provider", Presence::required},
    {"calendarId", Presence::required},
    {"calendarTitle", Presence::required},
    {"title", Presence::required},
    {"start", Presence::required},
    {"end", Presence::required},
    {"allDay", Presence::required},
    {"timeZone", Presence::optional},
    {"location", Presence::optional},
    {"link", Presence::optional},
    {"description", Presence::optional},
    {"attendees", Presence::defaulted},
    {"color", Presence::optional},
}};

constexpr std::array<MemberDef, 4> kCustomRepeatMembers{{
    {"frequency", Presence::required},
    {"interval", Presence::required},
    {"weekdays", Presence::defaulted},
    {"end", Presence::required},
}};

constexpr std::array<MemberDef, 3> kRecurringChangeMembers{{
    {"scope", Presence::required},
    {"seriesId", Presence::required},
    {"originalStartTime", Presence::required},
}};

constexpr std::array<MemberDef, 23> kInputMembers{{
    {"recurrence", Presence::optional},
    {"repeat", Presence::optional},
    {"provider", Presence::required},
    {"calendarId", Presence::required},
    {"eventId", Presence::optional},
    {"clientId", Presence::optional},
    {"zarpTaskId", Presence::optional},
    {"zarpBlockId", Presence::optional},
    {"etag", Presence::optional},
    {"title", Presence::required},
    {"start", Presence::required},
    {"end", Presence::required},
    {"allDay", Presence::required},
    {"preserveSchedule", Presence::defaulted},
    {"timeZone", Presence::optional},
    {"colorId", Presence::optional},
    {"location", Presence::optional},
    {"link", Presence::optional},
    {"description", Presence::optional},
    {"attendees", Presence::optional},
    {"conferenceRequestId", Presence::optional},
    {"clearConference", Presence::defaulted},
    {"sendUpdates", Presence::defaulted},
}};

constexpr std::array<MemberDef, 7> kSplitPlanMembers{{
    {"series_id", Presence::required},
    {"etag", Presence::required},
    {"original_recurrence", Presence::required},
    {"trimmed", Presence::required},
    {"future", Presence::required},
    {"new_id", Presence::required},
    {"rolled_back", Presence::defaulted},
}};

Status read_weekdays(const Json& v, std::vector<uint32_t>& out) {
  if (!v.is_array()) return fail(invalid_type_text(v, "a sequence"));
  out.clear();
  for (const Json& item : v) out.push_back(ZARP_TRY(to_u32(item)));
  return ok();
}

Status read_optional_repeat(const Json& v, std::optional<RepeatRule>& out) {
  out = ZARP_TRY(repeat_rule_from_value(v));
  return ok();
}

Status read_optional_attendees(const Json& v, std::optional<std::vector<EventAttendee>>& out) {
  if (v.is_null()) {
    out.reset();
    return ok();
  }
  out = ZARP_TRY(attendees_from_value(v));
  return ok();
}

Result<RecurringScope> scope_from_value(const Json& v) {
  if (!v.is_string()) return fail(invalid_type_text(v, "enum RecurringScope"));
  const std::string& s = v.get_ref<const std::string&>();
  if (s == "this") return RecurringScope::this_event;
  if (s == "following") return RecurringScope::following;
  if (s == "all") return RecurringScope::all;
  return fail(format_text("unknown variant `{}`, expected one of `this`, `following`, `all`", {s}));
}

}  // namespace

std::string_view recurring_scope_name(RecurringScope scope) {
  switch (scope) {
    case RecurringScope::this_event: return "this";
    case RecurringScope::following: return "following";
    case RecurringScope::all: return "all";
  }
  return "this";
}

// --- writers ---------------------------------------------------------------

void write_attendees_json(std::string& out, const std::vector<EventAttendee>& attendees) {
  out += '[';
  for (size_t i = 0; i < attendees.size(); ++i) {
    if (i) out += ',';
    write_attendee(out, attendees[i]);
  }
  out += ']';
}

void write_repeat_member_json(std::string& out, const std::optional<RepeatRule>& repeat) {
  out += "\"repeat\":";
  if (repeat) write_repeat_value(out, *repeat);
  else out += "null";
}

void write_remote_event_json(std::string& out, const RemoteEvent& e) {
  bool first = true;
  out += '{';
  if (e.etag) put_text(out, first, "etag", *e.etag);
  put_opt(out, first, "recurringEventId", e.recurringEventId);
  put_opt(out, first, "originalStartTime", e.originalStartTime);
  if (e.repeat) {
    out += ',';
    write_repeat_member_json(out, e.repeat);
  }
  if (e.repeatReadOnly) put_bool(out, first, "repeatReadOnly", true);
  put_text(out, first, "id", e.id);
  put_text(out, first, "eventId", e.eventId);
  put_opt(out, first, "zarpTaskId", e.zarpTaskId);
  put_opt(out, first, "zarpBlockId", e.zarpBlockId);
  put_text(out, first, "provider", e.provider);
  put_text(out, first, "calendarId", e.calendarId);
  put_text(out, first, "calendarTitle", e.calendarTitle);
  put_text(out, first, "title", e.title);
  put_text(out, first, "start", e.start);
  put_text(out, first, "end", e.end);
  put_bool(out, first, "allDay", e.allDay);
  put_opt(out, first, "timeZone", e.timeZone);
  put_opt(out, first, "location", e.location);
  put_opt(out, first, "link", e.link);
  put_opt(out, first, "description", e.description);
  put_key(out, first, "attendees");
  write_attendees_json(out, e.attendees);
  put_opt(out, first, "color", e.color);
  out += '}';
}

void write_calendar_event_input_json(std::string& out, const CalendarEventInput& in) {
  bool first = true;
  out += '{';
  put_key(out, first, "recurrence");
  if (in.recurrence) {
    bool rc_first = true;
    out += '{';
    put_text(out, rc_first, "scope", recurring_scope_name(in.recurrence->scope));
    put_text(out, rc_first, "seriesId", in.recurrence->seriesId);
    put_text(out, rc_first, "originalStartTime", in.recurrence->originalStartTime);
    out += '}';
  } else {
    out += "null";
  }
  out += ',';
  write_repeat_member_json(out, in.repeat);
  put_text(out, first, "provider", in.provider);
  put_text(out, first, "calendarId", in.calendarId);
  put_opt(out, first, "eventId", in.eventId);
  put_opt(out, first, "clientId", in.clientId);
  put_opt(out, first, "zarpTaskId", in.zarpTaskId);
  put_opt(out, first, "zarpBlockId", in.zarpBlockId);
  put_opt(out, first, "etag", in.etag);
  put_text(out, first, "title", in.title);
  put_text(out, first, "start", in.start);
  put_text(out, first, "end", in.end);
  put_bool(out, first, "allDay", in.allDay);
  put_bool(out, first, "preserveSchedule", in.preserveSchedule);
  put_opt(out, first, "timeZone", in.timeZone);
  put_opt(out, first, "colorId", in.colorId);
  put_opt(out, first, "location", in.location);
  put_opt(out, first, "link", in.link);
  put_opt(out, first, "description", in.description);
  put_key(out, first, "attendees");
  if (in.attendees) write_attendees_json(out, *in.attendees);
  else out += "null";
  put_opt(out, first, "conferenceRequestId", in.conferenceRequestId);
  put_bool(out, first, "clearConference", in.clearConference);
  put_bool(out, first, "sendUpdates", in.sendUpdates);
  out += '}';
}

void write_remote_calendars_json(std::string& out, const std::vector<RemoteCalendar>& calendars) {
  out += '[';
  for (size_t i = 0; i < calendars.size(); ++i) {
    if (i) out += ',';
    const RemoteCalendar& c = calendars[i];
    bool first = true;
    out += '{';
    put_text(out, first, "id", c.id);
    put_text(out, first, "title", c.title);
    put_opt(out, first, "color", c.color);
    put_opt(out, first, "source", c.source);
    put_opt(out, first, "timeZone", c.timeZone);
    put_bool(out, first, "primary", c.primary);
    put_bool(out, first, "writable", c.writable);
    out += '}';
  }
  out += ']';
}

void write_split_plan_json(std::string& out, const SplitPlan& p) {
  bool first = true;
  out += '{';
  put_text(out, first, "series_id", p.series_id);
  put_text(out, first, "etag", p.etag);
  put_key(out, first, "original_recurrence");
  out += dump_json(p.original_recurrence);
  put_key(out, first, "trimmed");
  out += dump_json(p.trimmed);
  put_key(out, first, "future");
  out += dump_json(p.future);
  put_text(out, first, "new_id", p.new_id);
  put_bool(out, first, "rolled_back", p.rolled_back);
  out += '}';
}

std::string remote_event_to_json(const RemoteEvent& event) {
  std::string out;
  write_remote_event_json(out, event);
  return out;
}

std::string calendar_event_input_to_json(const CalendarEventInput& input) {
  std::string out;
  write_calendar_event_input_json(out, input);
  return out;
}

std::string split_plan_to_json(const SplitPlan& plan) {
  std::string out;
  write_split_plan_json(out, plan);
  return out;
}

// The writers' own text is valid JSON, so parsing it back cannot fail; the
// value keeps the member order of the text.
Json remote_event_to_value(const RemoteEvent& event) { return parse_json(remote_event_to_json(event)).value(); }

Json remote_calendars_to_value(const std::vector<RemoteCalendar>& calendars) {
  std::string out;
  write_remote_calendars_json(out, calendars);
  return parse_json(out).value();
}

// --- readers ---------------------------------------------------------------

Result<EventAttendee> attendee_from_value(const Json& value) {
  EventAttendee a;
  ZARP_TRY_STATUS(read_members(value, "EventAttendee", kAttendeeMembers, [&](int i, const Json& v) -> Status {
    switch (i) {
      case 0: return read_value(v, a.email);
      case 1: return read_optional(v, a.displayName);
      case 2: return read_optional(v, a.photoUrl);
      case 3: return read_optional(v, a.responseStatus);
      case 4: return read_optional(v, a.optional);
      case 5: return read_optional(v, a.organizer);
      default: return read_optional(v, a.self);
    }
  }));
  return a;
}

Result<std::vector<EventAttendee>> attendees_from_value(const Json& value) {
  if (!value.is_array()) return fail(invalid_type_text(value, "a sequence"));
  std::vector<EventAttendee> out;
  out.reserve(value.size());
  for (const Json& item : value) out.push_back(ZARP_TRY(attendee_from_value(item)));
  return out;
}

Result<RepeatEnd> repeat_end_from_value(const Json& value) {
  if (!value.is_object()) return fail(invalid_type_text(value, "internally tagged enum RepeatEnd"));
  const Json* tag = ZARP_TRY(find_record_member(value, "type"));
  if (!tag) return fail(missing_field_text("type"));
  RepeatEnd end;
  if (tag->is_string()) {
    const std::string& name = tag->get_ref<const std::string&>();
    if (name == "never") end.kind = RepeatEnd::Kind::never;
    else if (name == "date") end.kind = RepeatEnd::Kind::date;
    else if (name == "count") end.kind = RepeatEnd::Kind::count;
    else return fail(format_text("unknown variant `{}`, expected one of `never`, `date`, `count`", {name}));
  } else if (tag->is_number_unsigned() || tag->is_number_integer()) {
    Result<uint32_t> index = to_u32(*tag);
    if (!index || *index > 2) return fail(invalid_value_text(*tag, "variant index 0 <= i < 3"));
    end.kind = static_cast<RepeatEnd::Kind>(*index);
  } else {
    return fail(invalid_type_text(*tag, "variant identifier"));
  }
  if (end.kind == RepeatEnd::Kind::date) end.date = ZARP_TRY(get_required<std::string>(value, "date"));
  if (end.kind == RepeatEnd::Kind::count) end.count = ZARP_TRY(get_required<uint32_t>(value, "count"));
  return end;
}

Result<CustomRepeat> custom_repeat_from_value(const Json& value) {
  CustomRepeat c;
  ZARP_TRY_STATUS(read_members(value, "CustomRepeat", kCustomRepeatMembers, [&](int i, const Json& v) -> Status {
    switch (i) {
      case 0: return read_value(v, c.frequency);
      case 1: return read_value(v, c.interval);
      case 2: return read_weekdays(v, c.weekdays);
      default: c.end = ZARP_TRY(repeat_end_from_value(v)); return ok();
    }
  }));
  return c;
}

Result<std::optional<RepeatRule>> repeat_rule_from_value(const Json& value) {
  if (value.is_null()) return std::optional<RepeatRule>{};
  if (value.is_string()) return std::optional<RepeatRule>(RepeatRule(value.get<std::string>()));
  // The inner reason is deliberately not reported: the value matched neither shape.
  Result<CustomRepeat> custom = custom_repeat_from_value(value);
  if (!custom) return fail(std::string(errors::kRepeatRuleNoVariant));
  return std::optional<RepeatRule>(RepeatRule(std::move(custom).value()));
}

Result<RecurringChange> recurring_change_from_value(const Json& value) {
  RecurringChange rc;
  ZARP_TRY_STATUS(read_members(value, "RecurringChange", kRecurringChangeMembers, [&](int i, const Json& v) -> Status {
    switch (i) {
      case 0: rc.scope = ZARP_TRY(scope_from_value(v)); return ok();
      case 1: return read_value(v, rc.seriesId);
      default: return read_value(v, rc.originalStartTime);
    }
  }));
  return rc;
}

Result<RemoteEvent> remote_event_from_value(const Json& value) {
  RemoteEvent e;
  ZARP_TRY_STATUS(read_members(value, "RemoteEvent", kRemoteEventMembers, [&](int i, const Json& v) -> Status {
    switch (i) {
      case 0: return read_optional(v, e.etag);
      case 1: return read_optional(v, e.recurringEventId);
      case 2: return read_optional(v, e.originalStartTime);
      case 3: return read_optional_repeat(v, e.repeat);
      case 4: return read_value(v, e.repeatReadOnly);
      case 5: return read_value(v, e.id);
      case 6: return read_value(v, e.eventId);
      case 7: return read_optional(v, e.zarpTaskId);
      case 8: return read_optional(v, e.zarpBlockId);
      case 9: return read_value(v, e.provider);
      case 10: return read_value(v, e.calendarId);
      case 11: return read_value(v, e.calendarTitle);
      case 12: return read_value(v, e.title);
      case 13: return read_value(v, e.start);
      case 14: return read_value(v, e.end);
      case 15: return read_value(v, e.allDay);
      case 16: return read_optional(v, e.timeZone);
      case 17: return read_optional(v, e.location);
      case 18: return read_optional(v, e.link);
      case 19: return read_optional(v, e.description);
      case 20: e.attendees = ZARP_TRY(attendees_from_value(v)); return ok();
      default: return read_optional(v, e.color);
    }
  }));
  return e;
}

Result<CalendarEventInput> calendar_event_input_from_value(const Json& value) {
  CalendarEventInput in;
  ZARP_TRY_STATUS(read_members(value, "CalendarEventInput", kInputMembers, [&](int i, const Json& v) -> Status {
    switch (i) {
      case 0:
        if (v.is_null()) in.recurrence.reset();
        else in.recurrence = ZARP_TRY(recurring_change_from_value(v));
        return ok();
      case 1: return read_optional_repeat(v, in.repeat);
      case 2: return read_value(v, in.provider);
      case 3: return read_value(v, in.calendarId);
      case 4: return read_optional(v, in.eventId);
      case 5: return read_optional(v, in.clientId);
      case 6: return read_optional(v, in.zarpTaskId);
      case 7: return read_optional(v, in.zarpBlockId);
      case 8: return read_optional(v, in.etag);
      case 9: return read_value(v, in.title);
      case 10: return read_value(v, in.start);
      case 11: return read_value(v, in.end);
      case 12: return read_value(v, in.allDay);
      case 13: return read_value(v, in.preserveSchedule);
      case 14: return read_optional(v, in.timeZone);
      case 15: return read_optional(v, in.colorId);
      case 16: return read_optional(v, in.location);
      case 17: return read_optional(v, in.link);
      case 18: return read_optional(v, in.description);
      case 19: return read_optional_attendees(v, in.attendees);
      case 20: return read_optional(v, in.conferenceRequestId);
      case 21: return read_value(v, in.clearConference);
      default: return read_value(v, in.sendUpdates);
    }
  }));
  return in;
}

Result<SplitPlan> split_plan_from_value(const Json& value) {
  SplitPlan p;
  ZARP_TRY_STATUS(read_members(value, "SplitPlan", kSplitPlanMembers, [&](int i, const Json& v) -> Status {
    switch (i) {
      case 0: return read_value(v, p.series_id);
      case 1: return read_value(v, p.etag);
      case 2: p.original_recurrence = v; return ok();
      case 3: p.trimmed = v; return ok();
      case 4: p.future = v; return ok();
      case 5: return read_value(v, p.new_id);
      default: return read_value(v, p.rolled_back);
    }
  }));
  return p;
}

Result<RemoteEvent> read_remote_event_json(std::string_view text) {
  return read_json_text<RemoteEvent>(text, &remote_event_from_value);
}

Result<SplitPlan> read_split_plan_json(std::string_view text) {
  return read_json_text<SplitPlan>(text, &split_plan_from_value);
}

}  // namespace zarp::calendar
