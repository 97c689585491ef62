/*
 * Turns a "PermissionRequest" envelope into a pending request, builds the JSON text that answers
 * it, and works out which pending requests a later hook event shows to be over.
 * pendingRequestFromEnvelope fills the record except for its channel and tool use id, which are
 * left to the caller; matchToolUse can find such an id among transcript calls. An answer passes
 * through permissionReply, fed by allowDecision or a deny text, and ends in hookReplyText. The
 * list of requests is always an argument; nothing here keeps it.
 */
#include "agents/requests/agent_requests.h"

#include <algorithm>

#include "agents/sessions/hook_events.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

QString textOf(const Json* value) {
  // A missing member and one that is not text both become an empty string, so callers cannot tell
  // them apart.
  return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

// nlohmann's plain json keeps objects in a sorted map: the copy sorts every
// level.
nlohmann::json sortedCopy(const Json& value) {
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = sortedCopy(it.value());
    return out;
  }
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const Json& item : value) out.push_back(sortedCopy(item));
    return out;
  }
  // Signed and unsigned integers are copied by their own type, so an unsigned value above the
  // signed 64-bit range does not wrap to a negative one. What is left, null included, becomes
  // null.
  switch (value.type()) {
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<int64_t>();
    case Json::value_t::number_unsigned: return value.get<uint64_t>();
    case Json::value_t::number_float: return value.get<double>();
    default: return nullptr;
  }
}

}  // namespace

AgentRequestKind requestKind(const QString& tool) {
  if (tool == "AskUserQuestion") return AgentRequestKind::question;
  if (tool == "ExitPlanMode") return AgentRequestKind::plan;
  return AgentRequestKind::permission;
}

QList<AgentQuestion> requestQuestions(const Json& input) {
  const Json* list = jsonMember(input, "questions");
  if (!list || !list->is_array()) return {};
  // The whole list is checked before anything is converted: one item that is not an object gives
  // no questions at all rather than some of them.
  for (const Json& item : *list)
    if (!item.is_object()) return {};
  QList<AgentQuestion> questions;
  for (const Json& item : *list) {
    AgentQuestion question;
    question.question = textOf(jsonMember(item, "question"));
    question.header = textOf(jsonMember(item, "header"));
    const Json* options = jsonMember(item, "options");
    // Options are judged less strictly than questions: a bad one empties the option list, but the
    // question itself stays.
    bool allObjects = options && options->is_array();
    if (allObjects)
      for (const Json& option : *options) allObjects = allObjects && option.is_object();
    if (allObjects)
      for (const Json& option : *options)
        question.options.append({textOf(jsonMember(option, "label")), textOf(jsonMember(option, "description"))});
    const Json* multi = jsonMember(item, "multiSelect");
    question.multi = multi && multi->is_boolean() && multi->get<bool>();
    questions.append(question);
  }
  return questions;
}

QString requestPlan(const Json& input) { return textOf(jsonMember(input, "plan")); }

std::optional<AgentPendingRequest> pendingRequestFromEnvelope(const Json& envelope, const QString& id,
                                                              const QDateTime& created) {
  const Json* payload = jsonMember(envelope, "payload");
  if (!payload || !payload->is_object()) return std::nullopt;
  // A missing event name is an empty optional, which compares unequal to the text, so it is turned
  // away here too.
  if (jsonText(*payload, "hook_event_name") != QString("PermissionRequest")) return std::nullopt;
  const std::optional<QString> session = jsonText(*payload, "session_id");
  const std::optional<QString> tool = jsonText(*payload, "tool_name");
  if (!session || !tool) return std::nullopt;
  AgentPendingRequest request;
  request.id = id;
  request.sessionId = *session;
  // An envelope without a source counts as Claude Code's, which decides in permissionReply whether
  // updated input and permissions are sent.
  request.source = jsonText(envelope, "source").value_or("claude");
  request.tool = *tool;
  if (const Json* input = jsonMember(*payload, "tool_input"); input && input->is_object()) request.input = *input;
  if (const Json* list = jsonMember(*payload, "permission_suggestions"); list && list->is_array()) {
    // All or nothing: allowDecision takes the first suggestion, so dropping only the bad ones
    // could move another suggestion into that place.
    const bool allObjects = std::all_of(list->begin(), list->end(), [](const Json& item) { return item.is_object(); });
    if (allObjects) request.suggestions.assign(list->begin(), list->end());
  }
  request.created = created;
  return request;
}

std::optional<QString> matchToolUse(const QList<AgentTranscriptToolCall>& recent, const QString& tool,
                                    const Json& input) {
  // Walks from the end of the list: of two calls with the same name and input, the later entry
  // gives the id.
  for (auto it = recent.crbegin(); it != recent.crend(); ++it)
    if (it->name == tool && json_equal(it->input, input)) return it->id;
  return std::nullopt;
}

