/*
 * Searches the raw bytes of a Claude Code transcript for a session's title and its latest model.
 * Title records are parsed as JSON, but only on short lines that pass a byte search first; the
 * model is cut straight from the head of a line without a parse. The two functions that take a
 * path open the file, read a bounded window and hand the bytes to the matching parser.
 */
#include "agents/transcripts/transcript_title.h"

#include <QFile>
#include <QStringDecoder>

#include "agents/sessions/display_text.h"
#include "agents/sessions/hook_events.h"
#include "agents/transcripts/transcript_tail.h"
#include "agents/transcripts/transcript_window.h"

namespace zarp::native_island {

namespace {

constexpr qsizetype kLongestTitleLine = 4096;
constexpr qsizetype kModelLineHead = 600;
const QByteArray kTitleMarker = QByteArrayLiteral("-title\"");
const QByteArray kMessageMarker = QByteArrayLiteral("\"message\":{");
const QByteArray kModelKey = QByteArrayLiteral("\"model\":\"");
const QByteArray kSidechainMarker = QByteArrayLiteral("\"isSidechain\":true");

std::optional<QString> validUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoding happens in this conversion to QString, so hasError means something only after it.
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<QString> titleFromTranscriptData(const QByteArray& bytes) {
  std::optional<QString> custom, generated;
  for (const QByteArray& line : splitRecords(bytes)) {
    // The marker fits both "custom-title" and "ai-title"; these cheap tests keep other lines from
    // reaching the parser.
    if (line.size() >= kLongestTitleLine || !line.contains(kTitleMarker) || !validUtf8(line)) continue;
    const std::optional<Json> record = parseTranscriptLine(line);
    if (!record) continue;
    const QString type = jsonText(*record, "type").value_or(QString());
    if (type == "custom-title") {
      if (auto title = jsonText(*record, "customTitle")) custom = title;
    } else if (type == "ai-title") {
      if (auto title = jsonText(*record, "aiTitle")) generated = title;
    }
  }
  // A custom title wins over a generated one wherever they stand, and within a kind the last one
  // wins. A custom title that comes out empty gives way to the generated one.
  for (const auto& title : {custom, generated}) {
    if (!title) continue;
    const QString line = singleLine(*title, 160);
    if (!line.isEmpty()) return line;
  }
  return std::nullopt;
}

std::optional<QString> readTranscriptTitle(const QString& path) {
  QFile file;
  if (!openForeignFile(file, path)) return std::nullopt;
  if (auto title = titleFromTranscriptData(readLastBytes(file, kTranscriptTitleWindow))) return title;
  // A file no larger than the window has already been read whole.
  if (file.size() > kTranscriptTitleWindow)
    return titleFromTranscriptData(readFirstBytes(file, kTranscriptTitleWindow));
  return std::nullopt;
}

std::optional<QString> claudeModelFromTranscriptData(const QByteArray& bytes) {
  const QList<QByteArray> lines = splitRecords(bytes);
  for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
    const QByteArray head = line->left(kModelLineHead);
    if (head.contains(kSidechainMarker)) continue;
    // Claude Code writes the message's "id", "type" and "role" before its
    // "model", so the model key is looked for anywhere after the message's
    // opening brace rather than right at it.
    const qsizetype message = head.indexOf(kMessageMarker);
    if (message < 0) continue;
    const qsizetype key = head.indexOf(kModelKey, message + kMessageMarker.size());
    if (key < 0) continue;
    const qsizetype start = key + kModelKey.size();
    const qsizetype end = head.indexOf('"', start);
    // A name cut off by the end of the head is passed over rather than returned short.
    if (end < 0) continue;
    const QString model = QString::fromUtf8(head.mid(start, end - start));
    if (model.startsWith('<')) continue;
    const Json value = model.toStdString();
    // The newest name that gets this far decides; when modelName gives none for it, older lines
    // are not tried.
    return modelName(&value);
  }
  return std::nullopt;
}

std::optional<QString> latestClaudeModel(const QString& path) {
  QFile file;
  if (!openForeignFile(file, path)) return std::nullopt;
  // The start of the file is not tried, unlike for the title, so a model outside this window gives
  // none.
  return claudeModelFromTranscriptData(readLastBytes(file, kTranscriptTitleWindow));
}

}  // namespace zarp::native_island
