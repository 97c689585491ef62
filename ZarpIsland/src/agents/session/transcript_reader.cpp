#include "agents/session/transcript_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "agents/sessions/display_text.h"
#include "agents/sessions/hook_events.h"
#include "agents/sessions/session_json.h"
#include "agents/transcripts/transcript_tail.h"
#include "agents/transcripts/transcript_window.h"

namespace zarp::native_island {

namespace {

using Item = AgentTranscriptItem;
using Role = AgentTranscriptItem::Role;
using Status = AgentPlanStep::Status;

QString text(const Json& object, const char* key) {
  const Json* value = jsonMember(object, key);
  return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

bool flag(const Json& object, const char* key) {
  const Json* value = jsonMember(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

// A JSON array of objects given as an array or as a string holding one.
std::optional<Json> objectArray(const Json* value) {
  Json list;
  if (value && value->is_array()) list = *value;
  else if (value && value->is_string()) {
    auto parsed = parse_json(value->get<std::string>(), DuplicateKeys::keep_last);
    if (!parsed.ok() || !parsed->is_array()) return std::nullopt;
    list = std::move(*parsed);
  } else {
    return std::nullopt;
  }
  for (const Json& item : list)
    if (!item.is_object()) return std::nullopt;
  return list;
}

bool endsWith(const QString& name, const char* suffix) { return name.endsWith(QLatin1String(suffix)); }

// The items of one parse and the plan not yet placed among them.
struct Builder {
  QList<Item> items;
  QList<AgentPlanStep> plan;

  void flushPlan(bool final) {
    if (plan.isEmpty()) return;
    Item item;
    item.id = static_cast<int>(items.size());
    item.role = Role::plan;
    item.steps = plan;
    item.stale = final && std::any_of(plan.begin(), plan.end(),
                                      [](const AgentPlanStep& s) { return s.status != Status::completed; });
    items.append(item);
    plan.clear();
  }

  void append(Role role, const QString& given, const QString& tool = {}) {
    QString body = role == Role::user ? stripAgentMarkup(given) : trimBlanksAndBreaks(given);
    if (body.isEmpty()) return;
    if (role == Role::user) {
      flushPlan(true);
      for (Item& item : items)
        if (item.role == Role::nextStep) {
          item.ask.clear();
          item.actions.clear();
        }
    }
    Item item;
    item.id = static_cast<int>(items.size());
    item.role = role;
    item.text = role == Role::tool ? singleLine(body, 140) : body.left(4000);
    item.tool = tool;
    items.append(item);
  }

  void applyPlanUpdate(const Json* input) {
    if (!input) return;
    if (const std::optional<Json> list = objectArray(jsonMember(*input, "items"))) {
      QList<AgentPlanStep> next;
      for (const Json& entry : *list) {
        const QString content = singleLine(text(entry, "content"), 80);
        if (content.isEmpty()) continue;
        const QString status = text(entry, "status");
        next.append({content, status == "in_progress" ? Status::inProgress
                              : status == "completed" ? Status::completed
                                                      : Status::pending});
      }
      plan = next;
      return;
    }
    if (flag(*input, "advance")) {
      for (AgentPlanStep& step : plan)
        if (step.status == Status::inProgress) {
          step.status = Status::completed;
          break;
        }
      for (AgentPlanStep& step : plan)
        if (step.status == Status::pending) {
          step.status = Status::inProgress;
          break;
        }
    }
    if (const Json* done = jsonMember(*input, "done"); done && done->is_array())
      for (const Json& n : *done)
        if (n.is_number_integer() && n.get<int64_t>() >= 1 && n.get<int64_t>() <= plan.size())
          plan[static_cast<qsizetype>(n.get<int64_t>() - 1)].status = Status::completed;
    if (const Json* start = jsonMember(*input, "start"); start && start->is_number_integer())
      if (start->get<int64_t>() >= 1 && start->get<int64_t>() <= plan.size())
        plan[static_cast<qsizetype>(start->get<int64_t>() - 1)].status = Status::inProgress;
  }

  void toolUse(const Json& block) {
    const QString name = text(block, "name");
    const Json* input = jsonMember(block, "input");
    if (input && !input->is_object()) input = nullptr;
    if (endsWith(name, "ccd_turn__update_plan")) return applyPlanUpdate(input);
    if (isTurnWrapUpTool(name)) {
      if (!plan.isEmpty()) {
        for (AgentPlanStep& step : plan)
          if (step.status == Status::inProgress) step.status = Status::completed;
        Item item;
        item.id = static_cast<int>(items.size());
        item.role = Role::plan;
        item.steps = plan;
        items.append(item);
        plan.clear();
      }
      const TurnWrapUp wrap = turnWrapUpParts(input);
      if (wrap.recap.isEmpty() && wrap.ask.isEmpty()) return;
      Item item;
      item.id = static_cast<int>(items.size());
      item.role = Role::nextStep;
      item.text = wrap.recap.left(4000);
      item.ask = wrap.ask;
      item.actions = wrap.actions;
      items.append(item);
      return;
    }
    append(Role::tool, name + "  " + toolInputSummary(input), name);
  }

  void geminiMessage(const Json& message) {
    QString body;
    if (const Json* content = jsonMember(message, "content"); content && content->is_string()) {
      body = QString::fromStdString(content->get<std::string>());
    } else if (content && content->is_array()) {
      QStringList parts;
      for (const Json& part : *content)
        if (const Json* t = jsonMember(part, "text"); t && t->is_string())
          parts.append(QString::fromStdString(t->get<std::string>()));
      body = parts.join('\n');
    }
    const QString type = text(message, "type");
    if (type == "user") {
      append(Role::user, body);
    } else if (type == "gemini") {
      append(Role::assistant, body);
      if (const Json* calls = jsonMember(message, "toolCalls"); calls && calls->is_array())
        for (const Json& call : *calls) {
          if (!call.is_object()) continue;
          const QString name = text(call, "name");
          const Json* args = jsonMember(call, "args");
          append(Role::tool, name + "  " + toolInputSummary(args && args->is_object() ? args : nullptr), name);
        }
    }
  }

  void record(const Json& record, bool includeThinking, bool itemForm, bool eventsCarryPrompts) {
    const QString type = text(record, "type");
    if (type == "gemini" || (type == "user" && !jsonMember(record, "message") && jsonMember(record, "content")))
      return geminiMessage(record);
    if (type == "user" || type == "assistant") {
      const Json* message = jsonMember(record, "message");
      if (!message || !message->is_object() || flag(record, "isMeta") || flag(record, "isSidechain")) return;
      const Role role = type == "user" ? Role::user : Role::assistant;
      const Json* content = jsonMember(*message, "content");
      if (content && content->is_string()) return append(role, QString::fromStdString(content->get<std::string>()));
      if (!content || !content->is_array()) return;
      for (const Json& block : *content) {
        const QString kind = text(block, "type");
        if (kind == "text") append(role, text(block, "text"));
        else if (kind == "thinking" && includeThinking && role == Role::assistant)
          append(role, text(block, "thinking"));
        else if (kind == "tool_use") toolUse(block);
      }
      return;
    }
    const Json* payload = jsonMember(record, "payload");
    if (!payload || !payload->is_object()) return;
    if (type == "event_msg") {
      if (!eventsCarryPrompts) return;
      if (auto prompt = codexUserMessageText(
              *payload, itemForm ? CodexUserMessageKind::completedItem : CodexUserMessageKind::userMessage))
        append(Role::user, *prompt);
      return;
    }
    if (type != "response_item") return;
    const QString kind = text(*payload, "type");
    if (kind == "message") {
      const QString role = text(*payload, "role");
      if (role != "assistant" && (role != "user" || eventsCarryPrompts)) return;
      QStringList parts;
      if (const Json* content = jsonMember(*payload, "content"); content && content->is_array())
        for (const Json& block : *content)
          if (const Json* t = jsonMember(block, "text"); t && t->is_string())
            parts.append(QString::fromStdString(t->get<std::string>()));
      append(role == "assistant" ? Role::assistant : Role::user, parts.join('\n'));
    } else if (kind == "function_call" || kind == "custom_tool_call") {
      if (kind == "function_call")
        if (const std::optional<AgentCodexQuestion> question = codexQuestionFromCall(*payload))
          return append(Role::assistant, question->text);
      const QString name = text(*payload, "name");
      QString summary;
      const Json* arguments = jsonMember(*payload, "arguments");
      std::optional<Json> parsed;
      if (arguments && arguments->is_string())
        if (auto object = parse_json(arguments->get<std::string>(), DuplicateKeys::keep_last);
            object.ok() && object->is_object())
          parsed = std::move(*object);
      if (parsed) summary = toolInputSummary(&*parsed);
      else if (const Json* input = jsonMember(*payload, "input"); input && input->is_string())
        summary = singleLine(QString::fromStdString(input->get<std::string>()), 100);
      append(Role::tool, name + "  " + summary, name);
    }
  }
};

QByteArray readRange(QFile& file, qint64 from, qint64 to) {
  if (to <= from) return {};
  return readFileRange(file, from, to - from);
}

QByteArray marker(const char* value) { return QByteArray("\"type\":\"") + value + "\""; }

std::optional<Item> lastUserItem(const QList<Item>& items) {
  for (auto it = items.crbegin(); it != items.crend(); ++it)
    if (it->role == Role::user) return *it;
  return std::nullopt;
}

// Where the prompt markers ("type" with "user", "UserMessage" or
// "user_message") lie in a window, as (start, end) in file order: one
// forward pass for their common beginning, each hit checked for the three
// endings. The markers cannot overlap, so the list is in order of their
// ends too.
std::vector<std::pair<qsizetype, qsizetype>> promptMarkers(const QByteArray& window) {
  static constexpr std::string_view head = "\"type\":\"";
  static constexpr std::string_view endings[] = {"user\"", "UserMessage\"", "user_message\""};
  std::vector<std::pair<qsizetype, qsizetype>> out;
  const std::string_view data(window.constData(), static_cast<size_t>(window.size()));
  for (size_t at = data.find(head); at != std::string_view::npos; at = data.find(head, at + head.size())) {
    const std::string_view rest = data.substr(at + head.size());
    for (const std::string_view ending : endings)
      if (rest.starts_with(ending)) {
        out.emplace_back(static_cast<qsizetype>(at), static_cast<qsizetype>(at + head.size() + ending.size()));
        break;
      }
  }
  return out;
}

// The last user prompt in [from, to), scanned backwards in 4 MiB windows:
// one linear pass over each window (the markers found going forwards, the
// candidate lines taken from the last), at most 64 MiB in all (the
// caller's range), plus the line that crosses `to`, itself bounded.
std::optional<Item> findLastUserPrompt(QFile& file, qint64 from, qint64 to) {
  while (to > from) {
    const qint64 start = std::max(from, to - kTranscriptTail);
    QByteArray window = readRange(file, start, to);
    // Complete the line that crosses `to`, no further than the longest line
    // that is parsed at all.
    for (qint64 at = to; at - to <= kLongestParsedLine;) {
      const QByteArray chunk = readRange(file, at, at + 262144);
      if (chunk.isEmpty()) break;
      const qsizetype feed = chunk.indexOf('\n');
      window += feed < 0 ? chunk : chunk.left(feed);
      if (feed >= 0) break;
      at += chunk.size();
    }
    const char* const data = window.constData();
    const std::string_view bytes(data, static_cast<size_t>(window.size()));
    std::vector<std::pair<qsizetype, qsizetype>> markers = promptMarkers(window);
    qsizetype upper = window.size();
    while (upper > 0) {
      // The marker that starts last among those that end by the bound.
      while (!markers.empty() && markers.back().second > upper) markers.pop_back();
      if (markers.empty()) break;
      const qsizetype best = markers.back().first;
      const void* feedBefore = best > 0 ? ::memrchr(data, '\n', static_cast<size_t>(best)) : nullptr;
      const qsizetype lineStart = feedBefore ? static_cast<const char*>(feedBefore) - data + 1 : 0;
      if (lineStart == 0 && start > from) break;  // the line may begin before the window
      const size_t feedAfter = bytes.find('\n', static_cast<size_t>(best));
      const qsizetype lineEnd = feedAfter == std::string_view::npos ? window.size() : static_cast<qsizetype>(feedAfter);
      const std::string_view line =
          bytes.substr(static_cast<size_t>(lineStart), static_cast<size_t>(lineEnd - lineStart));
      if (line.find("\"tool_result\"") == std::string_view::npos)
        if (auto item = lastUserItem(parseTranscriptLines(window.mid(lineStart, lineEnd - lineStart), false)))
          return item;
      upper = lineStart;
    }
    if (start == from) return std::nullopt;
    const qsizetype firstFeed = window.indexOf('\n');
    const qint64 next = firstFeed < 0 ? start : start + firstFeed;
    if (next <= from || next >= to) return std::nullopt;
    to = next;
  }
  return std::nullopt;
}

struct PromptCacheEntry {
  qint64 searched = 0;
  std::optional<Item> prompt;
};

std::mutex& promptCacheLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_map<std::string, PromptCacheEntry>& promptCache() {
  static std::unordered_map<std::string, PromptCacheEntry> cache;
  return cache;
}

std::optional<Item> lastUserPrompt(QFile& file, const QString& path, qint64 tailStart) {
  std::optional<PromptCacheEntry> cached;
  {
    std::lock_guard lock(promptCacheLock());
    if (auto found = promptCache().find(path.toStdString()); found != promptCache().end()) cached = found->second;
  }
  std::optional<Item> result;
  if (cached && cached->prompt && cached->searched <= tailStart) {
    result = findLastUserPrompt(file, cached->searched, tailStart);
    if (!result) result = cached->prompt;
  } else {
    result = findLastUserPrompt(file, std::max<qint64>(0, tailStart - kPromptSearchLimit), tailStart);
  }
  std::lock_guard lock(promptCacheLock());
  if (promptCache().size() > 40) promptCache().clear();
  promptCache()[path.toStdString()] = {tailStart, result};
  return result;
}

}  // namespace

const char* transcriptRoleName(Role role) {
  switch (role) {
    case Role::user: return "user";
    case Role::assistant: return "assistant";
    case Role::tool: return "tool";
    case Role::nextStep: return "nextStep";
    case Role::plan: return "plan";
  }
  return "assistant";
}

const char* planStatusName(Status status) {
  switch (status) {
    case Status::inProgress: return "in_progress";
    case Status::completed: return "completed";
    default: return "pending";
  }
}

QList<Item> parseGeminiMessages(const Json& messages) {
  Builder builder;
  if (messages.is_array())
    for (const Json& message : messages)
      if (message.is_object()) builder.geminiMessage(message);
  builder.flushPlan(false);
  return builder.items;
}

QList<Item> parseTranscriptLines(const QByteArray& data, bool includeThinking) {
  const bool itemForm = data.contains(marker("UserMessage"));
  const bool eventsCarryPrompts = itemForm || data.contains(marker("user_message"));
  Builder builder;
  for (const QByteArray& line : data.split('\n')) {
    if (line.isEmpty() || line.size() > kLongestParsedLine) continue;
    if (const std::optional<Json> record = parseTranscriptLine(line))
      builder.record(*record, includeThinking, itemForm, eventsCarryPrompts);
  }
  builder.flushPlan(false);
  return builder.items;
}

QList<Item> readTranscript(const QString& path, int limit, bool includeThinking) {
  QFile file;
  if (!openForeignFile(file, path)) return {};
  const qint64 size = qMax<qint64>(0, file.size());
  if (path.endsWith(".json") && size <= kGeminiDocumentLimit) {
    auto document = parse_json(readRange(file, 0, size).toStdString(), DuplicateKeys::keep_last);
    if (document.ok() && document->is_object()) {
      const Json* messages = jsonMember(*document, "messages");
      QList<Item> items = parseGeminiMessages(messages ? *messages : Json::array());
      if (items.size() > limit) items = items.mid(items.size() - limit);
      return items;
    }
  }
  const qint64 tailStart = std::max<qint64>(0, size - kTranscriptTail);
  QList<Item> items = parseTranscriptLines(readRange(file, tailStart, size), includeThinking);
  if (items.size() > limit) items = items.mid(items.size() - limit);
  if (size > kTranscriptTail && !lastUserItem(items))
    if (std::optional<Item> prompt = lastUserPrompt(file, path, tailStart)) items.prepend(*prompt);
  for (qsizetype i = 0; i < items.size(); ++i) items[i].id = static_cast<int>(i);
  return items;
}

QString transcriptStamp(const std::optional<QString>& path) {
  if (!path) return {};
  const QFileInfo info(*path);
  if (!info.exists()) return {};
  const QDateTime modified = info.lastModified();
  const double seconds = modified.isValid() ? secondsSinceReferenceDate(modified.toUTC()) : 0;
  return QString::number(seconds, 'g', QLocale::FloatingPointShortest) + "|" + QString::number(info.size());
}

}  // namespace zarp::native_island
