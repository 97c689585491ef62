/*
 * Draws a journal entry, written in a small Markdown dialect, into a new text document. The
 * renderer goes through the raw text line by line: fences switch code on and off, a header line
 * with a delimiter line below it starts a table, and other lines are classified as headings, list
 * items, quotes or plain text. Their text is then cut at task references, into styled runs and at
 * image markers. A running offset into the raw text ties references to recorded links, and a
 * running count ties markers to image names, so text must be handled in order.
 */
#include "shared/journal_render.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "shared/journal_edit.h"

namespace zarp::native_island {

namespace {

// The patterns are compiled once, on the first call. `which` is one of the enumerators below and
// is used as an index without a check.
const QRegularExpression& re(int which) {
  static const QRegularExpression patterns[] = {
      QRegularExpression(QStringLiteral("^(#{1,6})[ \\t]+")),
      QRegularExpression(QStringLiteral("^( *)([-*+]) \\[([ xX])\\] ?")),
      QRegularExpression(QStringLiteral("^( *)([-*+])[ \\t]+")),
      QRegularExpression(QStringLiteral("^( *)([0-9]+)[.)][ \\t]+")),
      QRegularExpression(QStringLiteral("^[ \\t]*>[ \\t]?")),
      QRegularExpression(QStringLiteral("\\[\\[([^\\[\\]]+)\\]\\]")),
      QRegularExpression(QStringLiteral("^:?-+:?$")),
  };
  return patterns[which];
}
// The order must match the pattern list above; a new pattern needs its enumerator at the same
// place.
enum { kHeading, kCheck, kBullet, kNumbered, kQuote, kReference, kAlignCell };

const QColor kGray(142, 142, 147);
const QColor kBlue(10, 132, 255);

QColor primary(const JournalStyle& s) { return s.light ? QColor(28, 28, 30) : QColor(229, 229, 234); }
// `alpha` is a fraction of 1: 0.08 becomes 20 of 255. The tint is black on a light scheme and
// white on a dark one, so it stands out from either background.
QColor tint(const JournalStyle& s, double alpha) {
  return s.light ? QColor(0, 0, 0, qRound(alpha * 255)) : QColor(255, 255, 255, qRound(alpha * 255));
}

QFont font_of(const JournalStyle& s, double size, bool fixed, bool semibold) {
  QFont f;
  const QString family = fixed ? s.fixedFamily : s.family;
  if (!family.isEmpty()) f.setFamily(family);
  if (fixed) f.setStyleHint(QFont::Monospace);
  // Qt refuses a pixel size of zero or less, hence the floor of 1 after rounding.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
  return f;
}

// Two spaces make one level and an odd one is ignored: 5 spaces give level 2. Levels stop at 8, so
// deep nesting cannot push the text out of a narrow island.
int indent_of(const QString& spaces) { return std::min(static_cast<int>(spaces.size()) / 2, 8); }

// One inline run of Markdown.
struct Run {
  QString text;
  bool strong = false, emphasis = false, code = false, strike = false;
  QString link;
};

bool is_word(QChar c) { return c.isLetterOrNumber(); }

// Our reading of inline Markdown: code spans, strong, emphasis,
// strikethrough, [text](url) and <url>; anything unmatched stays as typed.
void parse_inline(const QString& s, Run base, std::vector<Run>& out) {
  // Characters without a special meaning gather here. They must be flushed before another run is
  // added, or the runs would come out of order.
  QString plain;
  auto flush = [&] {
    if (plain.isEmpty()) return;
    Run r = base;
    r.text = plain;
    out.push_back(r);
    plain.clear();
  };
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = s[i];
    // The backslash goes and the character after it is taken literally, so "\*" gives a star that
    // cannot open emphasis.
    if (c == u'\\' && i + 1 < n && s[i + 1].isPunct()) {
      plain += s[i + 1];
      i += 2;
      continue;
    }
    if (c == u'`') {
      const qsizetype close = s.indexOf(u'`', i + 1);
      // The content of a code span becomes one run and is not parsed further, so stars inside it
      // stay visible. Without a closing backtick the character falls through to plain text.
      if (close > i) {
        flush();
        Run r = base;
        r.code = true;
        r.text = s.mid(i + 1, close - i - 1);
        out.push_back(r);
        i = close + 1;
        continue;
      }
    }
    const QString two = s.mid(i, 2);
    if (two == QStringLiteral("**") || two == QStringLiteral("__") || two == QStringLiteral("~~")) {
      const qsizetype close = s.indexOf(two, i + 2);
      // Requiring something between the marks leaves "****" as typed.
      if (close > i + 2) {
        flush();
        Run inner = base;
        if (two == QStringLiteral("~~")) inner.strike = true;
        else inner.strong = true;
        // The recursion hands down the styles so far: in "**a _b_**" the b is both strong and
        // emphasised. It ends because the inner text is shorter than `s`.
        parse_inline(s.mid(i + 2, close - i - 2), inner, out);
        i = close + 2;
        continue;
      }
    }
    // An opening mark needs a character other than a space after it, which keeps "2 * 3" plain. An
    // underscore must also not follow a letter or digit, so "snake_case_name" keeps its
    // underscores.
    if ((c == u'*' || c == u'_') && i + 1 < n && !s[i + 1].isSpace() && !(c == u'_' && i > 0 && is_word(s[i - 1]))) {
      qsizetype close = i + 1;
      // Tries the later marks in turn until one can close: no space before it and, for an
      // underscore, no letter or digit after it. If none is left, `close` is -1 and the opening
      // mark stays as typed.
      while ((close = s.indexOf(c, close)) > i + 1) {
        if (!s[close - 1].isSpace() && !(c == u'_' && close + 1 < n && is_word(s[close + 1]))) break;
        ++close;
      }
      if (close > i + 1) {
        flush();
        Run inner = base;
        inner.emphasis = true;
        parse_inline(s.mid(i + 1, close - i - 1), inner, out);
        i = close + 1;
        continue;
      }
    }
    if (c == u'[') {
      const qsizetype mid = s.indexOf(QStringLiteral("]("), i + 1);
      const qsizetype close = mid > i ? s.indexOf(u')', mid + 2) : -1;
      // A label with another "[" in it is refused here, so in "[a [b](url)" the first bracket
      // stays text and the link starts at the second.
      if (mid > i && close > mid && !s.mid(i + 1, mid - i - 1).contains(u'[')) {
        flush();
        Run inner = base;
        const QString url = s.mid(mid + 2, close - mid - 2).trimmed();
        // With any address other than http or https the label is still shown, but without a link,
        // and the address itself disappears.
        if (is_web_link(url)) inner.link = url;
        parse_inline(s.mid(i + 1, mid - i - 1), inner, out);
        i = close + 1;
        continue;
      }
    }
    if (c == u'<') {
      const qsizetype close = s.indexOf(u'>', i + 1);
      const QString url = close > i ? s.mid(i + 1, close - i - 1) : QString();
      if (close > i && !url.contains(u' ') && is_web_link(url)) {
        flush();
        Run r = base;
        r.text = url;
        r.link = url;
        out.push_back(r);
        i = close + 1;
        continue;
      }
    }
    plain += c;
    ++i;
  }
  flush();
}

// Holds references to the caller's arguments, so it must not outlive the call that made it. The
// append methods write at the shared `cursor` and leave it behind what they wrote; the next one
// goes on from there.
struct Renderer {
  const IslandNote& note;
  const std::vector<IslandTask>& tasks;
  const JournalStyle& style;
  const JournalPictures& pictures;
  JournalRenderOutcome& outcome;
  QTextDocument& doc;
  QTextCursor cursor;
  int imageCount = 0;

