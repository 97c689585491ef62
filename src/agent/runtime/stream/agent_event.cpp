// The JSON forms of the run events, each written from its table of members
// so that the member order the front end relies on is stated once.
#include "zarp/agent/stream/agent_event.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "zarp/base/record_members.h"

namespace zarp::agent {
namespace {

using records::Member;
using records::ObjectWriter;
using records::Presence;
using records::write_field;
using records::write_nullable;

// The value comes from the event type's own kKind constant, not from the record, so the event
// argument is unnamed and serves only to pick the type and fit the writer signature.
template <typename Event>
void write_kind(ObjectWriter& out, std::string_view key, const Event&) {
  out.text(key, Event::kKind);
}

void write_options(ObjectWriter& out, std::string_view key, const ApprovalRequestEvent& event) {
  // The key goes out first and its value is then appended straight to the underlying string, so a
  // writer that has called key() must append exactly one JSON value before it returns.
  out.key(key);
  out.out += dump_json(Json(event.options));
}

// Model options are written with their keys sorted, whatever order the run
// collected them in, so two events of the same options read the same.
void write_sorted_options(ObjectWriter& out, std::string_view key, const ModelChangedEvent& event) {
  // The key is already written when the branch below is taken, so both paths have to append a
  // value.
  out.key(key);
  // Anything but an object, a JSON null for example, has no keys to sort and is written as an
  // empty object, so the reader finds an object under this key in either case.
  if (!event.options.is_object()) {
    out.out += "{}";
    return;
  }
  std::vector<std::string> keys;
  for (auto it = event.options.begin(); it != event.options.end(); ++it) keys.push_back(it.key());
  // std::string compares byte by byte, so "B" sorts before "a" and "10" before "9". Only the top
  // level is sorted; an object nested inside a value is copied as it stands.
  std::sort(keys.begin(), keys.end());
  Json sorted = Json::object();
  // Inserting in sorted order gives the sorted output even if the JSON object type keeps insertion
  // order, so this loop must run over the sorted keys and not over the original object.
  for (const std::string& k : keys) sorted[k] = event.options.at(k);
  out.out += dump_json(sorted);
}

// Written only: run events are never read back.
template <typename Event>
constexpr Member<Event> kind_member() {
  // The third slot is left null here and in the other tables because these members have a writer
  // and no reader.
  return {"kind", Presence::required, nullptr, &write_kind<Event>};
}
// Works for an event type that has a run_id field; the field's address is taken per type, so one
// template serves the second entry of each event table.
template <typename Event>
constexpr Member<Event> run_id_member() {
  return {"runId", Presence::required, nullptr, &write_field<&Event::run_id>};
}
// The record type is worked out from the member pointer, so only the field and its key are named.
// A field of another struct put into a table by mistake does not compile.
template <auto Field>
constexpr Member<records::RecordOf<Field>> plain_member(std::string_view key) {
  return {key, Presence::required, nullptr, &write_field<Field>};
}
// For std::optional fields whose key should stay in the output with null when there is no value;
// present_member below is the counterpart that drops the key.
template <auto Field>
constexpr Member<records::RecordOf<Field>> nullable_member(std::string_view key) {
  return {key, Presence::optional, nullptr, &write_nullable<Field>};
}

// ---- proposals -------------------------------------------------------------

// Hours are fractional; a value that is not finite has no JSON number.
template <auto Field>
void write_nullable_number(ObjectWriter& out, std::string_view key, const records::RecordOf<Field>& record) {
  // The key is written whatever the value is, so an absent number, a NaN and an infinity all come
  // out as null under it.
  out.key(key);
  const std::optional<double>& value = record.*Field;
  out.out += value && std::isfinite(*value) ? format_json_float(*value) : std::string("null");
}

template <auto Field>
void write_json_if_present(ObjectWriter& out, std::string_view key, const records::RecordOf<Field>& record) {
  // The test comes before the key, so an absent value leaves no trace in the object. An optional
  // that holds a JSON null counts as present and is still written, as null.
  if (const std::optional<Json>& value = record.*Field) {
    out.key(key);
    out.out += dump_json(*value);
  }
}

// Turns a whole vector of strings into one JSON array, leaving the quoting and escaping of the
// texts to the JSON library.
template <auto Field>
void write_texts(ObjectWriter& out, std::string_view key, const records::RecordOf<Field>& record) {
  out.key(key);
  out.out += dump_json(Json(record.*Field));
}

// Appends only the array, without a key, so the caller must have written the key already. The
// table decides the form of the items, which lets the same vector be written with nulls or with
// absent members left out.
template <typename Item, size_t N>
void put_list(std::string& out, const std::vector<Item>& items, const std::array<Member<Item>, N>& table) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    // The comma goes before each item except the first, so no items give [] and two items give
    // [{...},{...}] with no trailing comma.
    if (i > 0) out += ',';
    records::write_members<Item>(out, table, items[i]);
  }
  out += ']';
}

