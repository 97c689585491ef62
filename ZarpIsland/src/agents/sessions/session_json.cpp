/*
 * Converts sessions to and from JSON by tables that tie each key to a reader and a writer made
 * from a member pointer, so both directions share one list of fields. The readValue and writeValue
 * overloads handle one value by its type; plain and optional wrap them for a field, and lists and
 * nested records lead back to the same overloads for their parts. A failure in any part passes up
 * through the ZARP_TRY macros, so a single bad value makes the whole array unreadable.
 */
#include "agents/sessions/session_json.h"

#include <cmath>

#include "zarp/base/json_read.h"
#include "zarp/base/record_members.h"

namespace zarp::native_island {

using records::Member;
using records::ObjectWriter;
using records::Presence;
using records::RecordOf;
using records::ValueOf;

// One second after the start of 2001 gives 1.0; earlier dates come out negative.
double secondsSinceReferenceDate(const QDateTime& date) {
  return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

// Rounds to the nearest millisecond, since a fraction such as 0.1 has no exact binary form and
// cutting off could land one millisecond early. The result is in UTC, whatever zone the saved date
// had.
QDateTime dateFromReferenceSeconds(double seconds) {
  return QDateTime::fromMSecsSinceEpoch(std::llround((seconds + kReferenceDateOffset) * 1000.0), Qt::UTC);
}

namespace {

// --- one value of each stored type -------------------------------------------

Status readValue(const Json& v, QString& out) {
  out = QString::fromStdString(ZARP_TRY(to_string_value(v)));
  return ok();
}
Status readValue(const Json& v, QDateTime& out) {
  if (!v.is_number()) return fail(invalid_type_text(v, "a date in seconds"));
  out = dateFromReferenceSeconds(v.get<double>());
  return ok();
}
Status readValue(const Json& v, double& out) {
  out = ZARP_TRY(to_f64(v));
  return ok();
}
Status readValue(const Json& v, bool& out) {
  out = ZARP_TRY(to_bool(v));
  return ok();
}
Status readValue(const Json& v, AgentStatus& out) {
  const std::string name = ZARP_TRY(to_string_value(v));
  const std::optional<AgentStatus> status = agentStatusFromName(QString::fromStdString(name));
  // An unknown name is an error and not replaced by a default, and `out` stays untouched.
  if (!status) return fail(invalid_value_text(v, "an agent status"));
  out = *status;
  return ok();
}
// This reader and the next are declared ahead because readPlain and readOptional call them.
// Argument-dependent lookup does not search an unnamed namespace, so an overload declared only
// after those templates would not be found.
template <typename T>
Status readValue(const Json& v, QList<T>& out);
Status readValue(const Json& v, AgentCodexQuestion& out);

void writeValue(ObjectWriter& out, std::string_view key, const QString& value) { out.text(key, value.toStdString()); }
void writeValue(ObjectWriter& out, std::string_view key, const QDateTime& value) {
  out.key(key);
  out.out += format_json_float(secondsSinceReferenceDate(value));
}
void writeValue(ObjectWriter& out, std::string_view key, double value) {
  out.key(key);
  // JSON has no form for NaN or infinity, so such a number is stored as zero and reads back as
  // zero.
  out.out += std::isfinite(value) ? format_json_float(value) : "0.0";
}
void writeValue(ObjectWriter& out, std::string_view key, bool value) { out.boolean(key, value); }
void writeValue(ObjectWriter& out, std::string_view key, AgentStatus value) {
  out.text(key, agentStatusName(value).toStdString());
}
// Declared ahead for writePlain and writeOptional, for the same reason as the readers above.
template <typename T>
void writeValue(ObjectWriter& out, std::string_view key, const QList<T>& values);
void writeValue(ObjectWriter& out, std::string_view key, const AgentCodexQuestion& value);

// --- members by their pointer ----------------------------------------------------

template <auto Field>
Status readPlain(const Json& v, RecordOf<Field>& record) {
  return readValue(v, record.*Field);
}

// Null empties the field without looking at its type.
template <auto Field>
Status readOptional(const Json& v, RecordOf<Field>& record) {
  if (v.is_null()) {
    (record.*Field).reset();
    return ok();
  }
  // Reads into a local first, so a failed read leaves the field as it was.
  typename ValueOf<Field>::value_type value{};
  ZARP_TRY_STATUS(readValue(v, value));
  record.*Field = std::move(value);
  return ok();
}

template <auto Field>
void writePlain(ObjectWriter& out, std::string_view key, const RecordOf<Field>& record) {
  writeValue(out, key, record.*Field);
}

// What counts is whether the optional is set, not what it holds: an empty text or `false` is
// written and comes back as set.
template <auto Field>
void writeOptional(ObjectWriter& out, std::string_view key, const RecordOf<Field>& record) {
  if (const auto& value = record.*Field) writeValue(out, key, *value);
}

// Builds one table row from a member pointer. The field's type picks the readValue and writeValue
// overloads, so a field of a new type needs both. As the row is required, adding one makes files
// saved before unreadable; a new field that must load from them belongs in optional.
template <auto Field>
constexpr Member<RecordOf<Field>> plain(std::string_view key) {
  return {key, Presence::required, &readPlain<Field>, &writePlain<Field>};
}
template <auto Field>
constexpr Member<RecordOf<Field>> optional(std::string_view key) {
  return {key, Presence::optional, &readOptional<Field>, &writeOptional<Field>};
}

// --- the nested records ----------------------------------------------------------

constexpr std::array<Member<AgentSubagent>, 7> kSubagentMembers{{
    plain<&AgentSubagent::id>("id"),
    plain<&AgentSubagent::type>("type"),
    plain<&AgentSubagent::started>("started"),
    optional<&AgentSubagent::ended>("ended"),
    plain<&AgentSubagent::tool>("tool"),
    plain<&AgentSubagent::detail>("detail"),
    plain<&AgentSubagent::message>("message"),
}};

constexpr std::array<Member<AgentCodexQuestionOption>, 2> kOptionMembers{{
    plain<&AgentCodexQuestionOption::label>("label"),
    plain<&AgentCodexQuestionOption::detail>("detail"),
}};

constexpr std::array<Member<AgentCodexQuestionItem>, 2> kItemMembers{{
    plain<&AgentCodexQuestionItem::text>("text"),
    plain<&AgentCodexQuestionItem::options>("options"),
}};

// Lists nest two deep here: the question holds items, and each item holds options.
constexpr std::array<Member<AgentCodexQuestion>, 3> kQuestionMembers{{
    plain<&AgentCodexQuestion::id>("id"),
    plain<&AgentCodexQuestion::text>("text"),
    plain<&AgentCodexQuestion::items>("items"),
}};

// `out` is assigned only after the whole record has been read, so a half-read one never reaches
// it.
template <typename Record, size_t N>
Status readNested(const Json& v, std::string_view name, const std::array<Member<Record>, N>& members, Record& out) {
  ZARP_TRY_STATUS(expect_object(v, "struct " + std::string(name)));
  out = ZARP_TRY(records::read_record(v, name, members));
  return ok();
}

template <typename Record, size_t N>
void writeNested(std::string& out, const std::array<Member<Record>, N>& members, const Record& record) {
  records::write_members<Record>(out, members, record);
}

// These overloads choose the table for each nested type. They must stand above the list reader,
// which finds its element readers only among those declared before it.
Status readValue(const Json& v, AgentSubagent& out) { return readNested(v, "AgentSubagent", kSubagentMembers, out); }
Status readValue(const Json& v, AgentCodexQuestionOption& out) {
  return readNested(v, "AgentCodexQuestionOption", kOptionMembers, out);
}
Status readValue(const Json& v, AgentCodexQuestionItem& out) {
  return readNested(v, "AgentCodexQuestionItem", kItemMembers, out);
}
Status readValue(const Json& v, AgentCodexQuestion& out) {
  return readNested(v, "AgentCodexQuestion", kQuestionMembers, out);
}

// List elements have no key, so writeRaw puts out the bare value. A list of a new element type
// needs an overload here as well as a readValue.
void writeRaw(std::string& out, const QString& value) { records::put_json_string(out, value.toStdString()); }
void writeRaw(std::string& out, double value) { out += std::isfinite(value) ? format_json_float(value) : "0.0"; }
void writeRaw(std::string& out, const AgentSubagent& value) { writeNested(out, kSubagentMembers, value); }
void writeRaw(std::string& out, const AgentCodexQuestionOption& value) { writeNested(out, kOptionMembers, value); }
void writeRaw(std::string& out, const AgentCodexQuestionItem& value) { writeNested(out, kItemMembers, value); }

// The question is stored as a single field and never as a list element, so it writes its key
// itself and has no writeRaw.
void writeValue(ObjectWriter& out, std::string_view key, const AgentCodexQuestion& value) {
  out.key(key);
  writeNested(out.out, kQuestionMembers, value);
}

// A bad element ends the read at once with `out` partly filled; readOptional drops that together
// with its local value.
template <typename T>
Status readValue(const Json& v, QList<T>& out) {
  if (!v.is_array()) return fail(invalid_type_text(v, "a sequence"));
  out.clear();
  out.reserve(static_cast<qsizetype>(v.size()));
  for (const Json& element : v) {
    T item{};
    ZARP_TRY_STATUS(readValue(element, item));
    out.append(std::move(item));
  }
  return ok();
}

// An empty list is written as "[]" and so stays distinct from an absent one.
template <typename T>
void writeValue(ObjectWriter& out, std::string_view key, const QList<T>& values) {
  out.key(key);
  out.out += '[';
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i > 0) out.out += ',';
    writeRaw(out.out, values[i]);
  }
  out.out += ']';
}

// --- the session -------------------------------------------------------------------

constexpr std::array<Member<AgentSession>, 37> kSessionMembers{{
    plain<&AgentSession::id>("id"),
    plain<&AgentSession::source>("source"),
    plain<&AgentSession::cwd>("cwd"),
    plain<&AgentSession::status>("status"),
    plain<&AgentSession::prompt>("prompt"),
    optional<&AgentSession::firstPrompt>("firstPrompt"),
    plain<&AgentSession::tool>("tool"),
    plain<&AgentSession::detail>("detail"),
    plain<&AgentSession::terminal>("terminal"),
    plain<&AgentSession::bundle>("bundle"),
    plain<&AgentSession::tty>("tty"),
    plain<&AgentSession::itermSession>("itermSession"),
    optional<&AgentSession::transcript>("transcript"),
    optional<&AgentSession::title>("title"),
    optional<&AgentSession::permissionMode>("permissionMode"),
    optional<&AgentSession::cycleModes>("cycleModes"),
    plain<&AgentSession::started>("started"),
    plain<&AgentSession::updated>("updated"),
    optional<&AgentSession::active>("active"),
    optional<&AgentSession::subagents>("subagents"),
    optional<&AgentSession::taskId>("taskId"),
    optional<&AgentSession::host>("host"),
    optional<&AgentSession::turnStarted>("turnStarted"),
    optional<&AgentSession::turnDurations>("turnDurations"),
    optional<&AgentSession::danger>("danger"),
    optional<&AgentSession::lastMessage>("lastMessage"),
    optional<&AgentSession::reply>("reply"),
    optional<&AgentSession::codexQuestion>("codexQuestion"),
    optional<&AgentSession::costUSD>("costUSD"),
    optional<&AgentSession::contextPercent>("contextPercent"),
    optional<&AgentSession::spanStart>("spanStart"),
    optional<&AgentSession::spanEnd>("spanEnd"),
    optional<&AgentSession::spanBlock>("spanBlock"),
    optional<&AgentSession::stepPrompt>("stepPrompt"),
    optional<&AgentSession::root>("root"),
    optional<&AgentSession::hidden>("hidden"),
    optional<&AgentSession::model>("model"),
}};
// Checked while compiling, so a new key that JSON would have to escape stops the build instead of
// reaching a file.
static_assert(records::keys_need_no_escaping(kSessionMembers));

}  // namespace

