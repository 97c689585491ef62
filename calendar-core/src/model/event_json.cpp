/*
 * Turns calendar records into JSON text and back, driven by one constexpr table per record type
 * that pairs each key with a presence rule, a reader and a writer. write_members goes through a
 * table to append an object to a string, and read_record uses the same table to fill a record from
 * a parsed value, so both directions share their key names. Members that the generic helpers do
 * not fit have small functions of their own, some of which lead back into the tables for nested
 * records. Readers return a Result holding either the record or an error text, while writers
 * append to the caller's string.
 */
#include "zarp/calendar/model/event_json.h"

#include <array>

#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"

namespace zarp::calendar {
namespace {

using records::Member;
using records::ObjectWriter;
using records::Presence;
using records::read_field;
using records::read_nullable_with;
using records::read_record;
using records::read_with;
using records::RecordOf;
using records::write_field;
using records::write_if_present;
using records::write_if_true;
using records::write_json;
using records::write_members;
using records::write_nullable;

// --- members with rules of their own ----------------------------------------

Result<RecurringScope> scope_from_value(const Json& v) {
  // The type check has to come first, because get_ref throws when the value holds no string. The
  // names are then compared exactly, so `This` is refused as an unknown variant.
  if (!v.is_string()) return fail(invalid_type_text(v, "enum RecurringScope"));
  const std::string& s = v.get_ref<const std::string&>();
  if (s == "this") return RecurringScope::this_event;
  if (s == "following") return RecurringScope::following;
  if (s == "all") return RecurringScope::all;
  return fail(format_text("unknown variant `{}`, expected one of `this`, `following`, `all`", {s}));
}

// The name comes from recurring_scope_name, whose names are the ones scope_from_value accepts. A
// new scope has to be added in both, or a written change will not read back.
void write_scope(ObjectWriter& out, std::string_view key, const RecurringChange& rc) {
  out.text(key, recurring_scope_name(rc.scope));
}

void write_interval(ObjectWriter& out, std::string_view key, const CustomRepeat& c) {
  out.key(key);
  out.out += std::to_string(c.interval);
}

// The comma goes before each element but the first, so weekdays 1 and 3 give `[1,3]` and an empty
// list gives `[]`. The key is written even for an empty list, although reading does without it.
void write_weekdays(ObjectWriter& out, std::string_view key, const CustomRepeat& c) {
  out.key(key);
  out.out += '[';
  for (size_t i = 0; i < c.weekdays.size(); ++i) {
    if (i) out.out += ',';
    out.out += std::to_string(c.weekdays[i]);
  }
  out.out += ']';
}

void write_repeat_end(ObjectWriter& out, std::string_view key, const CustomRepeat& c) {
  out.key(key);
  // A second writer over the same string serves the nested object, and the braces around it are
  // put in by hand. An end after 5 occurrences becomes `{"type":"count","count":5}`.
  ObjectWriter end{out.out};
  out.out += '{';
  // Just the field that belongs to the kind is written, so a date left over in a rule that ends by
  // count never reaches the text. repeat_end_from_value reads by the same rule.
  switch (c.end.kind) {
    case RepeatEnd::Kind::never: end.text("type", "never"); break;
    case RepeatEnd::Kind::count:
      end.text("type", "count");
      end.key("count");
      out.out += std::to_string(c.end.count);
      break;
    case RepeatEnd::Kind::date:
      end.text("type", "date");
      end.text("date", c.end.date);
      break;
  }
  out.out += '}';
}

// Declared ahead because the writers below call it, while its body needs kCustomRepeatMembers,
// which is defined after them.
void write_repeat_value(std::string& out, const RepeatRule& rule);

// RemoteEvent leaves an absent rule out; CalendarEventInput writes null.
template <auto Field>
void write_repeat_if_present(ObjectWriter& out, std::string_view key, const RecordOf<Field>& record) {
  // Returning before key() is what leaves the member out; once a key is in the text, a value has
  // to follow.
  if (!(record.*Field)) return;
  out.key(key);
  write_repeat_value(out.out, *(record.*Field));
}

template <auto Field>
void write_repeat_or_null(ObjectWriter& out, std::string_view key, const RecordOf<Field>& record) {
  out.key(key);
  if (record.*Field) write_repeat_value(out.out, *(record.*Field));
  else out.out += "null";
}

// A list of attendees; an optional list is written as null when absent.
template <auto Field>
void write_attendees(ObjectWriter& out, std::string_view key, const RecordOf<Field>& record) {
  out.key(key);
  const auto& attendees = record.*Field;
  // Chosen at compile time, since a plain vector cannot be tested or dereferenced like an
  // optional. An optional list keeps absent (`null`) apart from empty (`[]`); a plain list knows
  // just the second.
  if constexpr (records::is_optional<records::ValueOf<Field>>) {
    if (!attendees) {
      out.out += "null";
      return;
    }
    write_attendees_json(out.out, *attendees);
  } else {
    write_attendees_json(out.out, attendees);
  }
}

void write_recurrence(ObjectWriter& out, std::string_view key, const CalendarEventInput& in);

// --- the records' members, in their order -------------------------------------

using A = EventAttendee;
// Only the email is required. The other members are written when present, so an attendee with
// nothing but an email becomes an object with that single key.
constexpr std::array<Member<A>, 7> kAttendeeMembers{{
    {"email", Presence::required, read_field<&A::email>, write_field<&A::email>},
    {"displayName", Presence::optional, read_field<&A::displayName>, write_if_present<&A::displayName>},
    {"photoUrl", Presence::optional, read_field<&A::photoUrl>, write_if_present<&A::photoUrl>, "picture", "avatarUrl"},
    {"responseStatus", Presence::optional, read_field<&A::responseStatus>, write_if_present<&A::responseStatus>},
    {"optional", Presence::optional, read_field<&A::optional>, write_if_present<&A::optional>},
    {"organizer", Presence::optional, read_field<&A::organizer>, write_if_present<&A::organizer>},
    {"self", Presence::optional, read_field<&A::self>, write_if_present<&A::self>},
}};

using E = RemoteEvent;
// Missing values are written in two ways: etag and repeat leave their key out and repeatReadOnly
// appears only when true, while the other optional members are written as null. The array size
// must be kept in step with the rows, because too few rows would leave empty members at the end
// without a compile error.
constexpr std::array<Member<E>, 22> kRemoteEventMembers{{
    {"etag", Presence::optional, read_field<&E::etag>, write_if_present<&E::etag>},
    {"recurringEventId", Presence::optional, read_field<&E::recurringEventId>, write_nullable<&E::recurringEventId>},
    {"originalStartTime", Presence::optional, read_field<&E::originalStartTime>, write_nullable<&E::originalStartTime>},
    {"repeat", Presence::optional, read_with<&E::repeat, &repeat_rule_from_value>, write_repeat_if_present<&E::repeat>},
    {"repeatReadOnly", Presence::defaulted, read_field<&E::repeatReadOnly>, write_if_true<&E::repeatReadOnly>},
    {"id", Presence::required, read_field<&E::id>, write_field<&E::id>},
    {"eventId", Presence::required, read_field<&E::eventId>, write_field<&E::eventId>},
    {"zarpTaskId", Presence::optional, read_field<&E::zarpTaskId>, write_nullable<&E::zarpTaskId>},
    {"zarpBlockId", Presence::optional, read_field<&E::zarpBlockId>, write_nullable<&E::zarpBlockId>},
    {"provider", Presence::required, read_field<&E::provider>, write_field<&E::provider>},
    {"calendarId", Presence::required, read_field<&E::calendarId>, write_field<&E::calendarId>},
    {"calendarTitle", Presence::required, read_field<&E::calendarTitle>, write_field<&E::calendarTitle>},
    {"title", Presence::required, read_field<&E::title>, write_field<&E::title>},
    {"start", Presence::required, read_field<&E::start>, write_field<&E::start>},
    {"end", Presence::required, read_field<&E::end>, write_field<&E::end>},
    {"allDay", Presence::required, read_field<&E::allDay>, write_field<&E::allDay>},
    {"timeZone", Presence::optional, read_field<&E::timeZone>, write_nullable<&E::timeZone>},
    {"location", Presence::optional, read_field<&E::location>, write_nullable<&E::location>},
    {"link", Presence::optional, read_field<&E::link>, write_nullable<&E::link>},
    {"description", Presence::optional, read_field<&E::description>, write_nullable<&E::description>},
    {"attendees", Presence::defaulted, read_with<&E::attendees, &attendees_from_value>, write_attendees<&E::attendees>},
    {"color", Presence::optional, read_field<&E::color>, write_nullable<&E::color>},
}};

using C = CustomRepeat;
// Weekdays may be missing from the text, but frequency, interval and end may not. Each weekday
// passes through to_u32, and end has its own reader because its fields depend on its type.
constexpr std::array<Member<C>, 4> kCustomRepeatMembers{{
    {"frequency", Presence::required, read_field<&C::frequency>, write_field<&C::frequency>},
    {"interval", Presence::required, read_field<&C::interval>, write_interval},
    {"weekdays", Presence::defaulted, read_with<&C::weekdays, &records::read_list<uint32_t, &to_u32>>, write_weekdays},
    {"end", Presence::required, read_with<&C::end, &repeat_end_from_value>, write_repeat_end},
}};

using RC = RecurringChange;
// All three members are required, so a recurring change is either complete or refused; there is no
// half-filled one to handle later.
constexpr std::array<Member<RC>, 3> kRecurringChangeMembers{{
    {"scope", Presence::required, read_with<&RC::scope, &scope_from_value>, write_scope},
    {"seriesId", Presence::required, read_field<&RC::seriesId>, write_field<&RC::seriesId>},
    {"originalStartTime", Presence::required, read_field<&RC::originalStartTime>, write_field<&RC::originalStartTime>},
}};

using I = CalendarEventInput;
// No writer here skips its key, so absent values show up as null and defaulted members are written
// too. The readers differ over null: repeat_rule_from_value accepts it and returns an optional
// itself, so read_with is enough, whereas the readers for recurrence and attendees return a bare
// value and need read_nullable_with around them.
constexpr std::array<Member<I>, 23> kInputMembers{{
    {"recurrence", Presence::optional, read_nullable_with<&I::recurrence, &recurring_change_from_value>,
     write_recurrence},
    {"repeat", Presence::optional, read_with<&I::repeat, &repeat_rule_from_value>, write_repeat_or_null<&I::repeat>},
    {"provider", Presence::required, read_field<&I::provider>, write_field<&I::provider>},
    {"calendarId", Presence::required, read_field<&I::calendarId>, write_field<&I::calendarId>},
    {"eventId", Presence::optional, read_field<&I::eventId>, write_nullable<&I::eventId>},
    {"clientId", Presence::optional, read_field<&I::clientId>, write_nullable<&I::clientId>},
    {"zarpTaskId", Presence::optional, read_field<&I::zarpTaskId>, write_nullable<&I::zarpTaskId>},
    {"zarpBlockId", Presence::optional, read_field<&I::zarpBlockId>, write_nullable<&I::zarpBlockId>},
    {"etag", Presence::optional, read_field<&I::etag>, write_nullable<&I::etag>},
    {"title", Presence::required, read_field<&I::title>, write_field<&I::title>},
    {"start", Presence::required, read_field<&I::start>, write_field<&I::start>},
    {"end", Presence::required, read_field<&I::end>, write_field<&I::end>},
    {"allDay", Presence::required, read_field<&I::allDay>, write_field<&I::allDay>},
    {"preserveSchedule", Presence::defaulted, read_field<&I::preserveSchedule>, write_field<&I::preserveSchedule>},
    {"timeZone", Presence::optional, read_field<&I::timeZone>, write_nullable<&I::timeZone>},
    {"colorId", Presence::optional, read_field<&I::colorId>, write_nullable<&I::colorId>},
    {"location", Presence::optional, read_field<&I::location>, write_nullable<&I::location>},
    {"link", Presence::optional, read_field<&I::link>, write_nullable<&I::link>},
    {"description", Presence::optional, read_field<&I::description>, write_nullable<&I::description>},
    {"attendees", Presence::optional, read_nullable_with<&I::attendees, &attendees_from_value>,
     write_attendees<&I::attendees>},
    {"conferenceRequestId", Presence::optional, read_field<&I::conferenceRequestId>,
     write_nullable<&I::conferenceRequestId>},
    {"clearConference", Presence::defaulted, read_field<&I::clearConference>, write_field<&I::clearConference>},
    {"sendUpdates", Presence::defaulted, read_field<&I::sendUpdates>, write_field<&I::sendUpdates>},
}};

using P = SplitPlan;
// The keys are in snake case, unlike those of the other tables, and must stay so for stored text
// to read back. The recurrence and the two event bodies pass through write_json as JSON values. A
// text without rolled_back is still accepted.
constexpr std::array<Member<P>, 7> kSplitPlanMembers{{
    {"series_id", Presence::required, read_field<&P::series_id>, write_field<&P::series_id>},
    {"etag", Presence::required, read_field<&P::etag>, write_field<&P::etag>},
    {"original_recurrence", Presence::required, read_field<&P::original_recurrence>,
     write_json<&P::original_recurrence>},
    {"trimmed", Presence::required, read_field<&P::trimmed>, write_json<&P::trimmed>},
    {"future", Presence::required, read_field<&P::future>, write_json<&P::future>},
    {"new_id", Presence::required, read_field<&P::new_id>, write_field<&P::new_id>},
    {"rolled_back", Presence::defaulted, read_field<&P::rolled_back>, write_field<&P::rolled_back>},
}};

// Only ever written.
using RCal = RemoteCalendar;
// The reader column is null, so this table must not be handed to read_record.
constexpr std::array<Member<RCal>, 7> kRemoteCalendarMembers{{
    {"id", Presence::required, nullptr, write_field<&RCal::id>},
    {"title", Presence::required, nullptr, write_field<&RCal::title>},
    {"color", Presence::optional, nullptr, write_nullable<&RCal::color>},
    {"source", Presence::optional, nullptr, write_nullable<&RCal::source>},
    {"timeZone", Presence::optional, nullptr, write_nullable<&RCal::timeZone>},
    {"primary", Presence::required, nullptr, write_field<&RCal::primary>},
    {"writable", Presence::required, nullptr, write_field<&RCal::writable>},
}};

// A key that would need JSON escaping, such as one holding a quote or a backslash, stops the build
// here. A new table has to be added to this list to get the same check.
static_assert(records::keys_need_no_escaping(kAttendeeMembers) && records::keys_need_no_escaping(kRemoteEventMembers) &&
              records::keys_need_no_escaping(kCustomRepeatMembers) &&
              records::keys_need_no_escaping(kRecurringChangeMembers) &&
              records::keys_need_no_escaping(kInputMembers) && records::keys_need_no_escaping(kSplitPlanMembers) &&
              records::keys_need_no_escaping(kRemoteCalendarMembers));

// The alternative held by the variant decides the JSON shape: a text rule becomes an escaped
// string and a custom rule becomes an object. repeat_rule_from_value tells the two apart by that
// same shape.
void write_repeat_value(std::string& out, const RepeatRule& rule) {
  if (const auto* text = std::get_if<std::string>(&rule)) {
    records::put_json_string(out, *text);
    return;
  }
  write_members<C>(out, kCustomRepeatMembers, std::get<CustomRepeat>(rule));
}

// The key is written before the test, so a change to a single, non-recurring event still carries
// `"recurrence":null`.
void write_recurrence(ObjectWriter& out, std::string_view key, const CalendarEventInput& in) {
  out.key(key);
  if (in.recurrence) write_members<RC>(out.out, kRecurringChangeMembers, *in.recurrence);
  else out.out += "null";
}

}  // namespace

std::string_view recurring_scope_name(RecurringScope scope) {
  switch (scope) {
    case RecurringScope::this_event: return "this";
    case RecurringScope::following: return "following";
    case RecurringScope::all: return "all";
  }
  // Reached just for a value that no case names, such as one made by a cast; the function still
  // has to return a name.
  return "this";
}

// --- writers ---------------------------------------------------------------

void write_attendees_json(std::string& out, const std::vector<EventAttendee>& attendees) {
  // Produces the array alone, without a key, so a caller inside an object must have written the
  // key first. An empty list gives `[]`.
  out += '[';
  for (size_t i = 0; i < attendees.size(); ++i) {
    if (i) out += ',';
    write_members<A>(out, kAttendeeMembers, attendees[i]);
  }
  out += ']';
}

// Appends one member with neither braces nor a comma, so the caller has to supply the enclosing
// object and any separator. An absent rule is written as null, as in CalendarEventInput and unlike
// in RemoteEvent.
void write_repeat_member_json(std::string& out, const std::optional<RepeatRule>& repeat) {
  out += "\"repeat\":";
  if (repeat) write_repeat_value(out, *repeat);
  else out += "null";
}

// Appends to whatever out already holds and does not clear it, which lets callers build a larger
// document in one string.
void write_remote_event_json(std::string& out, const RemoteEvent& e) { write_members<E>(out, kRemoteEventMembers, e); }

void write_calendar_event_input_json(std::string& out, const CalendarEventInput& in) {
  write_members<I>(out, kInputMembers, in);
}

void write_remote_calendars_json(std::string& out, const std::vector<RemoteCalendar>& calendars) {
  out += '[';
  for (size_t i = 0; i < calendars.size(); ++i) {
    if (i) out += ',';
    write_members<RCal>(out, kRemoteCalendarMembers, calendars[i]);
  }
  out += ']';
}

void write_split_plan_json(std::string& out, const SplitPlan& p) { write_members<P>(out, kSplitPlanMembers, p); }

// Starts from an empty string, so the result is one complete object that can be parsed by itself.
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

// Going through the text keeps the table as the single definition of a calendar's members, at the
// cost of a parse on each call.
Json remote_calendars_to_value(const std::vector<RemoteCalendar>& calendars) {
  std::string out;
  write_remote_calendars_json(out, calendars);
  return parse_json(out).value();
}

// --- readers ---------------------------------------------------------------

Result<EventAttendee> attendee_from_value(const Json& value) {
  return read_record(value, "EventAttendee", kAttendeeMembers);
}

// Serves both event tables: RemoteEvent uses it directly, and CalendarEventInput wraps it so that
// null means no list was given.
Result<std::vector<EventAttendee>> attendees_from_value(const Json& value) {
  return records::read_list<EventAttendee, &attendee_from_value>(value);
}

Result<RepeatEnd> repeat_end_from_value(const Json& value) {
  // The type member selects the kind, and the kind decides which further field is required. With
  // type `count` and count 5 the end gets that count and its date keeps the default; without the
  // count the read fails.
  if (!value.is_object()) return fail(invalid_type_text(value, "internally tagged enum RepeatEnd"));
  // Two outcomes are kept apart here: a failed lookup is passed on by ZARP_TRY, while a null
  // pointer means that the key is not there and gets the missing-field message.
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
    // A number is taken as the value of the kind, so changing the enumerators' values would change
    // what such texts mean. The range is checked before the cast: 2 is accepted, while 3, negative
    // numbers and those too large for 32 bits are refused.
    Result<uint32_t> index = to_u32(*tag);
    if (!index || *index > 2) return fail(invalid_value_text(*tag, "variant index 0 <= i < 3"));
    end.kind = static_cast<RepeatEnd::Kind>(*index);
  } else {
    return fail(invalid_type_text(*tag, "variant identifier"));
  }
  // These come after the kind is settled, and at most one of them runs. A date beside type `count`
  // is therefore not looked at, even if it is malformed.
  if (end.kind == RepeatEnd::Kind::date) end.date = ZARP_TRY(get_required<std::string>(value, "date"));
  if (end.kind == RepeatEnd::Kind::count) end.count = ZARP_TRY(get_required<uint32_t>(value, "count"));
  return end;
}