// Table is a reference template parameter, so it must name a constant with static storage, as the
// tables at namespace scope are. Binding it here gives a plain function whose address fits a
// Member entry.
template <auto Field, const auto& Table>
void write_list(ObjectWriter& out, std::string_view key, const records::RecordOf<Field>& record) {
  out.key(key);
  put_list(out.out, record.*Field, Table);
}

template <auto Field, const auto& Table>
void write_list_if_any(ObjectWriter& out, std::string_view key, const records::RecordOf<Field>& record) {
  // The emptiness test has to come before any key is written. write_list then writes the key
  // itself, so writing it here as well would double it.
  if (!(record.*Field).empty()) write_list<Field, Table>(out, key, record);
}

// Optional doubles take this instead of nullable_member, so that they pass through the finite
// check before they are formatted.
template <auto Field>
constexpr Member<records::RecordOf<Field>> number_member(std::string_view key) {
  return {key, Presence::optional, nullptr, &write_nullable_number<Field>};
}

// Array order is output order. This table serves the event, the "done" element and the line form
// alike, since its one optional member, "repeat", is left out rather than written as null.
constexpr std::array<Member<ProposedBlock>, 6> kBlockMembers{
    plain_member<&ProposedBlock::title>("title"),
    plain_member<&ProposedBlock::date>("date"),
    plain_member<&ProposedBlock::start_min>("startMin"),
    plain_member<&ProposedBlock::end_min>("endMin"),
    plain_member<&ProposedBlock::category>("category"),
    Member<ProposedBlock>{"repeat", Presence::optional, nullptr, &write_json_if_present<&ProposedBlock::repeat>}};
// With only id "b1" and start_min 540 set, this gives id "b1", startMin 540 and null for the other
// five keys. kBlockUpdateLineMembers writes the same fields without the nulls, so a new field
// needs an entry in both tables.
constexpr std::array<Member<ProposedBlockUpdate>, 7> kBlockUpdateMembers{
    plain_member<&ProposedBlockUpdate::id>("id"),
    nullable_member<&ProposedBlockUpdate::end_date>("endDate"),
    nullable_member<&ProposedBlockUpdate::title>("title"),
    nullable_member<&ProposedBlockUpdate::date>("date"),
    nullable_member<&ProposedBlockUpdate::start_min>("startMin"),
    nullable_member<&ProposedBlockUpdate::end_min>("endMin"),
    nullable_member<&ProposedBlockUpdate::category>("category")};
// Both members are plain strings, so the event, "done" and line forms can share this table.
constexpr std::array<Member<ProposedRecurringDelete>, 2> kRecurringDeleteMembers{
    plain_member<&ProposedRecurringDelete::id>("id"), plain_member<&ProposedRecurringDelete::scope>("scope")};
// A task with only a title still shows projectId, hours and stage, each as null; hours also turns
// null when its value is not finite.
constexpr std::array<Member<ProposedTask>, 4> kTaskMembers{
    plain_member<&ProposedTask::title>("title"), nullable_member<&ProposedTask::project_id>("projectId"),
    number_member<&ProposedTask::hours>("hours"), nullable_member<&ProposedTask::stage>("stage")};
// "done" has three states: true, false, and null when the update does not mention it. A reader
// must not treat null as false.
constexpr std::array<Member<ProposedTaskUpdate>, 6> kTaskUpdateMembers{
    plain_member<&ProposedTaskUpdate::id>("id"),
    nullable_member<&ProposedTaskUpdate::title>("title"),
    nullable_member<&ProposedTaskUpdate::project_id>("projectId"),
    number_member<&ProposedTaskUpdate::hours>("hours"),
    nullable_member<&ProposedTaskUpdate::stage>("stage"),
    nullable_member<&ProposedTaskUpdate::done>("done")};
