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
#include "agents/transcripts/tool_result_line.h"
#include "agents/transcripts/transcript_tail.h"
#include "agents/transcripts/transcript_window.h"
#include "shared/foreign_file.h"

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

// [from, to) into `into`, in the memory it already has: one read's windows
// share one buffer, as each fresh 4 MiB array costs a page fault per page.
void readRangeInto(QFile& file, qint64 from, qint64 to, QByteArray& into) {
  into.resize(0);
  if (to <= from || !file.isOpen() || file.handle() < 0) return;
  into.resize(static_cast<qsizetype>(readableLength(file.handle(), from, to - from)));
  into.resize(static_cast<qsizetype>(readBoundedInto(file.handle(), from, into.data(), into.size())));
}

// Where `needle` first starts at or after `from`, found by stepping with
// memchr from one `needle[pivot]` to the next. With a byte that is rare in
// transcripts as the pivot, this is several times faster than a search that
// stops at every quote (std::find, QByteArray's, glibc's memmem).
size_t findByPivot(std::string_view bytes, std::string_view needle, size_t pivot, size_t from = 0) {
  for (size_t at = from + pivot; at < bytes.size();) {
    const void* hit = ::memchr(bytes.data() + at, needle[pivot], bytes.size() - at);
    if (!hit) break;
    const size_t found = static_cast<size_t>(static_cast<const char*>(hit) - bytes.data()), start = found - pivot;
    if (start + needle.size() <= bytes.size() && bytes.compare(start, needle.size(), needle) == 0) return start;
    at = found + 1;
  }
  return std::string_view::npos;
}

// Whether the first `length` bytes of `data` hold `needle`, without a copy.
bool holds(const QByteArray& data, qsizetype length, std::string_view needle, size_t pivot) {
  const std::string_view bytes(data.constData(), static_cast<size_t>(std::min(length, data.size())));
  return findByPivot(bytes, needle, pivot) != std::string_view::npos;
}

// How a Codex rollout carries its prompts, which only its records read.
struct PromptForms {
  bool itemForm = false, eventsCarryPrompts = false;
};
PromptForms promptForms(const QByteArray& data) {
  PromptForms forms;
  forms.itemForm = holds(data, data.size(), "\"type\":\"UserMessage\"", 8);
  forms.eventsCarryPrompts = forms.itemForm || holds(data, data.size(), "\"type\":\"user_message\"", 12);
  return forms;
}
bool isCodexRecord(const Json& record) {
  const QString type = text(record, "type");
  return type == "event_msg" || type == "response_item";
}

std::optional<Item> lastUserItem(const QList<Item>& items) {
  for (auto it = items.crbegin(); it != items.crend(); ++it)
    if (it->role == Role::user) return *it;
  return std::nullopt;
}

// Whether a line holds a prompt marker: "type" with "user",
// "UserMessage" or "user_message".
bool holdsPromptMarker(std::string_view line) {
  static constexpr std::string_view head = "\"type\":\"";
  static constexpr std::string_view endings[] = {"user\"", "UserMessage\"", "user_message\""};
  for (size_t at = findByPivot(line, head, 2); at != std::string_view::npos;
       at = findByPivot(line, head, 2, at + head.size())) {
    const std::string_view rest = line.substr(at + head.size());
    for (const std::string_view ending : endings)
      if (rest.starts_with(ending)) return true;
  }
  return false;
}

// The last user prompt among the lines of `window`, walked once from its
// end: a line is searched for a marker (and parsed when it has one and is no
// tool result) while it is still in the cache from finding its start, so the
// bytes come from memory about once. The first line is left out unless
// `firstLineWhole`, as it may begin before the window.
std::optional<Item> lastPromptIn(const QByteArray& window, bool firstLineWhole) {
  const char* const data = window.constData();
  const std::string_view bytes(data, static_cast<size_t>(window.size()));
  for (size_t end = bytes.size();;) {
    const void* feedBefore = end > 0 ? ::memrchr(data, '\n', end) : nullptr;
    const size_t lineStart = feedBefore ? static_cast<size_t>(static_cast<const char*>(feedBefore) - data) + 1 : 0;
    if (lineStart == 0 && !firstLineWhole) return std::nullopt;
    const std::string_view line = bytes.substr(lineStart, end - lineStart);
    if (holdsPromptMarker(line) && findByPivot(line, "\"tool_result\"", 5) == std::string_view::npos)
      if (auto item = lastUserItem(parseTranscriptLines(
              window.mid(static_cast<qsizetype>(lineStart), static_cast<qsizetype>(line.size())), false)))
        return item;
    if (lineStart == 0) return std::nullopt;
    end = lineStart - 1;
  }
}

