/*
 * Brings hook events of different agents to one set of event names and payload keys, and derives
 * short display values from them. agentSourceKey picks the source from the envelope, and
 * normalizeHookEvent uses such a key to choose the renaming rules, with mapCursor holding the
 * longest set. The remaining functions read single values: model name, prompt, tool input and the
 * status a tool call asks for. No state is kept between calls apart from constant tables, and
 * absent or wrongly typed values give an empty result instead of an error.
 */
#include "agents/sessions/hook_events.h"

#include <QHash>

#include <algorithm>

#include "agents/sessions/display_text.h"
#include "shared/graphemes.h"

namespace zarp::native_island {

// A missing key and a value that is not a string both give nothing, so callers need no type check
// of their own. An empty string counts as present.
std::optional<QString> jsonText(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get<std::string>());
}

namespace {

// Overwrites the target when the source key exists; callers that want to keep an existing value
// test for it first.
void copyWhenPresent(Json& payload, const char* to, const char* from) {
  if (auto found = payload.find(from); found != payload.end()) payload[to] = *found;
}

// Changes payload and name in place. An empty name on return tells normalizeHookEvent to drop the
// event.
void mapCursor(Json& payload, QString& name) {
  if (!payload.contains("session_id")) copyWhenPresent(payload, "session_id", "conversation_id");
  if (!payload.contains("cwd")) {
    auto roots = payload.find("workspace_roots");
    // The first root becomes the working directory, but only if all entries are strings: ["/a",
    // "/b"] gives "/a", while a list with a number in it sets nothing.
    if (roots != payload.end() && roots->is_array() && !roots->empty() &&
        std::all_of(roots->begin(), roots->end(), [](const Json& r) { return r.is_string(); }))
      payload["cwd"] = (*roots)[0];
  }
  // Replaces the whole tool_input with an object of this one key, the shape toolInputSummary
  // reads.
  auto input = [&](const char* key, const Json& value) { payload["tool_input"] = Json::object({{key, value}}); };
  // Falls back to an empty string, so the key in tool_input exists even when the event lacks the
  // value; toolInputSummary skips empty strings.
  auto member = [&](const char* key) {
    auto found = payload.find(key);
    return found != payload.end() ? *found : Json("");
  };
  static const QHash<QString, QString> plain{
      {"sessionStart", "SessionStart"}, {"sessionEnd", "SessionEnd"},    {"beforeSubmitPrompt", "UserPromptSubmit"},
      {"preCompact", "PreCompact"},     {"postToolUse", "ToolActivity"}, {"afterMCPExecution", "ToolActivity"}};
  if (plain.contains(name)) {
    name = plain.value(name);
  } else if (name == "stop") {
    // A missing status compares unequal to "error" and so counts as a normal stop.
    name = jsonText(payload, "status") == QString("error") ? "StopFailure" : "Stop";
  } else if (name == "afterAgentResponse") {
    name = "AgentMessage";
    // Without a text the key is erased, or a message already in the payload would pass for this
    // reply. The error of a failed tool is handled the same way below.
    if (payload.contains("text")) payload["last_assistant_message"] = payload["text"];
    else payload.erase("last_assistant_message");
  } else if (name == "postToolUseFailure") {
    name = "ToolActivity";
    if (payload.contains("error_message")) payload["error"] = payload["error_message"];
    else payload.erase("error");
  } else if (name == "afterShellExecution") {
    name = "ToolActivity";
    payload["tool_name"] = "Shell";
    input("command", member("command"));
  } else if (name == "afterFileEdit") {
    name = "ToolActivity";
    payload["tool_name"] = "Edit";
    input("file_path", member("file_path"));
  } else if (name == "subagentStop") {
    name = "ToolActivity";
    payload["tool_name"] = "Task";
    input("description", payload.contains("description") ? payload["description"] : member("task"));
  } else if (name.isEmpty() || !name[0].isUpper()) {
    // Names that begin with a capital are taken as already normalized and pass unchanged; other
    // names not handled above are cleared.
    name.clear();
  }
}

}  // namespace