constexpr std::array<Member<ProposedProject>, 3> kProjectMembers{
    plain_member<&ProposedProject::name>("name"), nullable_member<&ProposedProject::due>("due"),
    number_member<&ProposedProject::weekly_goal_hours>("weeklyGoalHours")};
constexpr std::array<Member<ProposedProjectUpdate>, 5> kProjectUpdateMembers{
    plain_member<&ProposedProjectUpdate::id>("id"), nullable_member<&ProposedProjectUpdate::name>("name"),
    nullable_member<&ProposedProjectUpdate::due>("due"),
    number_member<&ProposedProjectUpdate::weekly_goal_hours>("weeklyGoalHours"),
    nullable_member<&ProposedProjectUpdate::archived>("archived")};
// No member is optional, so the line form uses this table too and has no variant of its own.
constexpr std::array<Member<ProposedNote>, 2> kNoteMembers{plain_member<&ProposedNote::title>("title"),
                                                           plain_member<&ProposedNote::body>("body")};
// "append", "body" and "expectedBody" are independent of each other: each is written from its own
// field, and nothing here picks one over another.
constexpr std::array<Member<ProposedNoteUpdate>, 5> kNoteUpdateMembers{
    plain_member<&ProposedNoteUpdate::id>("id"), nullable_member<&ProposedNoteUpdate::title>("title"),
    nullable_member<&ProposedNoteUpdate::append>("append"), nullable_member<&ProposedNoteUpdate::body>("body"),
    nullable_member<&ProposedNoteUpdate::expected_body>("expectedBody")};

// The six workspace lists, each only when it has entries: inside the
// "proposal" event's "workspace" object, and directly in a "done" element.
constexpr std::array<Member<AgentProposal>, 6> kWorkspaceMembers{
    Member<AgentProposal>{"tasks", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::tasks, kTaskMembers>},
    Member<AgentProposal>{"taskUpdates", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::task_updates, kTaskUpdateMembers>},
    Member<AgentProposal>{"projects", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::projects, kProjectMembers>},
    Member<AgentProposal>{"projectUpdates", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::project_updates, kProjectUpdateMembers>},
    Member<AgentProposal>{"notes", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::notes, kNoteMembers>},
    Member<AgentProposal>{"noteUpdates", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::note_updates, kNoteUpdateMembers>}};

// Opens a nested object under the key. The key is written even when all six lists are empty, and
// the object then has no members.
void write_workspace_object(ObjectWriter& out, std::string_view key, const AgentProposal& proposal) {
  out.key(key);
  records::write_members<AgentProposal>(out.out, kWorkspaceMembers, proposal);
}

void write_workspace_flat(ObjectWriter& out, std::string_view, const AgentProposal& proposal) {
  // Each list writer gets the caller's own ObjectWriter, so the lists become members of the object
  // already being written. Their keys must therefore differ from those in kProposalHead and from
  // "recurringDeletes".
  for (const Member<AgentProposal>& m : kWorkspaceMembers) m.write(out, m.key, proposal);
}

// The members every form shares, up to "deletes".
constexpr std::array<Member<AgentProposal>, 5> kProposalHead{
    plain_member<&AgentProposal::sequence>("sequence"), plain_member<&AgentProposal::summary>("summary"),
    Member<AgentProposal>{"blocks", Presence::required, nullptr, &write_list<&AgentProposal::blocks, kBlockMembers>},
    Member<AgentProposal>{"updates", Presence::required, nullptr,
                          &write_list<&AgentProposal::updates, kBlockUpdateMembers>},
    Member<AgentProposal>{"deletes", Presence::required, nullptr, &write_texts<&AgentProposal::deletes>}};

// Joins the shared head and a tail into one table at compile time. With a tail of 2 the result has
// 7 entries: the head at 0 to 4 and the tail at 5 and 6.
template <size_t N>
constexpr std::array<Member<AgentProposal>, 5 + N> after_head(const std::array<Member<AgentProposal>, N>& tail) {
  std::array<Member<AgentProposal>, 5 + N> out{};
  std::copy(kProposalHead.begin(), kProposalHead.end(), out.begin());
  // The offset and the array size both rely on kProposalHead having 5 entries. If the head grew to
  // 6 and these stayed at 5, the tail would overwrite the sixth head entry.
  std::copy(tail.begin(), tail.end(), out.begin() + 5);
  return out;
}