// The last user prompt in [from, to), scanned backwards in 4 MiB windows,
// at most 64 MiB in all (the caller's range), plus the line that crosses
// `to`, itself bounded; each window walked once (lastPromptIn).
std::optional<Item> findLastUserPrompt(QFile& file, qint64 from, qint64 to, QByteArray& window) {
  while (to > from) {
    const qint64 start = std::max(from, to - kTranscriptTail);
    // The window and the rest of the line that crosses `to` (no further
    // than the longest line that is parsed at all) in one read, as growing
    // the window afterwards would copy all of it: first with room for most
    // lines, again with room for the longest when that was too little.
    constexpr qint64 usualCrossing = 65536;
    readRangeInto(file, start, to + usualCrossing, window);
    qsizetype feed = window.indexOf('\n', to - start);
    if (feed < 0 && window.size() == to + usualCrossing - start) {
      readRangeInto(file, start, to + kLongestParsedLine + 1, window);
      feed = window.indexOf('\n', to - start);
    }
    if (feed >= 0) window.truncate(feed);
    if (auto item = lastPromptIn(window, start == from)) return item;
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

std::optional<Item> lastUserPrompt(QFile& file, const QString& path, qint64 tailStart, QByteArray& buffer) {
  std::optional<PromptCacheEntry> cached;
  {
    std::lock_guard lock(promptCacheLock());
    if (auto found = promptCache().find(path.toStdString()); found != promptCache().end()) cached = found->second;
  }
  std::optional<Item> result;
  if (cached && cached->prompt && cached->searched <= tailStart) {
    result = findLastUserPrompt(file, cached->searched, tailStart, buffer);
    if (!result) result = cached->prompt;
  } else {
    result = findLastUserPrompt(file, std::max<qint64>(0, tailStart - kPromptSearchLimit), tailStart, buffer);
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
  const auto [itemForm, eventsCarryPrompts] = promptForms(data);
  Builder builder;
  for (const QByteArray& line : data.split('\n')) {
    if (line.isEmpty() || line.size() > kLongestParsedLine) continue;
    if (const std::optional<Json> record = parseTranscriptLine(line))
      builder.record(*record, includeThinking, itemForm, eventsCarryPrompts);
  }
  builder.flushPlan(false);
  return builder.items;
}

// The items of `data`'s last lines, enough of them for the last `limit`
// items that parsing all of `data` would give, and in the same form: the
// lines are parsed from the end until they alone make `limit` items. The
// parse is the cost of a read (a long turn's 4 MiB tail is mostly tool
// results that make no item), so the lines before are never parsed, unless
// a plan was written before them: a plan's state carries from line to line,
// so then every line is.
QList<Item> parseLastTranscriptItems(const QByteArray& data, int limit, bool includeThinking) {
  // Read from the whole of `data` only when a Codex record needs it.
  std::optional<PromptForms> forms;
  const auto formsOf = [&](const Json& record) {
    if (!isCodexRecord(record)) return PromptForms{};
    if (!forms) forms = promptForms(data);
    return *forms;
  };
  std::vector<Json> records;  // last line first
  qsizetype end = data.size(), counted = 0, start = 0;
  while (end > 0 && counted < limit) {
    const void* feed = ::memrchr(data.constData(), '\n', static_cast<size_t>(end));
    start = feed ? static_cast<const char*>(feed) - data.constData() + 1 : 0;
    const qsizetype length = end - start;
    const std::string_view line(data.constData() + start, static_cast<size_t>(length));
    if (length > 0 && length <= kLongestParsedLine && !isOnlyToolResults(line))
      if (std::optional<Json> record = parseTranscriptLine(data.mid(start, length))) {
        // A line alone makes no more items than it does after the others:
        // only a plan, which this count leaves out, carries over.
        Builder alone;
        const PromptForms lineForms = formsOf(*record);
        alone.record(*record, includeThinking, lineForms.itemForm, lineForms.eventsCarryPrompts);
        counted += alone.items.size();
        records.push_back(std::move(*record));
      }
    end = start > 0 ? start - 1 : 0;
  }
  if (start > 0 && holds(data, start, "update_plan", 6)) return parseTranscriptLines(data, includeThinking);
  Builder builder;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const PromptForms lineForms = formsOf(*it);
    builder.record(*it, includeThinking, lineForms.itemForm, lineForms.eventsCarryPrompts);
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
  QByteArray buffer;  // the tail, then each window of the prompt search
  readRangeInto(file, tailStart, size, buffer);
  QList<Item> items = parseLastTranscriptItems(buffer, limit, includeThinking);
  if (items.size() > limit) items = items.mid(items.size() - limit);
  if (size > kTranscriptTail && !lastUserItem(items)) {
    // The last prompt is the tail's own when it has one beyond the kept
    // items (a long turn of a later prompt); only else is it searched for
    // before the tail, where it would be an older one.
    std::optional<Item> prompt = lastPromptIn(buffer, false);
    if (!prompt) prompt = lastUserPrompt(file, path, tailStart, buffer);
    if (prompt) items.prepend(*prompt);
  }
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