  // Text with image markers: each marker is the entry's next image, or a
  // grey placeholder when its file is missing or does not load.
  void append(const QString& text, const QTextCharFormat& format) {
    qsizetype start = 0;
    for (qsizetype at = text.indexOf(QChar(kImageMarker)); at >= 0;
         start = at + 1, at = text.indexOf(QChar(kImageMarker), start)) {
      cursor.insertText(text.mid(start, at - start), format);
      appendImage(format);
    }
    cursor.insertText(text.mid(start), format);
  }

  void appendImage(const QTextCharFormat& format) {
    // The count goes up even when the image cannot be shown, so that later markers still get their
    // own names. It runs across the whole entry, code and tables included.
    const int index = imageCount++;
    const auto& names = note.images;
    const QString name = names && index < static_cast<int>(names->size())
                             ? QString::fromStdString((*names)[static_cast<std::size_t>(index)])
                             : QString();
    const auto file = find_journal_image(name, style.imageDirs);
    // A null answer from `pictures` means not loaded yet, and the file goes on the waiting list.
    // An answer with a null image gives the placeholder without waiting, and a file that is not
    // found sets `missing`.
    const JournalThumbnail* thumbnail = file && pictures ? pictures(*file) : nullptr;
    if (file && !thumbnail && pictures) outcome.waiting << *file;
    if (!file) outcome.missing = true;
    if (thumbnail && !thumbnail->image.isNull()) {
      const QUrl url = QUrl::fromLocalFile(*file);
      // The picture format names its image by URL, so the resource must be registered under the
      // same URL that the format carries.
      doc.addResource(QTextDocument::ImageResource, url, thumbnail->image);
      QTextImageFormat picture;
      picture.setName(url.toString());
      picture.setWidth(thumbnail->drawn.width());
      picture.setHeight(thumbnail->drawn.height());
      cursor.insertImage(picture);
      return;
    }
    QTextCharFormat grey = format;
    grey.setForeground(kGray);
    cursor.insertText(style.english ? QStringLiteral("[Image]") : QStringLiteral("[图片]"), grey);
  }