// The pointer leads into the given object, so it is valid only while that object lives and the
// member is not removed.
const Json* jsonMember(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

QString agentSourceKey(const Json& envelope) {
  auto payload = envelope.find("payload");
  // A cursor_version in the payload outranks the source named in the envelope.
  if (payload != envelope.end() && payload->is_object() && payload->contains("cursor_version")) return "cursor";
  const std::optional<QString> source = jsonText(envelope, "source");
  // Two agents share this source name; the bundle tells them apart, with capitals ignored.
  if (source == QString("codebuddy") && jsonText(envelope, "bundle").value_or("").toLower().contains("workbuddy"))
    return "workbuddy";
  return source ? *source : QStringLiteral("claude");
}

// The payload is taken by value, so the changes below stay in this copy until it is moved into the
// result. Sources without rules here keep their event name and other keys.
std::optional<NormalizedHookEvent> normalizeHookEvent(const QString& source, Json payload) {
  std::optional<QString> given = jsonText(payload, "hook_event_name");
  if (!given) return std::nullopt;
  QString name = *given;
  if (source == "gemini") {
    static const QHash<QString, QString> names{{"BeforeAgent", "UserPromptSubmit"},
                                               {"AfterAgent", "Stop"},
                                               {"BeforeTool", "PreToolUse"},
                                               {"AfterTool", "PostToolUse"},
                                               {"PreCompress", "PreCompact"}};
    name = names.value(name, name);
    // Tests the name after renaming, so this covers "AfterAgent" too.
    if (name == "Stop" && jsonText(payload, "prompt_response"))
      payload["last_assistant_message"] = payload["prompt_response"];
    if (name == "Notification" && jsonText(payload, "notification_type") == QString("ToolPermission"))
      payload["notification_type"] = "permission_prompt";
  } else if (source == "cursor") {
    mapCursor(payload, name);
    if (name.isEmpty()) return std::nullopt;
  } else if (source == "kimi") {
    if (name == "TurnStarted") name = "UserPromptSubmit";
    else if (name == "PermissionResult") name = "PostToolUse";
    else if (name == "Interrupt") name = "Stop";
    // An existing message is kept; otherwise body is preferred to title.
    if (!payload.contains("message")) {
      if (payload.contains("body")) payload["message"] = payload["body"];
      else if (payload.contains("title")) payload["message"] = payload["title"];
    }
    if (!payload.contains("error")) copyWhenPresent(payload, "error", "error_message");
  }
  // Written back so that the payload and the name beside it in the result agree after a renaming.
  payload["hook_event_name"] = name.toStdString();
  return NormalizedHookEvent{name, std::move(payload)};
}

std::optional<QString> modelName(const Json* value) {
  if (value == nullptr) return std::nullopt;
  std::optional<QString> name;
  if (value->is_string()) name = QString::fromStdString(value->get<std::string>());
  else if (value->is_object())
    name = jsonText(*value, "id") ? jsonText(*value, "id") : jsonText(*value, "display_name");
  if (!name) return std::nullopt;
  const QString trimmed = trimBlanksAndBreaks(*name);
  if (trimmed.isEmpty()) return std::nullopt;
  // Cut to 80 characters as the user sees them, without an ellipsis.
  return graphemeLeft(trimmed, 80);
}

QString promptForDisplay(const QString& prompt, bool ownAssistant) {
  QString text = prompt;
  if (ownAssistant) {
    const QString opening = QStringLiteral("当前用户说：\n");
    // The last opening counts, so earlier turns quoted in the same prompt are cut off with the
    // text before it. The policy section is searched only after that point, and without an opening
    // the prompt stays whole.
    const qsizetype at = text.lastIndexOf(opening);
    if (at >= 0) {
      text = text.mid(at + opening.size());
      const qsizetype policy = text.indexOf(QStringLiteral("\n本轮权限策略"));
      if (policy >= 0) text = text.left(policy);
      text = trimBlanksAndBreaks(text);
    }
  }
  return singleLine(stripAgentMarkup(text), 160);
}

QString toolInputSummary(const Json* input) {
  if (input == nullptr || !input->is_object()) return QString();
  // The order is the priority: the first key with a string that is not empty wins, so a command is
  // shown rather than its description.
  for (const char* key : {"command", "file_path", "path", "pattern", "url", "query", "description", "prompt"}) {
    const std::optional<QString> value = jsonText(*input, key);
    if (!value || value->isEmpty()) continue;
    const bool path = std::string_view(key) == "file_path" || std::string_view(key) == "path";
    // Paths are reduced to the part after the last slash: "/a/b/main.cpp" shows as "main.cpp".
    return singleLine(path ? value->section('/', -1) : *value, 120);
  }
  return QString();
}

std::optional<AgentStatus> toolAttentionStatus(const QString& tool, const Json* input) {
  if (tool == "AskUserQuestion") return AgentStatus::question;
  if (tool == "ExitPlanMode") return AgentStatus::waiting;
  if (!tool.startsWith("mcp__")) return std::nullopt;
  // Only the part after the last "__" is compared, so the server's name does not matter:
  // "mcp__x__request_access" gives "request_access" and so waiting.
  const QString last = tool.split("__").last();
  static const QStringList computerUse{"request_access", "request_full_control", "request_teach_access",
                                       "request_credentials"};
  if (computerUse.contains(last)) return AgentStatus::waiting;
  // Starting a session asks something of the user only when it is an offer; without input, or with
  // another initiation, the call needs no attention.
  if (last == "start_session" && input != nullptr && jsonText(*input, "initiation") == QString("offer"))
    return AgentStatus::question;
  return std::nullopt;
}

}  // namespace zarp::native_island
