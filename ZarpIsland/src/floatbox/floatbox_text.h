// The float box's pure text rules: the caption of an attached picture, the
// word (and CJK character) difference a grammar card shows with its colours,
// and the block structure of an answer (paragraphs, headings, lists, code,
// quotes, tables, rules) drawn while it streams and after.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "floatbox/floatbox_records.h"

namespace zarp::native_island::floatbox {

// "Screen 2 · 14 characters read", or the shot's own label.
QString shotCaption(const FloatBoxShot& shot, bool english);

// Characters of the text that are not white space (line breaks included).
qsizetype visibleCharacterCount(const QString& text);

enum class FloatBoxDiffKind { same, removed, added };
struct FloatBoxDiffPart {
  FloatBoxDiffKind kind = FloatBoxDiffKind::same;
  QString text;
  bool operator==(const FloatBoxDiffPart&) const = default;
};

inline constexpr qsizetype kDiffTokenLimit = 1500;

// Words (letters, numbers, apostrophes), runs of white space, and every other
// character alone (punctuation, CJK characters, full-width forms).
QStringList diffTokens(const QString& text);
// The longest-common-subsequence difference of the two texts' tokens; past
// `limit` tokens on a side, the whole old text removed and the new added.
std::vector<FloatBoxDiffPart> diffParts(const QString& before, const QString& after, qsizetype limit = kDiffTokenLimit);

// One styled run of a correction as the card draws it.
struct DiffRun {
  QString text;
  QString color;  // "#rrggbb"
  bool struck = false;
  bool underlined = false;
  bool operator==(const DiffRun&) const = default;
};
std::vector<DiffRun> diffText(const std::vector<FloatBoxDiffPart>& parts);

// An answer line's inline marks as the views' styled text: every character
// escaped, line breaks as <br>, and only the runs this renderer makes:
// **bold** and __bold__ as <b>, *italic* and _italic_ as <i>, `code` in a
// monospaced face. A mark without its closing partner stays as typed.
QString inlineMarkdown(const QString& text);

struct FloatBoxBlock {
  enum class Kind { paragraph, heading, bullets, numbered, code, quote, table, rule };
  Kind kind = Kind::paragraph;
  QString text;                   // paragraph, heading, code, quote
  QStringList items;              // bullets, numbered
  int start = 1;                  // numbered
  std::vector<QStringList> rows;  // table
  bool operator==(const FloatBoxBlock&) const = default;
  // The blocks of an answer text, possibly cut off mid-line.
  static std::vector<FloatBoxBlock> parse(const QString& text);
};

}  // namespace zarp::native_island::floatbox