  void appendMarkdown(const QString& text, const QTextCharFormat& base, double size, bool semibold) {
    std::vector<Run> runs;
    parse_inline(text, Run{}, runs);
    for (const Run& run : runs) {
      QTextCharFormat f = base;
      if (run.code) {
        f.setFont(font_of(style, size - 0.5, true, false));
        f.setBackground(tint(style, 0.1));
      } else {
        QFont font = font_of(style, size, false, run.strong || semibold);
        font.setItalic(run.emphasis);
        f.setFont(font);
      }
      if (run.strike) f.setFontStrikeOut(true);
      if (!run.link.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(run.link);
        f.setForeground(kBlue);
      }
      append(run.text, f);
    }
  }

  // `offset` is where `block.text` begins in the raw entry, in UTF-16 units. With "see [[A]]" at
  // offset 10, the reference is at 14 with length 5, and so matches a recorded link from 14 to 19.
  void appendInline(const JournalBlock& block, int offset, const QTextCharFormat& base, double size, bool semibold) {
    QTextCharFormat f = base;
    if (block.quote) f.setForeground(kGray);
    // Code skips references and Markdown, but `append` still turns its markers into images.
    if (block.code) {
      append(block.text, f);
      return;
    }
    qsizetype last = 0;
    auto it = re(kReference).globalMatch(block.text);
    while (it.hasNext()) {
      const auto m = it.next();
      // The text between references is parsed piece by piece, so a pair of Markdown marks cannot
      // reach across a reference.
      appendMarkdown(block.text.mid(last, m.capturedStart() - last), f, size, semibold);
      appendReference(m.captured(1), offset + static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()),
                      f);
      last = m.capturedEnd();
    }
    appendMarkdown(block.text.mid(last), f, size, semibold);
  }