// Uses write_list for "recurringDeletes", so an empty list is still written, as []; the "done"
// table below uses write_list_if_any and drops the key instead.
constexpr auto kProposalEventBody = after_head(std::array<Member<AgentProposal>, 2>{
    Member<AgentProposal>{"recurringDeletes", Presence::required, nullptr,
                          &write_list<&AgentProposal::recurring_deletes, kRecurringDeleteMembers>},
    Member<AgentProposal>{"workspace", Presence::required, nullptr, &write_workspace_object}});

// The key of the last entry is not written: the workspace lists are spread
// into the element itself.
constexpr auto kDoneProposalMembers = after_head(std::array<Member<AgentProposal>, 2>{
    Member<AgentProposal>{"recurringDeletes", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::recurring_deletes, kRecurringDeleteMembers>},
    Member<AgentProposal>{"workspaceLists", Presence::optional, nullptr, &write_workspace_flat}});

// ---- the compact line form --------------------------------------------------
// What the tool server appends to the proposals file and an in-app tool call
// hands the front end: no "sequence", and an item's optional members only
// when present (the checks read the line back, where null is not "absent").

template <auto Field>
void write_number_if_present(ObjectWriter& out, std::string_view key, const records::RecordOf<Field>& record) {
  const std::optional<double>& value = record.*Field;
  // Both conditions are checked before the key is written, so a value that is not finite drops the
  // whole member, where write_nullable_number would write null.
  if (value && std::isfinite(*value)) {
    out.key(key);
    out.out += format_json_float(*value);
  }
}

template <auto Field>
constexpr Member<records::RecordOf<Field>> present_member(std::string_view key) {
  return {key, Presence::optional, nullptr, &records::write_if_present<Field>};
}
// The numeric counterpart of present_member, needed so that hours are checked for being finite
// before the key appears.
template <auto Field>
constexpr Member<records::RecordOf<Field>> present_number_member(std::string_view key) {
  return {key, Presence::optional, nullptr, &write_number_if_present<Field>};
}

// With only id "b1" and start_min 540 set, this gives just {"id":"b1","startMin":540}. The keys
// and their order match kBlockUpdateMembers and should be changed together with it.
constexpr std::array<Member<ProposedBlockUpdate>, 7> kBlockUpdateLineMembers{
    plain_member<&ProposedBlockUpdate::id>("id"),
    present_member<&ProposedBlockUpdate::end_date>("endDate"),
    present_member<&ProposedBlockUpdate::title>("title"),
    present_member<&ProposedBlockUpdate::date>("date"),
    present_member<&ProposedBlockUpdate::start_min>("startMin"),
    present_member<&ProposedBlockUpdate::end_min>("endMin"),
    present_member<&ProposedBlockUpdate::category>("category")};
constexpr std::array<Member<ProposedTask>, 4> kTaskLineMembers{
    plain_member<&ProposedTask::title>("title"), present_member<&ProposedTask::project_id>("projectId"),
    present_number_member<&ProposedTask::hours>("hours"), present_member<&ProposedTask::stage>("stage")};
// Presence is what counts, not truth: a "done" that is set to false is written as false, and only
// an unset one is left out.
constexpr std::array<Member<ProposedTaskUpdate>, 6> kTaskUpdateLineMembers{
    plain_member<&ProposedTaskUpdate::id>("id"),
    present_member<&ProposedTaskUpdate::title>("title"),
    present_member<&ProposedTaskUpdate::project_id>("projectId"),
    present_number_member<&ProposedTaskUpdate::hours>("hours"),
    present_member<&ProposedTaskUpdate::stage>("stage"),
    present_member<&ProposedTaskUpdate::done>("done")};
constexpr std::array<Member<ProposedProject>, 3> kProjectLineMembers{
    plain_member<&ProposedProject::name>("name"), present_member<&ProposedProject::due>("due"),
    present_number_member<&ProposedProject::weekly_goal_hours>("weeklyGoalHours")};
constexpr std::array<Member<ProposedProjectUpdate>, 5> kProjectUpdateLineMembers{
    plain_member<&ProposedProjectUpdate::id>("id"), present_member<&ProposedProjectUpdate::name>("name"),
    present_member<&ProposedProjectUpdate::due>("due"),
    present_number_member<&ProposedProjectUpdate::weekly_goal_hours>("weeklyGoalHours"),
    present_member<&ProposedProjectUpdate::archived>("archived")};
