// Every Text and TextEdit of the module's views states its format: Qt
// Quick's default reads a text that starts with a tag as markup and loads
// its images, so a view that shows an outside title without it renders that
// title's markup. Styled text is kept to the views that build it from their
// own escaped texts. The views are read as written, so a text shown only in
// some state (a finished round, a prompt) counts as much as one on show.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include "zarp/checkout/paths.h"

namespace {

struct TextBlock {
  QString file;
  int line;
  QString format;  // what `textFormat:` says at the block's own level, or empty
};

// Skips a string literal or a comment at `i`; true when there was one.
bool skip_literal(const QString& s, qsizetype& i) {
  if (s[i] == u'"' || s[i] == u'\'') {
    const QChar quote = s[i];
    for (++i; i < s.size() && s[i] != quote; ++i)
      if (s[i] == u'\\') ++i;
    ++i;
    return true;
  }
  if (s.mid(i, 2) == QStringLiteral("//")) {
    i = s.indexOf(u'\n', i);
    if (i < 0) i = s.size();
    return true;
  }
  return false;
}

std::vector<TextBlock> text_blocks(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return {};
  const QString s = QString::fromUtf8(in.readAll());
  static const QRegularExpression opening(QStringLiteral("(?<![\\w.])(Text|TextEdit)\\s*\\{"));
  static const QRegularExpression format(QStringLiteral("(?:^|[;{\\s])textFormat\\s*:\\s*([\\w.]+)"));
  std::vector<TextBlock> blocks;
  for (auto it = opening.globalMatch(s); it.hasNext();) {
    const auto m = it.next();
    if (s.lastIndexOf(QStringLiteral("//"), m.capturedStart()) > s.lastIndexOf(u'\n', m.capturedStart())) continue;
    // The block's own level: its nested items' properties left out.
    QString own;
    int depth = 1;
    for (qsizetype i = m.capturedEnd(); i < s.size() && depth > 0;) {
      const qsizetype from = i;
      if (skip_literal(s, i)) {
        if (depth == 1) own += s.mid(from, i - from);
        continue;
      }
      if (s[i] == u'{') ++depth;
      else if (s[i] == u'}') --depth;
      else if (depth == 1) own += s[i];
      ++i;
    }
    const auto f = format.match(own);
    blocks.push_back({QFileInfo(file).fileName(), static_cast<int>(s.left(m.capturedStart()).count(u'\n')) + 1,
                      f.hasMatch() ? f.captured(1) : QString()});
  }
  return blocks;
}

}  // namespace

class ViewTextFormatTest : public QObject {
  Q_OBJECT

 private slots:
  void every_text_of_the_views_states_its_format() {
    // The clock, the guide's title, the permission card's command (its
    // dangerous part marked) and the float box's answers (their inline marks
    // made by inlineMarkdown) and grammar marks: styled from our own texts,
    // the outside parts escaped.
    const QSet<QString> styled = {
        QStringLiteral("IslandClock.qml"),           QStringLiteral("GuideView.qml"),
        QStringLiteral("AgentPermissionCard.qml"),   QStringLiteral("FloatBoxAnswer.qml"),
        QStringLiteral("FloatBoxStreamingText.qml"), QStringLiteral("FloatBoxGrammarCard.qml")};
    int read = 0;
    for (const char* folder : {"ZarpIsland/qml", "ZarpIsland/tips"}) {
      QDirIterator files(QString::fromStdString(zarp::checkout::source_path(folder).string()), {"*.qml"}, QDir::Files,
                         QDirIterator::Subdirectories);
      while (files.hasNext()) {
        for (const TextBlock& block : text_blocks(files.next())) {
          ++read;
          const QString where = block.file + ":" + QString::number(block.line);
          QVERIFY2(!block.format.isEmpty(), qPrintable(where + " has no textFormat"));
          if (!block.format.endsWith(QStringLiteral(".PlainText")))
            QVERIFY2(styled.contains(block.file), qPrintable(where + " is " + block.format));
        }
      }
    }
    QVERIFY(read > 0);  // the views were found
  }
};

QTEST_GUILESS_MAIN(ViewTextFormatTest)
#include "view_text_format_test.moc"