  void appendReference(const QString& name, int position, int length, const QTextCharFormat& base) {
    std::vector<const IslandTask*> candidates;
    // A recorded link counts only when both its ends match exactly. It then decides by task id, so
    // a renamed task is still found; without one the title must be equal.
    const JournalLink* recorded = nullptr;
    if (note.links)
      for (const auto& link : *note.links)
        if (link.start == position && link.end == position + length) recorded = &link;
    for (const auto& task : tasks) {
      if (recorded ? "task:" + task.id == recorded->targetId : QString::fromStdString(task.title) == name)
        candidates.push_back(&task);
    }
    QTextCharFormat f = base;
    f.setBackground(tint(style, 0.08));
    // Only a single match becomes a link. With no task, or with two of the same title, the name is
    // shown in grey, as there is no telling which one is meant.
    if (candidates.size() == 1) {
      f.setForeground(primary(style));
      f.setAnchor(true);
      // The id is percent-encoded so that characters with a meaning in URLs survive; whoever
      // handles the link must decode it.
      f.setAnchorHref(QString::fromLatin1(kTaskLinkScheme) + QStringLiteral("://") +
                      QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(candidates[0]->id))));
    } else {
      f.setForeground(kGray);
    }
    cursor.insertText(name, f);
  }

  // Cuts a table row into trimmed cells. Pipes that are escaped or inside backticks do not cut: "|
  // a \| b | `x|y` |" gives "a | b" and "`x|y`".
  static QStringList splitRow(const QString& row) {
    QString s = row.trimmed();
    if (s.startsWith(u'|')) s.remove(0, 1);
    if (s.endsWith(u'|') && !s.endsWith(QStringLiteral("\\|"))) s.chop(1);
    QStringList cells;
    QString cell;
    bool inCode = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
      const QChar c = s[i];
      if (c == u'\\' && i + 1 < s.size()) {
        // Only the escape of a pipe is resolved here. Other escapes keep their backslash, because
        // the inline parser reads the cell later and needs it.
        if (s[i + 1] == u'|') cell += u'|';
        else cell += QString(c) + s[i + 1];
        ++i;
      } else if (c == u'`') {
        inCode = !inCode;
        cell += c;
      } else if (c == u'|' && !inCode) {
        cells << cell.trimmed();
        cell.clear();
      } else {
        cell += c;
      }
    }
    cells << cell.trimmed();
    return cells;
  }

  // Also the test for a table: an answer means that the line is a delimiter row. "|:-:|--:|" gives
  // centre and right; one cell with anything but dashes and outer colons gives nothing.
  static std::optional<std::vector<Qt::Alignment>> alignments(const QString& line) {
    if (!line.contains(u'|')) return std::nullopt;
    std::vector<Qt::Alignment> out;
    for (const QString& cell : splitRow(line)) {
      if (!re(kAlignCell).match(cell).hasMatch()) return std::nullopt;
      if (cell.startsWith(u':') && cell.endsWith(u':')) out.push_back(Qt::AlignHCenter);
      else if (cell.endsWith(u':')) out.push_back(Qt::AlignRight);
      else out.push_back(Qt::AlignLeft);
    }
    return out;
  }

  // A pipe table from `first` (header row) on; returns the lines it took.
  int appendTable(const QStringList& lines, int first, int offset) {
    const QStringList header = splitRow(lines[first]);
    // The result is used without a check, so the caller must have seen `alignments` accept the
    // line after `first`.
    auto aligns = *alignments(lines[first + 1]);
    std::vector<QStringList> rows{header};
    int next = first + 2;
    while (next < lines.size() && lines[next].contains(u'|') && !lines[next].trimmed().isEmpty())
      rows.push_back(splitRow(lines[next++]));
    while (aligns.size() < static_cast<std::size_t>(header.size())) aligns.push_back(Qt::AlignLeft);
    // The wider of the header and the delimiter row sets the columns. Body rows do not count:
    // their surplus cells are left out and their absent ones stay empty.
    const int columns = std::max(1, static_cast<int>(aligns.size()));

    QTextTableFormat format;
    format.setBorderCollapse(true);
    format.setBorder(0.5);
    format.setBorderBrush(tint(style, 0.18));
    format.setCellPadding(4);
    format.setCellSpacing(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable* table = cursor.insertTable(static_cast<int>(rows.size()), columns, format);
    const double size = style.size - 0.5;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      for (int c = 0; c < columns; ++c) {
        QTextTableCell cell = table->cellAt(r, c);
        QTextTableCellFormat cellFormat;
        cellFormat.setLeftPadding(10);
        cellFormat.setRightPadding(10);
        if (r == 0) cellFormat.setBackground(tint(style, 0.06));
        cell.setFormat(cellFormat);
        cursor = cell.firstCursorPosition();
        QTextBlockFormat block;
        block.setAlignment(aligns[static_cast<std::size_t>(c)]);
        cursor.setBlockFormat(block);
        QTextCharFormat base;
        base.setFont(font_of(style, size, false, r == 0));
        base.setForeground(primary(style));
        const QString text =
            c < rows[static_cast<std::size_t>(r)].size() ? rows[static_cast<std::size_t>(r)][c] : QString();
        JournalBlock inline_block;
        inline_block.text = text;
        appendInline(inline_block, offset, base, size, r == 0);
      }
    }
    // The last cursor position is still inside the last cell; moving one block on leaves the
    // table, so that later text does not land in it.
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    return next - first;
  }

  // Walks the entry once. Whatever branch a line takes, `offset` must grow by its length plus one
  // for the line feed, or the references after it would no longer match their recorded links.
  void run() {
    const QString text = QString::fromStdString(note.text);
    const QStringList lines = text.split(u'\n');
    int offset = 0;
    bool code = false;
    bool firstBlock = true;
    for (int i = 0; i < lines.size(); ++i) {
      const QString& line = lines[i];
      if (line.trimmed().startsWith(QStringLiteral("```"))) {
        // The fence line itself makes no paragraph, and a fence that is never closed makes the
        // rest of the entry code.
        code = !code;
        offset += static_cast<int>(line.size()) + 1;
        continue;
      }
      JournalBlock block;
      if (code) {
        block.text = line;
        block.code = true;
      } else if (line.contains(u'|') && i + 1 < lines.size() && alignments(lines[i + 1])) {
        if (!firstBlock) cursor.insertBlock();
        firstBlock = false;
        const int taken = appendTable(lines, i, offset);
        for (int k = 0; k < taken; ++k) offset += static_cast<int>(lines[i + k].size()) + 1;
        // The loop adds one more, so a table of 5 lines moves `i` on by 4 here.
        i += taken - 1;
        continue;
      } else {
        block = classify_journal_line(line);
      }
      QTextBlockFormat paragraph;
      paragraph.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
      paragraph.setBottomMargin(block.text.isEmpty() ? 5 : block.heading ? 7 : 3);
      const double head = block.indent * 16.0;
      // The margin of 20 and the equal negative indent make a hanging marker: at level 2 the
      // marker starts at 32, and wrapped lines start at 52.
      paragraph.setLeftMargin(block.marker.isEmpty() ? head : head + 20);
      paragraph.setTextIndent(block.marker.isEmpty() ? 0 : -20);
      double size = style.size;
      // Level 1 adds 6, level 2 adds 4.5, and so on down to 1.5 at level 4, which levels 5 and 6
      // share.
      if (block.heading >= 1 && block.heading <= 4) size += (5 - block.heading) * 1.5;
      else if (block.heading >= 5) size += 1.5;
      QTextCharFormat base;
      base.setFont(font_of(style, size, block.code, block.heading > 0));
      base.setForeground(primary(style));
      // A new document already has one empty block; the first line takes it over, as inserting
      // another would leave a gap at the top.
      if (firstBlock) cursor.setBlockFormat(paragraph);
      else cursor.insertBlock(paragraph);
      firstBlock = false;
      if (!block.marker.isEmpty()) cursor.insertText(block.marker, base);
      // `rawPrefix` skips what classifying cut off: the text of "- see" starts 2 units into its
      // line.
      appendInline(block, offset + block.rawPrefix, base, size, block.heading > 0);
      offset += static_cast<int>(line.size()) + 1;
    }
  }
};

}  // namespace

