// What the island shows of agents' raw prompt and reply texts: one-line
// previews cut to a length in user-perceived characters, prompts cleaned of
// agent markup, Markdown reduced to plain text, multi-line settings split into
// rules, Codex's own background prompts recognised, and short relative ages.
// Pure functions; any thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "agents/agent_session.h"

namespace zarp::calendar {
class Regex;
}

namespace zarp::native_island {

// A pattern compiled once for the process (any thread); none when it does
// not compile.
const zarp::calendar::Regex* compiledPattern(const char* pattern);

// Line breaks: U+000A to U+000D, U+0085, U+2028, U+2029.
bool isLineBreak(QChar c);
// White space without line breaks.
bool isBlank(QChar c);
// Trimmed of white space only, or of white space and line breaks.
QString trimBlanks(const QString& text);
QString trimBlanksAndBreaks(const QString& text);

// The text's lines trimmed and joined with one space; longer than `limit`
// characters: its first `limit` and "…".
QString singleLine(const QString& text, qsizetype limit);
// The bidirectional controls (U+200E, U+200F, U+061C, U+202A to U+202E,
// U+2066 to U+2069) written as visible marks ("<U+202E>"), so that what an
// agent wrote reads in the order it was written ("rm -rf ~", not "~ fr- mr").
QString showBidiControls(const QString& text);
QString stripAgentMarkup(const QString& text);
QString replaceQuestionReplies(const QString& text);
QString extractIDERequest(const QString& text);
QString plainTextFromMarkdown(const QString& text);
QStringList nonEmptyLines(const QString& text);
bool isCodexInternalPrompt(const QString& source, const QString& text);
QString displayFirstPrompt(const AgentSession& session);
// "now" / "刚刚", "5m" / "5 分钟", "3h" / "3 小时", "2d" / "2 天".
QString relativeAgeLabel(const QDateTime& date, const QDateTime& now);

}  // namespace zarp::native_island
