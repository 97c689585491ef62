/*
 * Prepares text for display in two separate ways. For a correction, diffTokens splits both
 * versions, diffParts aligns the tokens and diffText colours the outcome. For an answer,
 * FloatBoxBlock::parse sorts lines into blocks, while inlineMarkdown turns the marks within a
 * piece of text into rich text. The caption helpers count characters without blanks. The only
 * state kept between calls is the per-thread list of compiled expressions.
 */
#include "floatbox/floatbox_text.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

#include "shared/language.h"

namespace zarp::native_island::floatbox {

namespace {

QString localizedText(bool english, const QString& en, const QString& zh) { return english ? en : zh; }

// The pieces joined in order give the text back, and a letter with its combining accents stays in
// one piece. Empty text gives no pieces.
std::vector<QString> graphemeClusters(const QString& text) {
  std::vector<QString> clusters;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype from = 0;
  while (finder.toNextBoundary() != -1) {
    const auto to = finder.position();
    if (to > from) clusters.push_back(text.mid(from, to - from));
    from = to;
  }
  return clusters;
}

// The first scalar decides, so a carriage return with its line feed, which form one cluster, count
// as a blank.
bool clusterIsSpace(const QString& cluster) {
  const auto scalars = cluster.toUcs4();
  return !scalars.isEmpty() && QChar::isSpace(scalars.first());
}

// A cluster with a scalar from U+2E80 up, where the CJK blocks lie, is no word character and
// becomes a token of its own, so a change in Chinese text marks single characters. Both
// apostrophes count as word characters, which keeps "don't" whole.
bool clusterIsWordCharacter(const QString& cluster) {
  const auto scalars = cluster.toUcs4();
  if (scalars.isEmpty()) return false;
  for (const char32_t scalar : scalars)
    if (scalar >= 0x2E80) return false;
  const char32_t first = scalars.first();
  return QChar::isLetterOrNumber(first) || first == U'\'' || first == U'\u2019';
}

// Whitespace of the answer parser: the Unicode space separators and the tab.
bool isBlockSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString blockTrim(const QString& line) {
  qsizetype from = 0, to = line.size();
  while (from < to && isBlockSpace(line[from])) ++from;
  while (to > from && isBlockSpace(line[to - 1])) --to;
  return line.mid(from, to - from);
}

// Entries are found by the pointer, not the characters, so pass string literals only: a reused
// buffer would get the expression of its earlier text. Use the returned reference at once, because
// adding another pattern may move the stored ones.
const QRegularExpression& pattern(const char* text) {
  // One compiled expression per pattern text; the parser runs on every redraw.
  static thread_local std::vector<std::pair<const char*, QRegularExpression>> made;
  for (const auto& [key, expression] : made)
    if (key == text) return expression;
  made.emplace_back(text, QRegularExpression(QString::fromUtf8(text), QRegularExpression::UseUnicodePropertiesOption));
  return made.back().second;
}

}  // namespace

qsizetype visibleCharacterCount(const QString& text) {
  qsizetype count = 0;
  // Counts code points: a surrogate pair is one, a separate combining accent is one more.
  for (const char32_t scalar : text.toUcs4())
    if (!QChar::isSpace(scalar)) ++count;
  return count;
}

QString shotCaption(const FloatBoxShot& shot, bool english) {
  if (shot.label) return *shot.label;
  const auto n = visibleCharacterCount(shot.ocr);
  const auto display = QString::number(shot.display);
  if (n == 0) return localizedText(english, QStringLiteral("Screen ") + display, QStringLiteral("屏幕 ") + display);
  return localizedText(english, QStringLiteral("Screen %1 · %2 characters read").arg(display).arg(n),
                       QStringLiteral("屏幕 %1 · 已识别 %2 字").arg(display).arg(n));
}

QStringList diffTokens(const QString& text) {
  QStringList tokens;
  QString word, blank;
  auto closeWord = [&] {
    if (!word.isEmpty()) tokens << word;
    word.clear();
  };
  auto closeBlank = [&] {
    if (!blank.isEmpty()) tokens << blank;
    blank.clear();
  };
  // At most one of word and blank is open at a time. "don't stop, now" gives "don't", a space,
  // "stop", a comma, a space and "now"; the tokens joined give the input back, which the diff
  // relies on to lose no text.
  for (const auto& cluster : graphemeClusters(text)) {
    if (clusterIsSpace(cluster)) {
      closeWord();
      blank += cluster;
    } else if (clusterIsWordCharacter(cluster)) {
      closeBlank();
      word += cluster;
    } else {
      closeWord();
      closeBlank();
      tokens << cluster;
    }
  }
  closeWord();
  closeBlank();
  return tokens;
}

std::vector<FloatBoxDiffPart> diffParts(const QString& before, const QString& after, qsizetype limit) {
  std::vector<FloatBoxDiffPart> parts;
  auto appendPart = [&parts](FloatBoxDiffKind kind, const QString& text) {
    if (text.isEmpty()) return;
    if (!parts.empty() && parts.back().kind == kind) parts.back().text += text;
    else parts.push_back({kind, text});
  };
  const auto a = diffTokens(before);
  const auto b = diffTokens(after);
  const auto n = a.size(), m = b.size();
  // The table below needs (n + 1) × (m + 1) entries, so a long text on either side is shown as
  // wholly replaced instead of being aligned.
  if (n > limit || m > limit) {
    appendPart(FloatBoxDiffKind::removed, before);
    appendPart(FloatBoxDiffKind::added, after);
    return parts;
  }
  // Comparison uses the composed form, so an accented letter counts as unchanged whether stored as
  // one scalar or two. The parts still carry the original spelling, taken from the old text where
  // both agree.
  QStringList na, nb;
  for (const auto& token : a) na << token.normalized(QString::NormalizationForm_C);
  for (const auto& token : b) nb << token.normalized(QString::NormalizationForm_C);
  const auto width = static_cast<std::size_t>(m) + 1;
  std::vector<int> table((static_cast<std::size_t>(n) + 1) * width, 0);
  auto at = [&](qsizetype i, qsizetype j) -> int& {
    return table[static_cast<std::size_t>(i) * width + static_cast<std::size_t>(j)];
  };
  // at(i, j) is the length of the longest common subsequence of the tokens from i and from j
  // onward. Cells depend on higher indexes, hence the backward fill; the extra last row and column
  // stay 0.
  for (qsizetype i = n - 1; i >= 0; --i)
    for (qsizetype j = m - 1; j >= 0; --j)
      at(i, j) = na[i] == nb[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
  qsizetype i = 0, j = 0;
  // Follows the longer remaining match, and a tie takes the removal first: "a cat" to "a dog"
  // gives "a " unchanged, "cat" removed, then "dog" added. The bounds tests come before the table
  // lookups, which keeps both indexes inside it.
  while (i < n || j < m) {
    if (i < n && j < m && na[i] == nb[j]) {
      appendPart(FloatBoxDiffKind::same, a[i]);
      ++i;
      ++j;
    } else if (i < n && (j >= m || at(i + 1, j) >= at(i, j + 1))) {
      appendPart(FloatBoxDiffKind::removed, a[i]);
      ++i;
    } else {
      appendPart(FloatBoxDiffKind::added, b[j]);
      ++j;
    }
  }
  return parts;
}

std::vector<DiffRun> diffText(const std::vector<FloatBoxDiffPart>& parts) {
  std::vector<DiffRun> runs;
  for (const auto& part : parts) {
    switch (part.kind) {
      case FloatBoxDiffKind::same: runs.push_back({part.text, QStringLiteral("#edede8"), false, false}); break;
      case FloatBoxDiffKind::removed: runs.push_back({part.text, QStringLiteral("#f5b07a"), true, false}); break;
      case FloatBoxDiffKind::added: runs.push_back({part.text, QStringLiteral("#8cc4f5"), false, true}); break;
    }
  }
  return runs;
}

QString inlineMarkdown(const QString& text) {
  // Text from the input reaches the output only through this function, so its angle brackets and
  // ampersands cannot act as tags. Code spans use it directly; bold and italic text gets there by
  // recursion.
  auto escaped = [](QStringView piece) {
    QString out;
    for (const QChar c : piece) {
      if (c == u'&') out += QStringLiteral("&amp;");
      else if (c == u'<') out += QStringLiteral("&lt;");
      else if (c == u'>') out += QStringLiteral("&gt;");
      else if (c == u'"') out += QStringLiteral("&quot;");
      else if (c == u'\n') out += QStringLiteral("<br>");
      else out += c;
    }
    return out;
  };
  QString out;
  qsizetype at = 0;
  const auto n = text.size();
  while (at < n) {
    const QChar c = text[at];
    if (c == u'`') {
      const auto close = text.indexOf(u'`', at + 1);
      // A missing closer gives -1 and an empty span gives at + 1; both fail the test, and the mark
      // is then written as an ordinary character.
      if (close > at + 1) {
        out += QStringLiteral("<font face=\"monospace\">") + escaped(QStringView(text).mid(at + 1, close - at - 1)) +
               QStringLiteral("</font>");
        at = close + 1;
        continue;
      }
    } else if ((c == u'*' || c == u'_') && at + 1 < n && text[at + 1] == c) {
      const QString mark(2, c);
      const auto close = text.indexOf(mark, at + 2);
      if (close > at + 2) {
        out += QStringLiteral("<b>") + inlineMarkdown(text.mid(at + 2, close - at - 2)) + QStringLiteral("</b>");
        at = close + 2;
        continue;
      }
    } else if ((c == u'*' || c == u'_') && at + 1 < n && !text[at + 1].isSpace()) {
      const auto close = text.indexOf(c, at + 1);
      // The text must touch both marks, so the asterisks in "2 * 3 * 4" stay as typed.
      if (close > at + 1 && !text[close - 1].isSpace()) {
        out += QStringLiteral("<i>") + inlineMarkdown(text.mid(at + 1, close - at - 1)) + QStringLiteral("</i>");
        at = close + 1;
        continue;
      }
    }
    out += escaped(QStringView(text).mid(at, 1));
    ++at;
  }
  return out;
}

std::vector<FloatBoxBlock> FloatBoxBlock::parse(const QString& text) {
  std::vector<FloatBoxBlock> blocks;
  // Only one of these collections is filled at a time: a line that starts another kind flushes
  // first. This keeps the blocks in the order of the text, whatever order flush tests them in.
  QStringList paragraph, bullets, numbered, quote;
  int numberedStart = 1;
  std::vector<QStringList> rows;
  std::optional<QStringList> code;
  auto flush = [&] {
    if (!paragraph.isEmpty()) blocks.push_back({Kind::paragraph, paragraph.join(u'\n'), {}, 1, {}});
    if (!bullets.isEmpty()) blocks.push_back({Kind::bullets, {}, bullets, 1, {}});
    if (!numbered.isEmpty()) blocks.push_back({Kind::numbered, {}, numbered, numberedStart, {}});
    if (!quote.isEmpty()) blocks.push_back({Kind::quote, quote.join(u'\n'), {}, 1, {}});
    if (!rows.empty()) blocks.push_back({Kind::table, {}, {}, 1, rows});
    paragraph.clear();
    bullets.clear();
    numbered.clear();
    numberedStart = 1;
    quote.clear();
    rows.clear();
  };
  for (const auto& line : text.split(u'\n')) {
    const auto trimmed = blockTrim(line);
    // Fences are tested before anything else, and words after the opening one are dropped. Lines
    // inside are kept untrimmed and skip the tests below, so indentation, blank lines and list
    // marks survive in code.
    if (trimmed.startsWith(QStringLiteral("```"))) {
      if (code) {
        blocks.push_back({Kind::code, code->join(u'\n'), {}, 1, {}});
        code.reset();
      } else {
        flush();
        code.emplace();
      }
      continue;
    }
    if (code) {
      code->append(line);
      continue;
    }
    // A blank line also ends a list. "1. a", a blank line and "2. b" make two lists, and the
    // second shows 2 because its start number is kept.
    if (trimmed.isEmpty()) {
      flush();
      continue;
    }
    if (pattern(R"(^(-{3,}|\*{3,}|_{3,})$)").match(trimmed).hasMatch()) {
      flush();
      blocks.push_back({Kind::rule, {}, {}, 1, {}});
      continue;
    }
    if (const auto heading = pattern(R"(^#{1,6}\s+)").match(trimmed); heading.hasMatch()) {
      flush();
      blocks.push_back({Kind::heading, trimmed.mid(heading.capturedEnd()), {}, 1, {}});
      continue;
    }
    if (trimmed.startsWith(u'|')) {
      qsizetype from = 0, to = trimmed.size();
      while (from < to && trimmed[from] == u'|') ++from;
      while (to > from && trimmed[to - 1] == u'|') --to;
      QStringList cells;
      for (const auto& piece : trimmed.mid(from, to - from).split(u'|')) cells << blockTrim(piece);
      const bool separator = std::all_of(cells.begin(), cells.end(), [](const QString& cell) {
        return pattern(R"(^:?-{2,}:?$)").match(cell).hasMatch();
      });
      // The dashed line under a table's header is dropped without ending the table, so the header
      // is simply the first row.
      if (separator) continue;
      if (rows.empty()) flush();
      rows.push_back(cells);
      continue;
    }
    // Needs a blank after the mark, so a line that opens with bold text stays a paragraph.
    if (const auto bullet = pattern(R"(^[-*•+]\s+)").match(trimmed); bullet.hasMatch()) {
      if (bullets.isEmpty()) flush();
      bullets << trimmed.mid(bullet.capturedEnd());
      continue;
    }
    // "3.5 kg" and "2024. " do not match: a point or bracket needs a blank after it, and four
    // digits are too many. The ideographic comma needs no blank.
    if (const auto number = pattern(R"(^\d{1,3}(?:[.)]\s+|、\s*))").match(trimmed); number.hasMatch()) {
      if (numbered.isEmpty()) {
        // Must come before numberedStart is set, since flush puts it back to 1. A list opening
        // with "12) " starts at 12; digits that toInt cannot read start it at 1.
        flush();
        qsizetype digits = 0;
        while (digits < trimmed.size() && trimmed[digits].isDigit()) ++digits;
        bool ok = false;
        const int start = trimmed.left(digits).toInt(&ok);
        numberedStart = ok ? start : 1;
      }
      numbered << trimmed.mid(number.capturedEnd());
      continue;
    }
    if (trimmed.startsWith(u'>')) {
      if (quote.isEmpty()) flush();
      quote << blockTrim(trimmed.mid(1));
      continue;
    }
    // An open paragraph is left alone, so consecutive plain lines join into one block with line
    // breaks between them.
    if (!bullets.isEmpty() || !numbered.isEmpty() || !quote.isEmpty() || !rows.empty()) flush();
    paragraph << trimmed;
  }
  // A fence still open at the end of the text gives its code block anyway, so an answer cut off
  // inside code shows what has arrived.
  if (code) blocks.push_back({Kind::code, code->join(u'\n'), {}, 1, {}});
  flush();
  return blocks;
}

}  // namespace zarp::native_island::floatbox