Result<CustomRepeat> custom_repeat_from_value(const Json& value) {
  return read_record(value, "CustomRepeat", kCustomRepeatMembers);
}

Result<std::optional<RepeatRule>> repeat_rule_from_value(const Json& value) {
  // Null is a success with no rule in it, which callers must not confuse with a failure. A string
  // is kept as it stands, with no check of its syntax at this point.
  if (value.is_null()) return std::optional<RepeatRule>{};
  if (value.is_string()) return std::optional<RepeatRule>(RepeatRule(value.get<std::string>()));
  // The inner reason is deliberately not reported: the value matched neither shape.
  Result<CustomRepeat> custom = custom_repeat_from_value(value);
  // An object without its interval ends up with this general message, so whoever looks into a
  // refused rule has to call custom_repeat_from_value to learn which member was at fault.
  if (!custom) return fail(std::string(errors::kRepeatRuleNoVariant));
  // The inner wrapping picks the custom alternative of the variant and the outer one marks the
  // rule as present. Moving the value saves a copy of its weekday list.
  return std::optional<RepeatRule>(RepeatRule(std::move(custom).value()));
}

Result<RecurringChange> recurring_change_from_value(const Json& value) {
  return read_record(value, "RecurringChange", kRecurringChangeMembers);
}

Result<RemoteEvent> remote_event_from_value(const Json& value) {
  return read_record(value, "RemoteEvent", kRemoteEventMembers);
}

// An input written by write_calendar_event_input_json reads back through the same table, so a
// renamed key changes both directions at once and older texts stop matching.
Result<CalendarEventInput> calendar_event_input_from_value(const Json& value) {
  return read_record(value, "CalendarEventInput", kInputMembers);
}

Result<SplitPlan> split_plan_from_value(const Json& value) {
  return read_record(value, "SplitPlan", kSplitPlanMembers);
}

// Parses the text and then hands the value to remote_event_from_value, so callers get malformed
// JSON and a wrong member alike as a failed Result.
Result<RemoteEvent> read_remote_event_json(std::string_view text) {
  return read_json_text<RemoteEvent>(text, &remote_event_from_value);
}

// The counterpart of split_plan_to_json; the text must be a single plan object with the required
// keys of kSplitPlanMembers.
Result<SplitPlan> read_split_plan_json(std::string_view text) {
  return read_json_text<SplitPlan>(text, &split_plan_from_value);
}

}  // namespace zarp::calendar
