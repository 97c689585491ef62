/*
 * Cleans agents' prompt and reply text in steps and cuts it for display. stripAgentMarkup is the
 * main path: it puts the answers of question replies in place of their tags, then takes the
 * request out of an IDE context block, and only then removes paired tags, so that wanted text has
 * left its tags by that time. singleLine and nonEmptyLines split and trim by the same two tests,
 * isLineBreak and isBlank. The regular expressions run on UTF-8 copies of the QString and come
 * from one cache behind a mutex, which calls on different threads share.
 */
#include "agents/sessions/display_text.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>

#include "shared/graphemes.h"
#include "shared/language.h"
#include "zarp/base/json.h"
#include "zarp/calendar/text/regex.h"

namespace zarp::native_island {

namespace {

using zarp::calendar::Regex;

// The back-reference pairs a tag with a closing tag of the same name, and the lazy body stops at
// the first such one. [\s\S] lets the body run over line breaks, which a plain dot may not.
constexpr char kMarkupPattern[] = R"(<([a-zA-Z][\w-]*)(\s[^>]*)?>[\s\S]*?</\1>)";
// Takes one marker with the blanks before it: "> - x" becomes "- x". Headings and bullets need
// white space after the marker, so "#tag" and "-1" stay as they are.
constexpr char kMarkdownPrefixPattern[] = R"(^\s*(#{1,6}\s+|[-*+]\s+|>\s?))";
constexpr char kMarkdownLinkPattern[] = R"(\[([^\]\n]+)\]\([^)\n]+\))";
constexpr char16_t kEllipsis = u'\u2026';
const QString kInstructionHeading = QStringLiteral("# AGENTS.md instructions");
const QString kReplyOpen = QStringLiteral("<send_user_message_question_reply>");
const QString kReplyClose = QStringLiteral("</send_user_message_question_reply>");
const QString kIdeRequestMarker = QStringLiteral("\n## My request:");
constexpr std::array<const char*, 3> kCodexBackgroundMarkers{
    "This is an app-generated request for a suggested next user message",
    "hyperpersonalized suggestions for what this user can do with Codex",
    "## Memory Writing Agent:",
};

}  // namespace

// Compiled once; a pattern that does not compile leaves its step out.
const Regex* compiledPattern(const char* pattern) {
  // The cache is keyed by the pointer, not by the characters it points to. Callers must pass
  // constants that live as long as the process; a reused buffer would get the expression compiled
  // from its earlier content.
  static std::mutex guard;
  static std::map<const char*, std::optional<Regex>> cache;
  std::lock_guard lock(guard);
  auto found = cache.find(pattern);
  if (found == cache.end()) {
    auto regex = Regex::compile(pattern);
    // A failed compile is stored as an empty optional, so later calls find it and do not compile
    // again.
    found = cache.emplace(pattern, regex ? std::optional<Regex>(std::move(*regex)) : std::nullopt).first;
  }
  // The pointer outlives the lock: entries of a std::map stay where they are when others are
  // added, and nothing here erases one.
  return found->second ? &*found->second : nullptr;
}

namespace {

const Regex* compiled(const char* pattern) { return compiledPattern(pattern); }

// Each break ends a piece, so "a\r\nb" gives "a", "" and "b", and an empty text gives one empty
// piece. The callers drop pieces that are empty after trimming.
QStringList splitAtBreaks(const QString& text) {
  QStringList pieces;
  QString current;
  for (QChar c : text) {
    if (isLineBreak(c)) {
      pieces.append(current);
      current.clear();
    } else {
      current.append(c);
    }
  }
  pieces.append(current);
  return pieces;
}

}  // namespace

bool isLineBreak(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// QChar::isSpace also accepts line feeds and other breaks, so they are excluded here; trimBlanks
// therefore stops at a line break.
bool isBlank(QChar c) { return c.isSpace() && !isLineBreak(c); }

QString trimBlanks(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

QString trimBlanksAndBreaks(const QString& text) {
  auto skip = [](QChar c) { return isBlank(c) || isLineBreak(c); };
  qsizetype begin = 0, end = text.size();
  while (begin < end && skip(text[begin])) ++begin;
  while (end > begin && skip(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

QString showBidiControls(const QString& text) {
  const auto isBidi = [](char16_t u) {
    return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
  };
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    // The code is padded to four hexadecimal digits and then put in capitals: 0x061C gives "061c"
    // and ends as "<U+061C>".
    if (isBidi(c.unicode())) out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    else out += c;
  }
  return out;
}

QString singleLine(const QString& text, qsizetype limit) {
  QStringList kept;
  for (const QString& piece : splitAtBreaks(text)) {
    const QString trimmed = trimBlanks(piece);
    if (!trimmed.isEmpty()) kept.append(trimmed);
  }
  const QString joined = kept.join(' ');
  // No more characters than code units: a short line needs no count of its
  // characters, which costs an ICU iterator.
  if (joined.size() <= limit || graphemeLength(joined) <= limit) return joined;
  // The ellipsis comes on top of the limit, so a cut line has limit + 1 characters. Cutting by
  // graphemes keeps an emoji or a letter with its accents whole.
  return graphemeLeft(joined, limit) + QChar(kEllipsis);
}

// Each round replaces one tagged block and searches again from the start. An opening tag without
// its closing tag ends the loop and stays in the text.
QString replaceQuestionReplies(const QString& input) {
  QString text = input;
  for (;;) {
    const qsizetype open = text.indexOf(kReplyOpen);
    if (open < 0) return text;
    const qsizetype bodyStart = open + kReplyOpen.size();
    const qsizetype close = text.indexOf(kReplyClose, bodyStart);
    if (close < 0) return text;
    QStringList answers;
    const QString body = trimBlanksAndBreaks(text.mid(bodyStart, close - bodyStart));
    // Only an array made up of objects yields answers: [{"answer":"A"},{"answer":"B"}] becomes "A"
    // and "B" on two lines. With any other body the list stays empty and the whole block
    // disappears.
    if (auto parsed = parse_json(body.toStdString(), DuplicateKeys::keep_last);
        parsed && parsed->is_array() &&
        std::all_of(parsed->begin(), parsed->end(), [](const Json& item) { return item.is_object(); })) {
      for (const Json& item : *parsed) {
        auto answer = item.find("answer");
        if (answer != item.end() && answer->is_string())
          answers.append(QString::fromStdString(answer->get<std::string>()));
      }
    }
    text = text.left(open) + answers.join('\n') + text.mid(close + kReplyClose.size());
  }
}

QString extractIDERequest(const QString& input) {
  const QString t = trimBlanksAndBreaks(input);
  // Each early return hands back the input itself, not the trimmed copy, so ordinary prompts that
  // begin with a heading pass through unchanged.
  if (!t.startsWith("# ")) return input;
  const qsizetype firstBreak = t.indexOf('\n');
  const QString firstLine = firstBreak < 0 ? t : t.left(firstBreak);
  if (!firstLine.endsWith(':')) return input;
  const qsizetype marker = t.indexOf(kIdeRequestMarker);
  if (marker < 0) return input;
  const QString request = trimBlanksAndBreaks(t.mid(marker + kIdeRequestMarker.size()));
  if (!request.isEmpty()) return request;
  // With nothing typed after the marker, the context headings stand in for the request: "##
  // foo.cpp: src/foo.cpp" has its colon at 10, and mid(3, 7) gives "[foo.cpp]". Headings without
  // ": " are left out.
  QStringList labels;
  for (const QString& line : t.left(marker).split('\n', Qt::SkipEmptyParts)) {
    if (!line.startsWith("## ")) continue;
    const qsizetype colon = line.indexOf(": ");
    if (colon < 0) continue;
    labels.append("[" + line.mid(3, colon - 3) + "]");
  }
  return labels.join(' ');
}

QString stripAgentMarkup(const QString& input) {
  // Question replies go first because their tags also match kMarkupPattern, which would delete the
  // answers along with them.
  QString text = extractIDERequest(replaceQuestionReplies(input));
  if (const Regex* markup = compiled(kMarkupPattern))
    text = QString::fromStdString(markup->replace_all(text.toStdString(), ""));
  text = trimBlanksAndBreaks(text);
  // A heading left alone on its line has no prompt of the user under it; with further lines the
  // text is kept.
  if (text.startsWith(kInstructionHeading) && !text.contains('\n')) return QString();
  // An opening tag still in front here had no partner to be removed with. When only letters, '-'
  // and '_' stand between the brackets, the whole text is dropped; "<a href" or "<h1>" is kept,
  // because of the blank or the digit.
  if (text.startsWith('<')) {
    const qsizetype close = text.indexOf('>');
    if (close > 0) {
      bool bareTag = true;
      for (qsizetype i = 1; i < close && bareTag; ++i) {
        const QChar c = text[i];
        bareTag = c.isLetter() || c == '-' || c == '_';
      }
      if (bareTag) return QString();
    }
  }
  return text;
}

QString plainTextFromMarkdown(const QString& input) {
  QStringList lines = input.split('\n');
  if (const Regex* prefix = compiled(kMarkdownPrefixPattern)) {
    // The pattern is anchored with ^, so it is applied to each line separately, and find takes at
    // most one marker from it.
    for (QString& line : lines) {
      const std::string bytes = line.toStdString();
      if (auto match = prefix->find(bytes))
        line = QString::fromStdString(bytes.substr(0, match->whole.begin) + bytes.substr(match->whole.end));
    }
  }
  QString text = lines.join('\n');
  if (const Regex* link = compiled(kMarkdownLinkPattern)) {
    // Match positions are byte offsets into the UTF-8 text, so the pieces are cut from these bytes
    // and converted back at the end. "see [docs](a.md) now" becomes "see docs now".
    const std::string bytes = text.toStdString();
    std::string out;
    size_t at = 0;
    for (const auto& match : link->find_all(bytes)) {
      out.append(bytes, at, match.whole.begin - at);
      if (!match.groups.empty() && match.groups[0]) out += match.groups[0]->of(bytes);
      at = match.whole.end;
    }
    out.append(bytes, at, std::string::npos);
    text = QString::fromStdString(out);
  }
  // Only double asterisks go; single ones and underscores stay, as they are common in code and
  // file names.
  text.remove(QStringLiteral("**"));
  text.remove(QChar('`'));
  return text;
}

QStringList nonEmptyLines(const QString& text) {
  QStringList lines;
  for (const QString& piece : splitAtBreaks(text)) {
    const QString trimmed = trimBlanks(piece);
    if (!trimmed.isEmpty()) lines.append(trimmed);
  }
  return lines;
}

bool isCodexInternalPrompt(const QString& source, const QString& text) {
  if (source != "codex") return false;
  // A marker counts anywhere in the text, with its exact capitals.
  for (const char* marker : kCodexBackgroundMarkers)
    if (text.contains(QString::fromUtf8(marker))) return true;
  return false;
}

QString displayFirstPrompt(const AgentSession& session) {
  // prompt is used only when firstPrompt is not set; a firstPrompt that is set but empty gives an
  // empty result.
  return trimBlanks(stripAgentMarkup(session.firstPrompt ? *session.firstPrompt : session.prompt));
}

QString relativeAgeLabel(const QDateTime& date, const QDateTime& now) {
  const qint64 s = date.secsTo(now);
  const bool english = islandEnglish();
  auto label = [&](qint64 n, const char* en, const char* zh) {
    return english ? QString::number(n) + en : QString::number(n) + QString::fromUtf8(zh);
  };
  // A date in the future gives negative seconds and so also reads as "now". The units below round
  // down: 119 seconds are 1 minute.
  if (s <= 59) return english ? QStringLiteral("now") : QStringLiteral("刚刚");
  if (s < 3600) return label(s / 60, "m", " 分钟");
  if (s < 86400) return label(s / 3600, "h", " 小时");
  // Days are counted by local calendar dates, not by 24 hours: from Monday 23:00 to Wednesday
  // 01:00 is 26 hours but 2 days.
  qint64 days = date.toLocalTime().date().daysTo(now.toLocalTime().date());
  if (days <= 0 && !date.toLocalTime().date().isValid()) days = s / 86400;
  // When clocks go back a date lasts 25 hours, so 24 hours can pass within it; the floor of 1
  // keeps that from reading as 0 days.
  return label(std::max<qint64>(days, 1), "d", " 天");
}

}  // namespace zarp::native_island