// Leaving out "expectedBody" differs from writing an empty one: a missing key says that no value
// was given, an empty string is a value.
constexpr std::array<Member<ProposedNoteUpdate>, 5> kNoteUpdateLineMembers{
    plain_member<&ProposedNoteUpdate::id>("id"), present_member<&ProposedNoteUpdate::title>("title"),
    present_member<&ProposedNoteUpdate::append>("append"), present_member<&ProposedNoteUpdate::body>("body"),
    present_member<&ProposedNoteUpdate::expected_body>("expectedBody")};

// Has the keys and order of kWorkspaceMembers but points at the line tables for the items. A new
// workspace list has to be added to both, or one of the forms will lack it.
constexpr std::array<Member<AgentProposal>, 6> kWorkspaceLineMembers{
    Member<AgentProposal>{"tasks", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::tasks, kTaskLineMembers>},
    Member<AgentProposal>{"taskUpdates", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::task_updates, kTaskUpdateLineMembers>},
    Member<AgentProposal>{"projects", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::projects, kProjectLineMembers>},
    Member<AgentProposal>{"projectUpdates", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::project_updates, kProjectUpdateLineMembers>},
    Member<AgentProposal>{"notes", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::notes, kNoteMembers>},
    Member<AgentProposal>{"noteUpdates", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::note_updates, kNoteUpdateLineMembers>}};

// Does for the line form what write_workspace_flat does for the "done" element, going through the
// line tables so that no nulls appear in the items.
void write_workspace_lines_flat(ObjectWriter& out, std::string_view, const AgentProposal& proposal) {
  for (const Member<AgentProposal>& m : kWorkspaceLineMembers) m.write(out, m.key, proposal);
}

// As with the "done" elements, the last entry's key is not written.
constexpr std::array<Member<AgentProposal>, 6> kProposalLineMembers{
    plain_member<&AgentProposal::summary>("summary"),
    Member<AgentProposal>{"blocks", Presence::required, nullptr, &write_list<&AgentProposal::blocks, kBlockMembers>},
    Member<AgentProposal>{"updates", Presence::required, nullptr,
                          &write_list<&AgentProposal::updates, kBlockUpdateLineMembers>},
    Member<AgentProposal>{"deletes", Presence::required, nullptr, &write_texts<&AgentProposal::deletes>},
    Member<AgentProposal>{"recurringDeletes", Presence::optional, nullptr,
                          &write_list_if_any<&AgentProposal::recurring_deletes, kRecurringDeleteMembers>},
    Member<AgentProposal>{"workspaceLists", Presence::optional, nullptr, &write_workspace_lines_flat}};

// Checked at compile time: a key that JSON would have to escape, such as one holding a quote or a
// backslash, stops the build.
static_assert(records::keys_need_no_escaping(kWorkspaceLineMembers));
static_assert(records::keys_need_no_escaping(kProposalLineMembers));

// The proposal's own members follow "kind" and "runId" in the same object.
void write_proposal_body(ObjectWriter& out, std::string_view, const ProposalEvent& event) {
  // The "proposal" key of the table entry is ignored, so the output has no nested "proposal"
  // object: "sequence" comes right after "runId". None of the body's keys may be "kind" or
  // "runId", or the object would hold that key twice.
  for (const Member<AgentProposal>& m : kProposalEventBody) m.write(out, m.key, event.proposal);
}

// Writes the array even when the run made no proposals, which gives "proposals":[] rather than a
// missing key.
void write_done_proposals(ObjectWriter& out, std::string_view key, const DoneEvent& event) {
  out.key(key);
  put_list(out.out, event.proposals, kDoneProposalMembers);
}

constexpr std::array<Member<TextEvent>, 3> kTextMembers{kind_member<TextEvent>(), run_id_member<TextEvent>(),
                                                        plain_member<&TextEvent::text>("text")};
// Has the same shape as a text event; only the value of "kind" tells a reader the two apart.
constexpr std::array<Member<ThoughtEvent>, 3> kThoughtMembers{
    kind_member<ThoughtEvent>(), run_id_member<ThoughtEvent>(), plain_member<&ThoughtEvent::text>("text")};
// "input" is a string field that holds JSON text, so it goes out as a quoted and escaped string,
// not as a nested object. The receiver has to parse it a second time to reach the arguments.
constexpr std::array<Member<ToolCallEvent>, 5> kToolCallMembers{
    kind_member<ToolCallEvent>(), run_id_member<ToolCallEvent>(), plain_member<&ToolCallEvent::id>("id"),
    plain_member<&ToolCallEvent::name>("name"), plain_member<&ToolCallEvent::input>("input")};
