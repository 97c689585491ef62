// The ends of the agents' transcripts: Claude Code's session files (records
// of type "user" and "assistant" with a "message") and Codex's rollouts
// (records with a "payload"), one JSON object a line. What the list shows
// comes from a bounded window at the end of the file: the last prompt and
// reply, whether a Codex turn runs, the newest record's time, the recent tool
// calls and an open Codex question. Pure parsers plus reads that open, read
// their window and close; any thread (the hub runs them on its titles queue).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "agents/agent_session.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

// The last 1 MiB of the file is what a tail read looks at.
inline constexpr qint64 kTranscriptTailWindow = 1048576;
// Lines this long have their inline data blanked before parsing ...
inline constexpr qsizetype kInlineDataBlankingLength = 262144;
// ... and lines still longer than this are not parsed.
inline constexpr qsizetype kLongestParsedLine = 999999;

AgentTranscriptTail readTranscriptTail(const QString& path);
AgentTranscriptTail parseTranscriptTail(const QByteArray& bytes);

// One line as a JSON object, or none (too long, broken, not an object).
std::optional<Json> parseTranscriptLine(QByteArray line);
// Empties the string values of "data":"…" and "image_url":"data:…" so a line
// carrying a pasted image still parses cheaply; the JSON structure stays.
QByteArray blankInlineImageData(const QByteArray& line);

// A Codex request_user_input call as a question, when it is one.
std::optional<AgentCodexQuestion> codexQuestionFromCall(const Json& payload);
enum class CodexUserMessageKind { userMessage, completedItem, either };
std::optional<QString> codexUserMessageText(const Json& payload, CodexUserMessageKind kind);

// The wrap-up tool of a Claude turn: its recap, the question it leaves and
// the labels of its suggested actions.
struct TurnWrapUp {
  QString recap;
  QString ask;
  QStringList actions;
};
bool isTurnWrapUpTool(const QString& name);
TurnWrapUp turnWrapUpParts(const Json* input);

// The hook envelopes that bring a Codex session up to its rollout: none, a
// "UserPromptSubmit", a "Stop", or both in that order.
std::vector<Json> codexSyntheticEvents(const AgentTranscriptTail& tail, const AgentSession& session);

}  // namespace zarp::native_island