// These names are the stored format: after renaming one, a file that holds the old name no longer
// loads.
QString agentStatusName(AgentStatus status) {
  switch (status) {
    case AgentStatus::ready: return "ready";
    case AgentStatus::working: return "working";
    case AgentStatus::runningTool: return "runningTool";
    case AgentStatus::waiting: return "waiting";
    case AgentStatus::question: return "question";
    case AgentStatus::compacting: return "compacting";
    case AgentStatus::failed: return "failed";
    case AgentStatus::idle: return "idle";
    case AgentStatus::ended: return "ended";
  }
  // Reached only by a value outside the enumeration.
  return "ready";
}

// Compares with the names agentStatusName gives, so the two directions can't differ in spelling;
// case counts. A new status must join this list too, or it would be saved and then refused on
// loading.
std::optional<AgentStatus> agentStatusFromName(const QString& name) {
  for (AgentStatus status :
       {AgentStatus::ready, AgentStatus::working, AgentStatus::runningTool, AgentStatus::waiting, AgentStatus::question,
        AgentStatus::compacting, AgentStatus::failed, AgentStatus::idle, AgentStatus::ended})
    if (agentStatusName(status) == name) return status;
  return std::nullopt;
}

std::string sessionToJson(const AgentSession& session) {
  std::string out;
  records::write_members<AgentSession>(out, kSessionMembers, session);
  return out;
}

Result<AgentSession> sessionFromJson(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct AgentSession"));
  return records::read_record(value, "AgentSession", kSessionMembers);
}

// No sessions give "[]".
std::string sessionsToJson(const std::vector<AgentSession>& sessions) {
  std::string out = "[";
  for (size_t i = 0; i < sessions.size(); ++i) {
    if (i > 0) out += ',';
    out += sessionToJson(sessions[i]);
  }
  out += ']';
  return out;
}

// All or nothing: of three records with a bad second one, none is returned, only the error.
Result<std::vector<AgentSession>> sessionsFromJson(const Json& value) {
  if (!value.is_array()) return fail(invalid_type_text(value, "a sequence"));
  std::vector<AgentSession> sessions;
  sessions.reserve(value.size());
  for (const Json& element : value) sessions.push_back(ZARP_TRY(sessionFromJson(element)));
  return sessions;
}

}  // namespace zarp::native_island