std::optional<std::string> hookReplyText(const Json& reply) {
  try {
    const std::string text = sortedCopy(reply).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    // Outside strings the text has no "/": every one belongs to a string.
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
      // "/tmp/a" is written "\/tmp\/a", which JSON reads back as the same text. The 8 spare bytes
      // reserved above cover eight slashes; with more, the string simply grows.
      if (c == '/') out += '\\';
      out += c;
    }
    return out;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> permissionReply(bool allow, const QString& source, const std::optional<Json>& updatedInput,
                                           const std::optional<std::vector<Json>>& updatedPermissions,
                                           const std::optional<QString>& message) {
  Json decision{{"behavior", allow ? "allow" : "deny"}};
  const bool claude = source == "claude";
  if (allow && claude && updatedInput) decision["updatedInput"] = *updatedInput;
  // An empty list is left out, so "remember" on a request without suggestions is sent as a plain
  // allow.
  if (allow && claude && updatedPermissions && !updatedPermissions->empty())
    decision["updatedPermissions"] = Json(*updatedPermissions);
  if (!allow && message && !message->isEmpty()) decision["message"] = message->toStdString();
  return hookReplyText(
      Json{{"hookSpecificOutput", Json{{"hookEventName", "PermissionRequest"}, {"decision", std::move(decision)}}}});
}

Json acceptEditsPermissionUpdate() {
  return Json{{"type", "setMode"}, {"mode", "acceptEdits"}, {"destination", "session"}};
}

Json answersInput(const Json& input, const QMap<QString, QString>& answers) {
  // The other fields of the input are kept and earlier "answers" are replaced. An input that is
  // not an object gives a new one holding the answers alone.
  Json out = input.is_object() ? input : Json::object();
  Json map = Json::object();
  for (auto it = answers.cbegin(); it != answers.cend(); ++it) map[it.key().toStdString()] = it.value().toStdString();
  out["answers"] = std::move(map);
  return out;
}

AllowDecision allowDecision(const AgentPendingRequest& request, bool remember,
                            const std::optional<Json>& updatedInput) {
  AllowDecision decision;
  decision.updatedInput = updatedInput;
  // For a question or a plan the request's own input is sent back when the caller has none to
  // give; an ordinary permission then goes without.
  if (!decision.updatedInput && requestKind(request.tool) != AgentRequestKind::permission)
    decision.updatedInput = request.input;
  if (remember) {
    // The list is set even when there is nothing to put in it, so a caller can tell "remember"
    // from a plain allow. Only the first suggestion is accepted.
    decision.updatedPermissions = std::vector<Json>{};
    if (!request.suggestions.empty()) decision.updatedPermissions->push_back(request.suggestions.front());
  }
  return decision;
}

QString denyMessage(const QString& reason) {
  const QString trimmed = reason.trimmed();
  if (!trimmed.isEmpty()) return trimmed;
  return QString::fromStdString(
      localized({"The user declined this in Zarp Island.", "用户在 Zarp Island 上拒绝了这次操作。"}));
}

QString skippedQuestionMessage() {
  return QString::fromStdString(localized({"The user skipped this question.", "用户没有回答这个问题。"}));
}

QStringList requestsSettledByEvent(const std::vector<AgentPendingRequest>& requests, const Json& payload) {
  if (requests.empty()) return {};
  const std::optional<QString> sessionId = jsonText(payload, "session_id");
  if (!sessionId) return {};
  const QString event = jsonText(payload, "hook_event_name").value_or(QString());
  // Only what shows the agent past its question settles it. A prompt is
  // not such a sign: an interactive agent reports a follow-up typed while
  // its own permission dialog is up, and merely queues it.
  static const QStringList finishing{"Stop", "StopFailure", "SessionEnd"};
  static const QStringList toolDone{"PostToolUse", "PostToolUseFailure", "PermissionDenied"};
  QStringList settled;
  if (finishing.contains(event)) {
    for (const AgentPendingRequest& request : requests)
      if (request.sessionId == *sessionId) settled.append(request.id);
    return settled;
  }
  if (event == "PermissionRequest") {
    // The agent asks about another tool: it got past the earlier ones
    // (parallel calls of one tool ask side by side).
    const QString tool = jsonText(payload, "tool_name").value_or(QString());
    // With "Bash" and "Edit" pending, a new request for "Edit" settles the "Bash" one and leaves
    // the other open.
    for (const AgentPendingRequest& request : requests)
      if (request.sessionId == *sessionId && request.tool != tool) settled.append(request.id);
    return settled;
  }
  if (!toolDone.contains(event)) return {};
  const std::optional<QString> tool = jsonText(payload, "tool_name");
  if (!tool) return {};
  const Json* given = jsonMember(payload, "tool_input");
  const Json input = given && given->is_object() ? *given : Json::object();
  const std::optional<QString> toolUseId = jsonText(payload, "tool_use_id");
  std::vector<AgentPendingRequest> candidates;
  for (const AgentPendingRequest& request : requests) {
    if (request.sessionId != *sessionId || request.tool != *tool) continue;
    // Ids exclude a request only when both sides have one; a request whose id is unknown stays a
    // candidate and is judged by its input below.
    if (toolUseId && request.toolUseId && *request.toolUseId != *toolUseId) continue;
    candidates.push_back(request);
  }
  if (candidates.empty()) return {};
  // Sorted so that the input comparison and the last fallback both choose the oldest request.
  candidates = sortedAgentRequests(std::move(candidates));
  // At most one request is settled per finished tool, by the strongest evidence: the same id, then
  // an equal input, then age. With "ls" pending before "pwd" and no ids, an event for "pwd"
  // settles the second, and one for "date" settles the first.
  if (toolUseId)
    for (const AgentPendingRequest& request : candidates)
      if (request.toolUseId == *toolUseId) return {request.id};
  for (const AgentPendingRequest& request : candidates)
    if (json_equal(request.input, input)) return {request.id};
  return {candidates.front().id};
}

std::vector<AgentPendingRequest> sortedAgentRequests(std::vector<AgentPendingRequest> requests) {
  // A stable sort is what keeps requests with equal times in their given order.
  std::stable_sort(requests.begin(), requests.end(),
                   [](const AgentPendingRequest& a, const AgentPendingRequest& b) { return a.created < b.created; });
  return requests;
}

}  // namespace zarp::native_island
