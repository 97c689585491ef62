// The JSON forms of the run events, each written from its table of members
// so that the member order the front end relies on is stated once.
#include "zarp/agent/stream/agent_event.h"

#include <algorithm>
#include <array>

#include "zarp/base/record_members.h"

namespace zarp::agent {
namespace {

using records::Member;
using records::ObjectWriter;
using records::Presence;
using records::write_field;
using records::write_nullable;

template <typename Event>
void write_kind(ObjectWriter& out, std::string_view key, const Event&) {
  out.text(key, Event::kKind);
}

void write_options(ObjectWriter& out, std::string_view key, const ApprovalRequestEvent& event) {
  out.key(key);
  out.out += dump_json(Json(event.options));
}

// Model options are written with their keys sorted, whatever order the run
// collected them in, so two events of the same options read the same.
void write_sorted_options(ObjectWriter& out, std::string_view key, const ModelChangedEvent& event) {
  out.key(key);
  if (!event.options.is_object()) {
    out.out += "{}";
    return;
  }
  std::vector<std::string> keys;
  for (auto it = event.options.begin(); it != event.options.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  Json sorted = Json::object();
  for (const std::string& k : keys) sorted[k] = event.options.at(k);
  out.out += dump_json(sorted);
}

// Written only: run events are never read back.
template <typename Event>
constexpr Member<Event> kind_member() {
  return {"kind", Presence::required, nullptr, &write_kind<Event>};
}
template <typename Event>
constexpr Member<Event> run_id_member() {
  return {"runId", Presence::required, nullptr, &write_field<&Event::run_id>};
}
template <auto Field>
constexpr Member<records::RecordOf<Field>> plain_member(std::string_view key) {
  return {key, Presence::required, nullptr, &write_field<Field>};
}
template <auto Field>
constexpr Member<records::RecordOf<Field>> nullable_member(std::string_view key) {
  return {key, Presence::optional, nullptr, &write_nullable<Field>};
}

constexpr std::array<Member<TextEvent>, 3> kTextMembers{kind_member<TextEvent>(), run_id_member<TextEvent>(),
                                                        plain_member<&TextEvent::text>("text")};
constexpr std::array<Member<ThoughtEvent>, 3> kThoughtMembers{
    kind_member<ThoughtEvent>(), run_id_member<ThoughtEvent>(), plain_member<&ThoughtEvent::text>("text")};
constexpr std::array<Member<ToolCallEvent>, 5> kToolCallMembers{
    kind_member<ToolCallEvent>(), run_id_member<ToolCallEvent>(), plain_member<&ToolCallEvent::id>("id"),
    plain_member<&ToolCallEvent::name>("name"), plain_member<&ToolCallEvent::input>("input")};
constexpr std::array<Member<ToolResultEvent>, 4> kToolResultMembers{
    kind_member<ToolResultEvent>(), run_id_member<ToolResultEvent>(), plain_member<&ToolResultEvent::id>("id"),
    plain_member<&ToolResultEvent::output>("output")};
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
constexpr std::array<Member<ErrorEvent>, 3> kErrorMembers{kind_member<ErrorEvent>(), run_id_member<ErrorEvent>(),
                                                          plain_member<&ErrorEvent::message>("message")};

static_assert(records::keys_need_no_escaping(kApprovalRequestMembers));
static_assert(records::keys_need_no_escaping(kUsageMembers));

template <typename Event, size_t N>
std::string write_event(const Event& event, const std::array<Member<Event>, N>& members) {
  std::string out;
  records::write_members<Event>(out, members, event);
  return out;
}

}  // namespace

std::string agent_event_json(const AgentEvent& event) {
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
  };
  return std::visit(Writer{}, event);
}

std::optional<AgentEvent> stream_item_event(std::string_view run_id, std::optional<std::string>& session_slot,
                                            const AcpUpdate& update, ErrorTextCleaner clean_error) {
  const std::string run(run_id);
  struct Mapper {
    const std::string& run;
    std::optional<std::string>& slot;
    ErrorTextCleaner clean;
    std::optional<AgentEvent> operator()(const TextChunk& u) const { return TextEvent{run, u.text}; }
    std::optional<AgentEvent> operator()(const ToolCallUpdate& u) const {
      return ToolCallEvent{run, u.id, u.name, u.input};
    }
    std::optional<AgentEvent> operator()(const ToolResultUpdate& u) const {
      return ToolResultEvent{run, u.id, u.output};
    }
    std::optional<AgentEvent> operator()(const SessionUpdate& u) const {
      if (slot == u.session_id) return std::nullopt;
      slot = u.session_id;
      return SessionEvent{run, u.session_id};
    }
    std::optional<AgentEvent> operator()(const RateLimitUpdate&) const { return std::nullopt; }
    std::optional<AgentEvent> operator()(const UsageUpdate& u) const {
      return UsageEvent{run, u.scope, u.used, u.size, u.input_tokens, u.output_tokens};
    }
    std::optional<AgentEvent> operator()(const TurnEnd&) const { return std::nullopt; }
    std::optional<AgentEvent> operator()(const StreamError& u) const {
      return ErrorEvent{run, clean ? clean(u.message) : u.message};
    }
  };
  return std::visit(Mapper{run, session_slot, clean_error}, update);
}

}  // namespace zarp::agent