// The result carries no tool name, only the id.
constexpr std::array<Member<ToolResultEvent>, 4> kToolResultMembers{
    kind_member<ToolResultEvent>(), run_id_member<ToolResultEvent>(), plain_member<&ToolResultEvent::id>("id"),
    plain_member<&ToolResultEvent::output>("output")};
// "options" needs its own writer because the field is a vector of JSON values; the other members
// are strings and one bool, which the plain writer handles.
constexpr std::array<Member<ApprovalRequestEvent>, 8> kApprovalRequestMembers{
    kind_member<ApprovalRequestEvent>(),
    run_id_member<ApprovalRequestEvent>(),
    plain_member<&ApprovalRequestEvent::request_id>("requestId"),
    plain_member<&ApprovalRequestEvent::title>("title"),
    plain_member<&ApprovalRequestEvent::tool_name>("toolName"),
    plain_member<&ApprovalRequestEvent::input>("input"),
    Member<ApprovalRequestEvent>{"options", Presence::required, nullptr, &write_options},
    plain_member<&ApprovalRequestEvent::multiple>("multiple")};
constexpr std::array<Member<ApprovalExpiredEvent>, 3> kApprovalExpiredMembers{
    kind_member<ApprovalExpiredEvent>(), run_id_member<ApprovalExpiredEvent>(),
    plain_member<&ApprovalExpiredEvent::request_id>("requestId")};
// An agent that reported only used = 1200 gives "used":1200 followed by null for size, input and
// output, so a reader can tell an unreported count from a zero.
constexpr std::array<Member<UsageEvent>, 7> kUsageMembers{kind_member<UsageEvent>(),
                                                          run_id_member<UsageEvent>(),
                                                          plain_member<&UsageEvent::metric>("metric"),
                                                          nullable_member<&UsageEvent::used>("used"),
                                                          nullable_member<&UsageEvent::size>("size"),
                                                          nullable_member<&UsageEvent::input>("input"),
                                                          nullable_member<&UsageEvent::output>("output")};
constexpr std::array<Member<SessionEvent>, 3> kSessionMembers{
    kind_member<SessionEvent>(), run_id_member<SessionEvent>(), plain_member<&SessionEvent::session_id>("sessionId")};
constexpr std::array<Member<ModelChangedEvent>, 4> kModelChangedMembers{
    kind_member<ModelChangedEvent>(), run_id_member<ModelChangedEvent>(),
    plain_member<&ModelChangedEvent::model>("model"),
    Member<ModelChangedEvent>{"options", Presence::required, nullptr, &write_sorted_options}};
// The third entry stands for many members: its writer runs the whole proposal table, so the
// finished object has far more than three.
constexpr std::array<Member<ProposalEvent>, 3> kProposalMembers{
    kind_member<ProposalEvent>(), run_id_member<ProposalEvent>(),
    Member<ProposalEvent>{"proposal", Presence::required, nullptr, &write_proposal_body}};
// "sessionId" stays in the object as null when no session was named, while the proposals use the
// flat form, in which empty workspace lists disappear.
constexpr std::array<Member<DoneEvent>, 5> kDoneMembers{
    kind_member<DoneEvent>(), run_id_member<DoneEvent>(), nullable_member<&DoneEvent::session_id>("sessionId"),
    plain_member<&DoneEvent::message>("message"),
    Member<DoneEvent>{"proposals", Presence::required, nullptr, &write_done_proposals}};
constexpr std::array<Member<ErrorEvent>, 3> kErrorMembers{kind_member<ErrorEvent>(), run_id_member<ErrorEvent>(),
                                                          plain_member<&ErrorEvent::message>("message")};

// The event tables not listed here are built from the same kind of literal keys; a new key with
// unusual characters calls for a check of its table as well.
static_assert(records::keys_need_no_escaping(kApprovalRequestMembers));
static_assert(records::keys_need_no_escaping(kUsageMembers));
static_assert(records::keys_need_no_escaping(kWorkspaceMembers));
static_assert(records::keys_need_no_escaping(kDoneProposalMembers));

// Event is deduced from both arguments and the two must agree, so pairing an event with another
// event's table does not compile.
template <typename Event, size_t N>
std::string write_event(const Event& event, const std::array<Member<Event>, N>& members) {
  std::string out;
  records::write_members<Event>(out, members, event);
  return out;
}

}  // namespace