// The first pattern that matches wins, and the check box must come before the bullet, which "- [x]
// milk" would match too. "  - [x] milk" gives level 1, a prefix of 8 and the text "milk". A line
// without a match comes back whole, with no marker.
JournalBlock classify_journal_line(const QString& line) {
  JournalBlock b;
  b.text = line;
  QRegularExpressionMatch m;
  if ((m = re(kHeading).match(line)).hasMatch()) {
    b.heading = static_cast<int>(m.capturedLength(1));
  } else if ((m = re(kCheck).match(line)).hasMatch()) {
    b.marker = m.captured(3).toLower() == QStringLiteral("x") ? QStringLiteral("☑  ") : QStringLiteral("☐  ");
    b.indent = indent_of(m.captured(1));
  } else if ((m = re(kBullet).match(line)).hasMatch()) {
    b.marker = QStringLiteral("•  ");
    b.indent = indent_of(m.captured(1));
  } else if ((m = re(kNumbered).match(line)).hasMatch()) {
    b.marker = m.captured(2) + QStringLiteral(".  ");
    b.indent = indent_of(m.captured(1));
  } else if ((m = re(kQuote).match(line)).hasMatch()) {
    b.quote = true;
    b.marker = QStringLiteral("│  ");
  } else {
    return b;
  }
  b.rawPrefix = static_cast<int>(m.capturedEnd());
  b.text = line.mid(m.capturedEnd());
  return b;
}

