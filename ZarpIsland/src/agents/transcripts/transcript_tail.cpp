/*
 * Turns the last stretch of a transcript into one AgentTranscriptTail and derives hook events from
 * it. parseTranscriptTail walks the records in file order, sends "user" and "assistant" records to
 * applyClaudeRecord and the others to applyCodexRecord, and both write into the same tail, so
 * later records overwrite earlier ones. That order matters, as a new prompt clears the reply and
 * question that came before it. codexSyntheticEvents then compares a finished tail with a
 * session's status and time.
 */
#include "agents/transcripts/transcript_tail.h"

#include <QFile>

#include "agents/sessions/display_text.h"
#include "agents/sessions/hook_events.h"
#include "agents/transcripts/transcript_window.h"

namespace zarp::native_island {

namespace {

constexpr qsizetype kToolCallsKept = 20;
// {"timestamp":"  at the very start of a line, as compact JSON writes it.
const QByteArray kStampPrefix = QByteArrayLiteral("{\"timestamp\":\"");
// The closing quote must appear within this many bytes after the prefix; without one there, the
// earlier stamp stays.
constexpr qsizetype kStampLength = 40;

QString textOf(const Json& object, const char* key) { return jsonText(object, key).value_or(QString()); }

bool isTrue(const Json& object, const char* key) {
  const Json* value = jsonMember(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

// The texts of the objects of a "content" list, joined with line feeds.
QString joinedContentTexts(const Json* content) {
  QStringList texts;
  if (content && content->is_array())
    for (const Json& part : *content)
      if (auto text = jsonText(part, "text")) texts.append(*text);
  return texts.join('\n');
}

// A prompt starts a new turn, so the reply and question of the turn before are dropped. Text that
// is empty once its markup is stripped changes nothing, which keeps the earlier prompt together
// with its reply.
void setPrompt(AgentTranscriptTail& tail, const QString& raw) {
  const QString prompt = stripAgentMarkup(raw);
  if (prompt.isEmpty()) return;
  tail.prompt = prompt;
  tail.reply.clear();
  tail.question.reset();
}

// Blank text leaves the earlier reply, so a "task_complete" without a "last_agent_message" does
// not erase what an "agent_message" gave.
void setReply(AgentTranscriptTail& tail, const QString& raw) {
  const QString reply = trimBlanksAndBreaks(raw);
  if (!reply.isEmpty()) tail.reply = reply;
}

void applyClaudeRecord(AgentTranscriptTail& tail, const Json& record, const QString& role, QString& stamp) {
  const Json* message = jsonMember(record, "message");
  if (!message || !message->is_object()) return;
  // Records with either flag change neither the prompt, the reply nor the tool calls.
  if (isTrue(record, "isMeta") || isTrue(record, "isSidechain")) return;
  if (auto at = jsonText(record, "timestamp")) stamp = *at;
  Json parts = Json::array();
  if (const Json* content = jsonMember(*message, "content")) {
    // A plain string becomes a list of one text block, so the loop below handles both shapes of
    // content.
    if (content->is_string()) parts.push_back(Json{{"type", "text"}, {"text", content->get<std::string>()}});
    else if (content->is_array()) parts = *content;
  }
  for (const Json& part : parts) {
    if (!part.is_object()) continue;
    const QString type = textOf(part, "type");
    if (type == "text" && role == "user") {
      setPrompt(tail, textOf(part, "text"));
    } else if (type == "text" && role == "assistant") {
      setReply(tail, textOf(part, "text"));
    } else if (type == "tool_use" && role == "assistant") {
      const QString name = textOf(part, "name");
      if (isTurnWrapUpTool(name)) {
        const TurnWrapUp wrapUp = turnWrapUpParts(jsonMember(part, "input"));
        // The recap stands as the turn's reply, or the ask when the recap is empty. The call is
        // still added to the tool calls below.
        setReply(tail, wrapUp.recap.isEmpty() ? wrapUp.ask : wrapUp.recap);
      }
      if (auto id = jsonText(part, "id")) {
        const Json* input = jsonMember(part, "input");
        // A new call starts as not done, and the oldest leave first: the 21st call pushes out the
        // first.
        tail.toolCalls.append({*id, name, input && input->is_object() ? *input : Json::object(), false});
        while (tail.toolCalls.size() > kToolCallsKept) tail.toolCalls.removeFirst();
      }
    } else if (type == "tool_result" && role == "user") {
      // Marks the call with this id; a result whose call has already left the list, or lies before
      // the window, matches nothing.
      if (auto id = jsonText(part, "tool_use_id")) {
        for (AgentTranscriptToolCall& call : tail.toolCalls) {
          if (call.id != *id) continue;
          call.done = true;
          break;
        }
      }
    }
  }
}

void applyCodexRecord(AgentTranscriptTail& tail, const Json& record) {
  const Json* payload = jsonMember(record, "payload");
  if (!payload || !payload->is_object()) return;
  const QString recordType = textOf(record, "type");
  const QString type = textOf(*payload, "type");
  if (recordType == "response_item") {
    if (type == "message" && textOf(*payload, "role") == "assistant") {
      setReply(tail, joinedContentTexts(jsonMember(*payload, "content")));
    } else if (type == "function_call") {
      // The question's text also becomes the reply, while the question itself stays until the next
      // prompt clears it.
      if (auto question = codexQuestionFromCall(*payload)) {
        tail.question = question;
        setReply(tail, question->text);
      }
    }
  } else if (recordType == "event_msg") {
    if (type == "user_message" || type == "item_completed") {
      if (auto text = codexUserMessageText(*payload, CodexUserMessageKind::either)) setPrompt(tail, *text);
    } else if (type == "agent_message") {
      setReply(tail, textOf(*payload, "message"));
    } else if (type == "task_started") {
      // Only the turn events set this flag, so it stays empty when the window holds none of them,
      // and codexSyntheticEvents then sends nothing.
      tail.working = true;
    } else if (type == "task_complete") {
      tail.working = false;
      setReply(tail, textOf(*payload, "last_agent_message"));
    } else if (type == "turn_aborted") {
      tail.working = false;
    }
  }
}

// Text that neither format can read gives none, which leaves the tail without a time. The result
// is in UTC whatever offset the text carried.
std::optional<QDateTime> parseInternetDate(const QString& text) {
  QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!date.isValid()) date = QDateTime::fromString(text, Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  return date.toUTC();
}

}  // namespace

QByteArray blankInlineImageData(const QByteArray& line) {
  static const QByteArray data = QByteArrayLiteral("\"data\":\"");
  static const QByteArray imageUrl = QByteArrayLiteral("\"image_url\":\"data:");
  QByteArray out;
  out.reserve(line.size());
  qsizetype at = 0;
  while (true) {
    const qsizetype d = line.indexOf(data, at);
    const qsizetype i = line.indexOf(imageUrl, at);
    if (d < 0 && i < 0) break;
    // The nearer of the two markers is handled first, so values are emptied in the order they
    // stand in the line.
    const bool image = i >= 0 && (d < 0 || i < d);
    const qsizetype start = image ? i : d;
    // Up to and including the quote that opens the value.
    const qsizetype kept = start + (image ? imageUrl.size() - 5 : data.size());
    // Copies up to the opening quote, and the next round goes on from the closing one, so
    // "image_url":"data:image/png;base64,AAAA" becomes "image_url":"" and the line keeps its
    // structure.
    out.append(line.constData() + at, kept - at);
    qsizetype close = start + (image ? imageUrl.size() : data.size());
    while (close < line.size() && !(line[close] == '"' && line[close - 1] != '\\')) ++close;
    if (close >= line.size()) return out;  // no closing quote: the rest goes
    at = close;
  }
  out.append(line.constData() + at, line.size() - at);
  return out;
}

std::optional<Json> parseTranscriptLine(QByteArray line) {
  // Blanking comes before the length limit: a line of 1,000,000 bytes that holds 990,000 bytes of
  // image data shrinks to about 10,000 and is still parsed.
  if (line.size() >= kInlineDataBlankingLength) line = blankInlineImageData(line);
  if (line.size() > kLongestParsedLine) return std::nullopt;
  auto parsed =
      parse_json(std::string_view(line.constData(), static_cast<size_t>(line.size())), DuplicateKeys::keep_last);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

AgentTranscriptTail parseTranscriptTail(const QByteArray& bytes) {
  AgentTranscriptTail tail;
  QString stamp;
  for (const QByteArray& line : splitRecords(bytes)) {
    // Read from the raw bytes before parsing, so a line too long or too broken to parse still
    // moves the time forward.
    if (line.startsWith(kStampPrefix)) {
      const QByteArray rest = line.mid(kStampPrefix.size(), kStampLength);
      if (const qsizetype quote = rest.indexOf('"'); quote >= 0) stamp = QString::fromUtf8(rest.left(quote));
    }
    const std::optional<Json> record = parseTranscriptLine(line);
    if (!record) continue;
    const QString type = textOf(*record, "type");
    if (type == "user" || type == "assistant") applyClaudeRecord(tail, *record, type, stamp);
    else applyCodexRecord(tail, *record);
  }
  if (!stamp.isEmpty()) tail.at = parseInternetDate(stamp);
  return tail;
}

AgentTranscriptTail readTranscriptTail(const QString& path) {
  QFile file;
  if (!openForeignFile(file, path)) return {};
  return parseTranscriptTail(readLastBytes(file, kTranscriptTailWindow));
}

std::optional<AgentCodexQuestion> codexQuestionFromCall(const Json& payload) {
  if (textOf(payload, "type") != "function_call" || !textOf(payload, "name").startsWith("request_user_input"))
    return std::nullopt;
  Json arguments = Json::object();
  // The arguments are a string that holds JSON of its own. When it does not parse to an object,
  // the empty one stays, no item is found and the answer is none.
  if (auto text = jsonText(payload, "arguments")) {
    const std::string raw = text->toStdString();
    if (auto parsed = parse_json(raw, DuplicateKeys::keep_last); parsed.ok() && parsed->is_object())
      arguments = std::move(*parsed);
  }
  AgentCodexQuestion question;
  const Json* questions = jsonMember(arguments, "questions");
  if (questions && questions->is_array()) {
    for (const Json& entry : *questions) {
      if (!entry.is_object()) continue;
      QString text;
      for (const char* key : {"question", "title", "header"}) {
        if (auto value = jsonText(entry, key); value && !value->isEmpty()) {
          text = trimBlanksAndBreaks(*value);
          break;
        }
      }
      if (text.isEmpty()) continue;
      AgentCodexQuestionItem item{text, {}};
      if (const Json* options = jsonMember(entry, "options"); options && options->is_array()) {
        for (const Json& option : *options) {
          // An option may be a bare string, which gets an empty description, or an object with a
          // label; one that gives neither is left out.
          if (option.is_string()) item.options.append({QString::fromStdString(option.get<std::string>()), ""});
          else if (auto label = jsonText(option, "label")) item.options.append({*label, textOf(option, "description")});
        }
      }
      question.items.append(item);
    }
  }
  if (question.items.isEmpty()) return std::nullopt;
  question.id = textOf(payload, "call_id");
  QStringList texts;
  for (const AgentCodexQuestionItem& item : question.items) texts.append(item.text);
  question.text = texts.join('\n');
  return question;
}

// The kind switches off one payload shape: completedItem ignores "user_message", userMessage
// ignores "item_completed", and either takes both. A "user_message" without text gives an empty
// string rather than none.
std::optional<QString> codexUserMessageText(const Json& payload, CodexUserMessageKind kind) {
  const QString type = textOf(payload, "type");
  if (type == "user_message" && kind != CodexUserMessageKind::completedItem) return textOf(payload, "message");
  if (type == "item_completed" && kind != CodexUserMessageKind::userMessage) {
    const Json* item = jsonMember(payload, "item");
    if (!item || !item->is_object() || textOf(*item, "type") != "UserMessage") return std::nullopt;
    return joinedContentTexts(jsonMember(*item, "content"));
  }
  return std::nullopt;
}

// Matches the end only, so a prefix in front of the tool's name makes no difference.
bool isTurnWrapUpTool(const QString& name) { return name.endsWith("ccd_turn__wrap_up"); }

TurnWrapUp turnWrapUpParts(const Json* input) {
  TurnWrapUp parts;
  if (!input || !input->is_object()) return parts;
  parts.recap = trimBlanksAndBreaks(textOf(*input, "recap"));
  parts.ask = singleLine(textOf(*input, "ask"), 200);
  Json actions = Json::array();
  if (const Json* value = jsonMember(*input, "actions")) {
    if (value->is_array()) {
      actions = *value;
    } else if (value->is_string()) {
      // The list may also come as a string that holds JSON; text that is no JSON list leaves no
      // actions.
      if (auto parsed = parse_json(value->get<std::string>(), DuplicateKeys::keep_last);
          parsed.ok() && parsed->is_array())
        actions = std::move(*parsed);
    }
  }
  for (const Json& action : actions) {
    const QString label = singleLine(textOf(action, "label"), 40);
    if (!label.isEmpty()) parts.actions.append(label);
  }
  return parts;
}

std::vector<Json> codexSyntheticEvents(const AgentTranscriptTail& tail, const AgentSession& session) {
  // Only a Codex session without a host is brought forward, and only by a tail with a known turn
  // state and a time strictly later than session.updated; an equal time sends nothing.
  if (session.source != "codex" || session.host || !tail.working || !tail.at || !(*tail.at > session.updated))
    return {};
  auto envelope = [&](const char* event) {
    Json payload{{"session_id", session.id.toStdString()}, {"hook_event_name", event}};
    if (QString(event) == "UserPromptSubmit" && !tail.prompt.isEmpty()) payload["prompt"] = tail.prompt.toStdString();
    if (QString(event) == "Stop" && !tail.reply.isEmpty()) payload["last_assistant_message"] = tail.reply.toStdString();
    return Json{{"v", 2}, {"source", "codex"}, {"mode", "send"}, {"payload", std::move(payload)}};
  };
  const bool working = *tail.working;
  if (agentStatusIsWorking(session.status)) {
    if (working) return {};
    return {envelope("Stop")};
  }
  if (working) {
    // A session that needs attention is left alone while the rollout says the turn still runs; it
    // gets its "Stop" once the turn is over.
    if (agentStatusNeedsAttention(session.status)) return {};
    return {envelope("UserPromptSubmit")};
  }
  if (agentStatusNeedsAttention(session.status) || session.status == AgentStatus::idle) return {envelope("Stop")};
  // Here the session is neither working, waiting nor idle. The reply goes through singleLine
  // before the comparison, so lastMessage has to be in that same form for an old reply to be
  // recognized and not sent again.
  if (tail.reply.isEmpty() || session.lastMessage == singleLine(tail.reply, 600)) return {};
  return {envelope("UserPromptSubmit"), envelope("Stop")};
}

}  // namespace zarp::native_island
