/*
 * Ties each member of the island's records to a JSON name, a presence and a reader, and leaves the
 * decoding to the shared table reader. The tables build from the inside out: a record's read
 * function is a template argument in the table of the record that holds it, so inner records must
 * be declared first. The decode functions parse a text and pass it on with the outermost table,
 * and a failure on the way comes back in the Result. Only the tab tip state is also written.
 */
#include "records/snapshot.h"

#include <array>

#include "records/object_record.h"
#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"

namespace zarp::native_island {

namespace {

using records::Member;
using records::Presence;
using records::read_field;
using records::read_nullable_with;
using records::read_with;

// In the tables below kOptional goes with std::optional fields and kRequired with plain ones.
// Change the two together: a plain field marked optional could not tell an absent member from its
// default.
constexpr Presence kRequired = Presence::required;
constexpr Presence kOptional = Presence::optional;

// The size has to follow the rows. One row too many does not compile, but one too few would at
// best leave a value-initialised row at the end.
constexpr std::array<Member<IslandTarget>, 1> kTargetMembers{{
    {"taskId", kOptional, read_field<&IslandTarget::taskId>},
}};
// An empty object is a valid target without a taskId, which differs from a target that is absent
// or null in the record around it.
Result<IslandTarget> read_target(const Json& v) { return read_object(v, "IslandTarget", kTargetMembers); }

// Reading settles the types only, so a link that was read can still have a start beyond its end.
constexpr std::array<Member<JournalLink>, 3> kLinkMembers{{
    {"start", kRequired, read_field<&JournalLink::start>},
    {"end", kRequired, read_field<&JournalLink::end>},
    {"targetId", kRequired, read_field<&JournalLink::targetId>},
}};
Result<JournalLink> read_link(const Json& v) { return read_object(v, "JournalLink", kLinkMembers); }

// steps and stepIds are read as separate lists and their lengths are not compared, so an index
// into one has to be checked against the other before use.
constexpr std::array<Member<IslandTask>, 15> kTaskMembers{{
    {"id", kRequired, read_field<&IslandTask::id>},
    {"title", kRequired, read_field<&IslandTask::title>},
    {"projectId", kRequired, read_field<&IslandTask::projectId>},
    {"project", kRequired, read_field<&IslandTask::project>},
    {"priority", kRequired, read_field<&IslandTask::priority>},
    {"estimate", kRequired, read_field<&IslandTask::estimate>},
    {"due", kRequired, read_field<&IslandTask::due>},
    {"done", kRequired, read_field<&IslandTask::done>},
    {"today", kRequired, read_field<&IslandTask::today>},
    {"steps", kRequired, read_field<&IslandTask::steps>},
    {"notes", kRequired, read_field<&IslandTask::notes>},
    {"focusMs", kRequired, read_field<&IslandTask::focusMs>},
    {"overdue", kOptional, read_field<&IslandTask::overdue>},
    {"stepIds", kOptional, read_field<&IslandTask::stepIds>},
    {"rememberedStep", kOptional, read_field<&IslandTask::rememberedStep>},
}};
Result<IslandTask> read_task(const Json& v) { return read_object(v, "IslandTask", kTaskMembers); }

// links needs a reader for its elements, hence read_nullable_with, while images holds plain
// strings and read_field is enough. An empty array gives a list that is present with no elements,
// null gives no list. A link without targetId fails the note and with it the snapshot.
constexpr std::array<Member<IslandNote>, 5> kNoteMembers{{
    {"id", kRequired, read_field<&IslandNote::id>},
    {"text", kRequired, read_field<&IslandNote::text>},
    {"at", kRequired, read_field<&IslandNote::at>},
    {"links", kOptional, read_nullable_with<&IslandNote::links, records::read_list<JournalLink, &read_link>>},
    {"images", kOptional, read_field<&IslandNote::images>},
}};
Result<IslandNote> read_note(const Json& v) { return read_object(v, "IslandNote", kNoteMembers); }

constexpr std::array<Member<IslandEvent>, 4> kEventMembers{{
    {"id", kRequired, read_field<&IslandEvent::id>},
    {"title", kRequired, read_field<&IslandEvent::title>},
    {"startMin", kRequired, read_field<&IslandEvent::startMin>},
    {"endMin", kRequired, read_field<&IslandEvent::endMin>},
}};
Result<IslandEvent> read_event(const Json& v) { return read_object(v, "IslandEvent", kEventMembers); }

// status and mode stay plain text: a word the island does not know is still decoded, and the code
// that uses the timer has to deal with it. A missing deadline remains distinct from a deadline of
// 0.
constexpr std::array<Member<IslandTimer>, 8> kTimerMembers{{
    {"id", kRequired, read_field<&IslandTimer::id>},
    {"title", kRequired, read_field<&IslandTimer::title>},
    {"status", kRequired, read_field<&IslandTimer::status>},
    {"mode", kRequired, read_field<&IslandTimer::mode>},
    {"deadline", kOptional, read_field<&IslandTimer::deadline>},
    {"remainingMs", kRequired, read_field<&IslandTimer::remainingMs>},
    {"durationMs", kRequired, read_field<&IslandTimer::durationMs>},
    {"target", kOptional, read_nullable_with<&IslandTimer::target, &read_target>},
}};
Result<IslandTimer> read_timer(const Json& v) { return read_object(v, "IslandTimer", kTimerMembers); }

// Only mode is required, so an object with nothing else is a complete result, and the other fields
// must be tested before they are used.
constexpr std::array<Member<IslandResult>, 6> kResultMembers{{
    {"id", kOptional, read_field<&IslandResult::id>},
    {"mode", kRequired, read_field<&IslandResult::mode>},
    {"durationMs", kOptional, read_field<&IslandResult::durationMs>},
    {"endedAt", kOptional, read_field<&IslandResult::endedAt>},
    {"title", kOptional, read_field<&IslandResult::title>},
    {"target", kOptional, read_nullable_with<&IslandResult::target, &read_target>},
}};
Result<IslandResult> read_result(const Json& v) { return read_object(v, "IslandResult", kResultMembers); }

// Unlike a result, this needs title and durationMs and has no mode; a mode sent along is ignored.
constexpr std::array<Member<IslandRecord>, 4> kRecordMembers{{
    {"title", kRequired, read_field<&IslandRecord::title>},
    {"target", kOptional, read_nullable_with<&IslandRecord::target, &read_target>},
    {"durationMs", kRequired, read_field<&IslandRecord::durationMs>},
    {"id", kOptional, read_field<&IslandRecord::id>},
}};
// Shares its name with records::read_record, the function read_object calls. That call is
// qualified and the using declarations above leave the name out, so the two do not clash.
Result<IslandRecord> read_record(const Json& v) { return read_object(v, "IslandRecord", kRecordMembers); }

// The seven base colours must be present as texts, though not as valid colours: "red" passes here
// and becomes the built-in colour in the palette, while null fails.
constexpr std::array<Member<IslandTone>, 9> kToneMembers{{
    {"green", kRequired, read_field<&IslandTone::green>},
    {"blue", kRequired, read_field<&IslandTone::blue>},
    {"purple", kRequired, read_field<&IslandTone::purple>},
    {"orange", kRequired, read_field<&IslandTone::orange>},
    {"red", kRequired, read_field<&IslandTone::red>},
    {"cyan", kRequired, read_field<&IslandTone::cyan>},
    {"info", kRequired, read_field<&IslandTone::info>},
    {"fg", kOptional, read_field<&IslandTone::fg>},
    {"surface", kOptional, read_field<&IslandTone::surface>},
}};
Result<IslandTone> read_tone(const Json& v) { return read_object(v, "IslandTone", kToneMembers); }

// Both tones are required, which lets current_tone return either without a test.
constexpr std::array<Member<IslandTheme>, 2> kThemeMembers{{
    {"dark", kRequired, read_with<&IslandTheme::dark, &read_tone>},
    {"light", kRequired, read_with<&IslandTheme::light, &read_tone>},
}};
Result<IslandTheme> read_theme(const Json& v) { return read_object(v, "IslandTheme", kThemeMembers); }

// local keeps three states apart: true, false and not given.
constexpr std::array<Member<IslandAgendaItem>, 8> kAgendaItemMembers{{
    {"id", kRequired, read_field<&IslandAgendaItem::id>},
    {"title", kRequired, read_field<&IslandAgendaItem::title>},
    {"date", kRequired, read_field<&IslandAgendaItem::date>},
    {"startMin", kRequired, read_field<&IslandAgendaItem::startMin>},
    {"endMin", kRequired, read_field<&IslandAgendaItem::endMin>},
    {"allDay", kRequired, read_field<&IslandAgendaItem::allDay>},
    {"color", kRequired, read_field<&IslandAgendaItem::color>},
    {"local", kOptional, read_field<&IslandAgendaItem::local>},
}};
Result<IslandAgendaItem> read_agenda_item(const Json& v) {
  return read_object(v, "IslandAgendaItem", kAgendaItemMembers);
}

// events is required and agenda is not: a sender without events has to send an empty array, while
// an agenda left out stays distinct from an empty one. The nested readers are as strict as the
// outer one, so a single task without a title costs the whole snapshot.
constexpr std::array<Member<IslandSnapshot>, 16> kSnapshotMembers{{
    {"revision", kRequired, read_field<&IslandSnapshot::revision>},
    {"tasks", kRequired, read_with<&IslandSnapshot::tasks, records::read_list<IslandTask, &read_task>>},
    {"notes", kRequired, read_with<&IslandSnapshot::notes, records::read_list<IslandNote, &read_note>>},
    {"ideas", kRequired, read_field<&IslandSnapshot::ideas>},
    {"enabled", kRequired, read_field<&IslandSnapshot::enabled>},
    {"calendarGranted", kRequired, read_field<&IslandSnapshot::calendarGranted>},
    {"timer", kOptional, read_nullable_with<&IslandSnapshot::timer, &read_timer>},
    {"lastResult", kOptional, read_nullable_with<&IslandSnapshot::lastResult, &read_result>},
    {"lastRecord", kOptional, read_nullable_with<&IslandSnapshot::lastRecord, &read_record>},
    {"rounds", kRequired, read_field<&IslandSnapshot::rounds>},
    {"focusMs", kRequired, read_field<&IslandSnapshot::focusMs>},
    {"events", kRequired, read_with<&IslandSnapshot::events, records::read_list<IslandEvent, &read_event>>},
    {"locale", kOptional, read_field<&IslandSnapshot::locale>},
    {"imageDirs", kOptional, read_field<&IslandSnapshot::imageDirs>},
    {"theme", kOptional, read_nullable_with<&IslandSnapshot::theme, &read_theme>},
    {"agenda", kOptional,
     read_nullable_with<&IslandSnapshot::agenda, records::read_list<IslandAgendaItem, &read_agenda_item>>},
}};

// All five are required, and the numbers are taken as sent, without clamping progress.
constexpr std::array<Member<IslandProjection>, 5> kProjectionMembers{{
    {"phase", kRequired, read_field<&IslandProjection::phase>},
    {"remainingMs", kRequired, read_field<&IslandProjection::remainingMs>},
    {"progress", kRequired, read_field<&IslandProjection::progress>},
    {"clock", kRequired, read_field<&IslandProjection::clock>},
    {"meetingSoon", kRequired, read_field<&IslandProjection::meetingSoon>},
}};

// These names must match the ones encode_tab_tip_state writes, or a saved state could not be read
// back.
constexpr std::array<Member<IslandTabTipState>, 3> kTabTipStateMembers{{
    {"clicks", kRequired, read_field<&IslandTabTipState::clicks>},
    {"shown", kRequired, read_field<&IslandTabTipState::shown>},
    {"learned", kRequired, read_field<&IslandTabTipState::learned>},
}};

}  // namespace

// A linear search in which the first of several equal ids wins. The pointer leads into tasks, so
// it is good only while this snapshot lives and the vector is unchanged.
const IslandTask* IslandSnapshot::task(std::string_view id) const {
  for (const auto& t : tasks)
    if (t.id == id) return &t;
  return nullptr;
}

Result<IslandSnapshot> decode_snapshot(std::string_view text) {
  // A parse failure returns here before the table is consulted. The parsed document is a
  // temporary, which is fine because the record's fields own their strings and lists.
  return read_object(ZARP_TRY(parse_json(text)), "IslandSnapshot", kSnapshotMembers);
}

Result<IslandProjection> decode_projection(std::string_view text) {
  return read_object(ZARP_TRY(parse_json(text)), "IslandProjection", kProjectionMembers);
}

// A state lacking one of the three members is refused and not filled up with zeros, unlike stored
// preferences, which are merged over defaults.
Result<IslandTabTipState> decode_tab_tip_state(std::string_view text) {
  return read_object(ZARP_TRY(parse_json(text)), "IslandTabTipState", kTabTipStateMembers);
}

std::string encode_tab_tip_state(const IslandTabTipState& state) {
  // Writes all three members every time, zeros and false included, because the decoder requires
  // each of them.
  return dump_json(Json{{"clicks", state.clicks}, {"shown", state.shown}, {"learned", state.learned}});
}

}  // namespace zarp::native_island