// An address without a scheme, such as "example", is refused like any scheme other than these two.
bool is_web_link(const QString& url) {
  const QString scheme = QUrl(url).scheme().toLower();
  return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

// The caller owns the document. `outcome` may be null; otherwise it is overwritten after the run,
// so nothing from an earlier rendering remains in it.
std::unique_ptr<QTextDocument> render_journal_text(const IslandNote& note, const std::vector<IslandTask>& tasks,
                                                   const JournalStyle& style, const JournalPictures& pictures,
                                                   JournalRenderOutcome* outcome) {
  auto doc = std::make_unique<QTextDocument>();
  doc->setDocumentMargin(0);
  doc->setDefaultFont(font_of(style, style.size, false, false));
  JournalRenderOutcome told;
  Renderer renderer{note, tasks, style, pictures, told, *doc, QTextCursor(doc.get())};
  renderer.run();
  if (outcome) *outcome = std::move(told);
  return doc;
}

// Only a stamp with fractions of a second gives a local time. "T09:30:00.120" counts as one, while
// "T09:30:00" gets the word for today, as does a stamp that does not parse.
QString journal_time_label(const QString& at, bool english) {
  static const QRegularExpression fractional(QStringLiteral("T\\d{2}:\\d{2}:\\d{2}\\.\\d+"));
  if (fractional.match(at).hasMatch()) {
    const QDateTime time = QDateTime::fromString(at, Qt::ISODateWithMs);
    if (time.isValid()) return time.toLocalTime().toString(QStringLiteral("HH:mm"));
  }
  return english ? QStringLiteral("Today") : QStringLiteral("今天");
}

// Changes the first block of a finished document, so it must come after the rendering and only
// once. The block loses its margin and hanging indent, and positions in the document shift by the
// label's length plus one.
void prefix_time_label(QTextDocument& doc, const QString& label, const JournalStyle& style) {
  QTextCursor cursor(&doc);
  QTextCharFormat format;
  const QFont font = font_of(style, 11, true, false);
  format.setFont(font);
  format.setForeground(kGray);
  // Keeps the label from being part of a link when the entry starts with one.
  format.setAnchor(false);
  QTextBlockFormat first = cursor.blockFormat();
  first.setTextIndent(0);
  first.setLeftMargin(0);
  QTextOption::Tab stop;
  // The stop lies two spaces past the label in the label's own font, so the entry's text starts at
  // the same distance from it whatever the label is.
  stop.position = QFontMetricsF(font).horizontalAdvance(label + QStringLiteral("  "));
  first.setTabPositions({stop});
  cursor.setBlockFormat(first);
  cursor.insertText(label + u'\t', format);
}

double journal_text_height(QTextDocument& doc, double width) {
  // Setting the width lays the whole text out again, even the same width.
  if (doc.textWidth() != width) doc.setTextWidth(width);
  // An empty text takes no line (Qt keeps one empty block).
  if (doc.isEmpty()) return 20;
  // The height is rounded up before 6 is added: 17.2 gives 24. The floor of 20 is also the height
  // of an empty text.
  return std::max(std::ceil(doc.size().height()) + 6, 20.0);
}

// An island of 670 leaves 622 for the text; below 188 the width stays at 140.
double journal_text_width(double islandWidth) { return std::max(islandWidth - 48, 140.0); }

// A name may hold only letters, digits and hyphens, so neither a slash nor a dot gets into the
// path. Folders come before extensions: a gif in the first folder wins over a png in the second.
std::optional<QString> find_journal_image(const QString& name, const QStringList& dirs) {
  if (name.isEmpty()) return std::nullopt;
  for (QChar c : name)
    if (!c.isLetterOrNumber() && c != u'-') return std::nullopt;
  for (const QString& dir : dirs)
    for (const char* ext : {"png", "jpg", "jpeg", "webp", "gif"}) {
      const QString path = dir + u'/' + name + u'.' + QLatin1String(ext);
      if (QFileInfo(path).isFile()) return path;
    }
  return std::nullopt;
}

}  // namespace zarp::native_island