std::string agent_event_json(const AgentEvent& event) {
  // One overload per alternative of AgentEvent. std::visit needs a match for each of them, so a
  // new event type stops the build here until it has a table and an overload.
  struct Writer {
    std::string operator()(const TextEvent& e) const { return write_event(e, kTextMembers); }
    std::string operator()(const ThoughtEvent& e) const { return write_event(e, kThoughtMembers); }
    std::string operator()(const ToolCallEvent& e) const { return write_event(e, kToolCallMembers); }
    std::string operator()(const ToolResultEvent& e) const { return write_event(e, kToolResultMembers); }
    std::string operator()(const ApprovalRequestEvent& e) const { return write_event(e, kApprovalRequestMembers); }
    std::string operator()(const ApprovalExpiredEvent& e) const { return write_event(e, kApprovalExpiredMembers); }
    std::string operator()(const UsageEvent& e) const { return write_event(e, kUsageMembers); }
    std::string operator()(const SessionEvent& e) const { return write_event(e, kSessionMembers); }
    std::string operator()(const ModelChangedEvent& e) const { return write_event(e, kModelChangedMembers); }
    std::string operator()(const ErrorEvent& e) const { return write_event(e, kErrorMembers); }
    std::string operator()(const ProposalEvent& e) const { return write_event(e, kProposalMembers); }
    std::string operator()(const DoneEvent& e) const { return write_event(e, kDoneMembers); }
  };
  return std::visit(Writer{}, event);
}

// Writes into a fresh string and adds no line break of its own, so a caller that stores one
// proposal per line has to add the separator.
std::string proposal_json_write(const AgentProposal& proposal) {
  std::string out;
  records::write_members<AgentProposal>(out, kProposalLineMembers, proposal);
  return out;
}

std::optional<AgentEvent> stream_item_event(std::string_view run_id, std::optional<std::string>& session_slot,
                                            const AcpUpdate& update, ErrorTextCleaner clean_error) {
  // The view is copied into a string once; the events built below each take their own copy of it,
  // so the result does not depend on the caller's buffer.
  const std::string run(run_id);
  // Holds references to the local run string and the caller's slot, so it must not outlive this
  // call; it is used only for the visit at the end.
  struct Mapper {
    const std::string& run;
    std::optional<std::string>& slot;
    ErrorTextCleaner clean;
    std::optional<AgentEvent> operator()(const TextChunk& u) const { return TextEvent{run, u.text}; }
    std::optional<AgentEvent> operator()(const ToolCallUpdate& u) const {
      // Filled by position: id, name and input are all strings in the event, so a swapped pair
      // would still compile and send wrong data.
      return ToolCallEvent{run, u.id, u.name, u.input};
    }
    std::optional<AgentEvent> operator()(const ToolResultUpdate& u) const {
      return ToolResultEvent{run, u.id, u.output};
    }
    std::optional<AgentEvent> operator()(const SessionUpdate& u) const {
      // An empty slot equals no identifier, so the first one is reported. Starting empty, "s1",
      // "s1", "s2" give an event, nothing, and an event.
      if (slot == u.session_id) return std::nullopt;
      // Updates the caller's variable through the reference. The same slot must be passed for all
      // updates of a run, or a repeated identifier would be reported again.
      slot = u.session_id;
      return SessionEvent{run, u.session_id};
    }
    std::optional<AgentEvent> operator()(const RateLimitUpdate&) const { return std::nullopt; }
    std::optional<AgentEvent> operator()(const UsageUpdate& u) const {
      // The scope becomes "metric", and the token counts become "input" and "output". The last
      // four fields share one type and are filled by position, so their order must follow the
      // struct.
      return UsageEvent{run, u.scope, u.used, u.size, u.input_tokens, u.output_tokens};
    }
    std::optional<AgentEvent> operator()(const TurnEnd&) const { return std::nullopt; }
    std::optional<AgentEvent> operator()(const StreamError& u) const {
      // The cleaner is optional, and calling a null one would fail, so it is tested first; without
      // one the message goes out unchanged.
      return ErrorEvent{run, clean ? clean(u.message) : u.message};
    }
  };
  // The braces fill Mapper in the order its members are declared. An update kind without an
  // overload above would stop the build here, so each new one needs a decision whether it is shown
  // live.
  return std::visit(Mapper{run, session_slot, clean_error}, update);
}

}  // namespace zarp::agent
