// The journal: the "[[" query and picker, references kept through edits,
// images at the caret, the composer's keys, and the entries' rendering
// (blocks, inline Markdown, references, links, tables, time labels), its
// pictures read at their drawn size, and entries rendered once until what
// they show changes.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextTable>
#include <QtTest>

#include "model/island_model.h"
#include "model/journal_tab.h"
#include "shared/journal_edit.h"
#include "shared/journal_editor_text.h"
#include "shared/journal_render.h"
#include "shared/journal_thumbnails.h"
#include "test_support.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;
namespace support = zarp::native_island::testing;

namespace {

// Runs the journal from its text helpers up to the tab that shows it: queries and links are
// checked on plain strings, rendering on the QTextDocument it yields, and keys, images and filters
// through a JournalTab on top of an IslandModel. This helper builds that model from a snapshot in
// English with two tasks added to the base one, and opens tab 2. Messages to the core land in the
// shared `support::sent()` list, so it is cleared last and a test counts just what it caused
// itself. The model must outlive the tab that refers to it.
std::unique_ptr<IslandModel> journal_model(const std::function<void(Json&)>& change = {}) {
  auto model = std::make_unique<IslandModel>(&support::record_sent, nullptr);
  Json s = support::base_snapshot(1);
  s["locale"] = "en";
  Json tasks = s["tasks"];
  tasks.push_back(support::task("t2", "Write tests"));
  tasks.push_back(support::task("t3", "Call the bank"));
  s["tasks"] = tasks;
  // The change runs after the defaults are in and before the model sees anything, so a test can
  // replace whole parts, such as the notes, and they still arrive in the first snapshot.
  if (change) change(s);
  model->applySnapshotText(dump_json(s));
  model->setTab(2);
  support::sent().clear();
  return model;
}

IslandTask named(const std::string& id, const std::string& title) {
  IslandTask t;
  t.id = id;
  t.title = title;
  return t;
}

// The id is fixed and neither links nor images are set; a test that needs them assigns them to the
// returned note.
IslandNote note(const std::string& text) {
  IslandNote n;
  n.id = "n1";
  n.text = text;
  return n;
}

// Every anchor of the document, in order.
QStringList anchors(const QTextDocument& doc) {
  // Collects link targets fragment by fragment. Qt joins neighbouring text of one format into one
  // fragment, so a link with a uniform look counts once, while a link with mixed formats would be
  // listed several times.
  QStringList out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor()) out << it.fragment().charFormat().anchorHref();
  return out;
}

// A picture of one colour as PNG bytes. The same size and colour give the same bytes here, which
// lets tests compare images with plain equality.
QByteArray png(QSize size, QColor color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The inline pictures of a document: their sizes in document order.
QList<QSizeF> thumbnails(const QTextDocument& doc) {
  QList<QSizeF> sizes;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) {
        const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
        // Each inline image is one character, and equal neighbours share a fragment, so the
        // fragment's length is the number of pictures in it. Counting fragments would miss the
        // second of two identical images side by side.
        for (int i = 0; i < it.fragment().length(); ++i) sizes << QSizeF(f.width(), f.height());
      }
  return sizes;
}

}  // namespace

// Each test builds its own model, tab or document, so they can run alone or in any order. What
// they share is the list behind `support::sent()`; a test that counts messages has to clear it
// after its setup.
class JournalTest : public QObject {
  Q_OBJECT
 private slots:
  void the_open_query_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");  // "-" for none
    QTest::newRow("just opened") << "[["
                                 << "";
    QTest::newRow("typing") << "Met with [[Wri"
                            << "Wri";
    QTest::newRow("closed") << "[[Write]]"
                            << "-";
    // A line feed ends the query, so an unclosed "[[" on one line does not keep the picker open
    // while the next line is typed.
    QTest::newRow("line feed") << "[[Wri\nnext"
                               << "-";
    QTest::newRow("none") << "plain"
                          << "-";
    QTest::newRow("after a closed one") << "[[a]] and [[b"
                                        << "b";
  }
  void the_open_query() {
    QFETCH(QString, text);
    QFETCH(QString, query);
    const auto got = open_reference_query(text);
    // A "-" stands for no query, because an empty query is a real answer: right after "[[" the
    // picker is open with nothing typed yet.
    QCOMPARE(got ? *got : QStringLiteral("-"), query);
  }

  void suggestions_are_six_at_most_and_ignore_case() {
    std::vector<IslandTask> tasks;
    for (int i = 0; i < 8; ++i) tasks.push_back(named("t" + std::to_string(i), "Task " + std::to_string(i)));
    tasks.push_back(named("x", "WRITE the report"));
    // All nine tasks match the empty query, so six shows the cap and not a lack of matches.
    QCOMPARE(reference_suggestions(tasks, "[[").size(), std::size_t(6));
    const auto found = reference_suggestions(tasks, "[[write");
    QCOMPARE(found.size(), std::size_t(1));
    QCOMPARE(found[0]->id, std::string("x"));
    QVERIFY(reference_suggestions(tasks, "no query").empty());
  }

  void links_follow_edits_data() {
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("start");  // -1: dropped
    // "Met [[Plan]] ok": the link covers 4..12.
    QTest::newRow("typed before") << "Hi! Met [[Plan]] ok" << 8;
    QTest::newRow("typed after") << "Met [[Plan]] ok then" << 4;
    // One letter typed between the brackets drops the link: the text it covered is no longer the
    // reference that was recorded.
    QTest::newRow("typed inside") << "Met [[Plans]] ok" << -1;
    QTest::newRow("deleted across") << "Met ok" << -1;
  }
  void links_follow_edits() {
    QFETCH(QString, after);
    QFETCH(int, start);
    // The end is exclusive: "[[Plan]]" is 8 characters, from 4 up to 12. With "Hi! " typed in
    // front both ends move by 4, to 8 and 16, so the length stays 8.
    const auto links = rebase_journal_links({{4, 12, "task:p"}}, "Met [[Plan]] ok", after);
    if (start < 0) {
      QVERIFY(links.empty());
    } else {
      QCOMPARE(links.size(), std::size_t(1));
      QCOMPARE(links[0].start, std::int64_t(start));
      QCOMPARE(links[0].end, std::int64_t(start + 8));
    }
  }

  // Three suggestions: Up from the first row wraps to the third; Return
  // inserts it as a recorded reference.
  void the_picker_moves_and_inserts() {
    auto model = journal_model();
    JournalTab tab(*model);
    tab.setText("Met [[");
    // The base snapshot's task comes first, then t2 and t3, so row 1 is "Write tests". The rows
    // below rely on that order.
    QCOMPARE(tab.view()["suggestions"].toList().size(), 3);
    QVERIFY(tab.editorKey(Qt::Key_Up, Qt::NoModifier, false));
    QCOMPARE(model->referenceIndex(), 2);
    QVERIFY(tab.editorKey(Qt::Key_Down, Qt::NoModifier, false));
    QCOMPARE(model->referenceIndex(), 0);
    // Down from row 2 has just wrapped to row 0; this second Down goes on to row 1, so Return
    // inserts "Write tests" and not the row that Up had reached.
    QVERIFY(tab.editorKey(Qt::Key_Down, Qt::NoModifier, false));
    // Composing text is never taken.
    QVERIFY(!tab.editorKey(Qt::Key_Return, Qt::NoModifier, true));
    // With the picker open, Return picks the row and does not submit the entry, which is why
    // nothing has been sent a few lines below.
    QVERIFY(tab.editorKey(Qt::Key_Return, Qt::NoModifier, false));
    QCOMPARE(tab.text(), QString("Met [[Write tests]] "));
    QCOMPARE(model->journalLinks().size(), std::size_t(1));
    const auto link = model->journalLinks()[0];
    QCOMPARE(link.start, std::int64_t(4));
    // The link covers the title and its four brackets, 11 + 4 = 15 characters from 4 to 19. The
    // space added after the reference lies outside it, so typing on does not touch the link.
    QCOMPARE(link.end - link.start, std::int64_t(QString("Write tests").size() + 4));
    QCOMPARE(link.targetId, std::string("task:t2"));
    QCOMPARE(model->referenceIndex(), 0);
    QVERIFY(support::sent().empty());
    // An edit before the reference moves it.
    tab.setText("So. Met [[Write tests]] ");
    // "So. " adds four characters in front, so the start moves from 4 to 8.
    QCOMPARE(model->journalLinks()[0].start, std::int64_t(8));
  }

  void return_submits_by_the_preference_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("submits");
    QTest::newRow("enter: Return") << "enter" << int(Qt::Key_Return) << 0 << true;
    // Qt marks the keypad's Enter with KeypadModifier, so a test for "no modifiers at all" would
    // wrongly refuse it.
    QTest::newRow("enter: keypad Enter") << "enter" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("enter: Control+Return") << "enter" << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
    QTest::newRow("enter: Shift+Return is a line") << "enter" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
    QTest::newRow("cmdEnter: Return is a line") << "cmdEnter" << int(Qt::Key_Return) << 0 << false;
    QTest::newRow("cmdEnter: Control+Return") << "cmdEnter" << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
    // Shift outweighs Control: in this mode Control alone submits, but both together do not.
    QTest::newRow("cmdEnter: Control+Shift+Return")
        << "cmdEnter" << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
  }
  void return_submits_by_the_preference() {
    QFETCH(QString, mode);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, submits);
    auto model = journal_model();
    QVERIFY(model->preferencesRequest(dump_json(Json{{"preferences", {{"journalSubmit", mode.toStdString()}}}})));
    JournalTab tab(*model);
    // The reference is closed on purpose. An open "[[" would bring up the picker, which takes
    // Return for itself, and the submit rule would not be tested.
    tab.setText("Shipped [[Write tests]] today");
    // Cleared once more after the preference and the text are set, so the count below covers the
    // key press alone.
    support::sent().clear();
    // The return value tells whether the tab took the key. For a false one the editor still has to
    // handle it, which is how Shift+Return can become a new line.
    QCOMPARE(tab.editorKey(key, modifiers, false), submits);
    QCOMPARE(support::sent().size(), std::size_t(submits ? 1 : 0));
    if (submits) {
      const Json sent = parse_json(support::sent().back()).value();
      // The entry goes out with its brackets as typed; the reference is not reduced to its title.
      QCOMPARE(sent["action"], Json("journal"));
      QCOMPARE(sent["text"], Json("Shipped [[Write tests]] today"));
    }
  }

  void an_image_goes_in_at_the_caret() {
    auto model = journal_model();
    JournalTab tab(*model);
    const QString marker{QChar(kImageMarker)};
    tab.setText("a" + marker + "b" + marker + "c");
    // The nth marker in the text belongs to the nth image in this list, so two markers need
    // exactly two images before the insert.
    model->journalImages() = {"one", "two"};
    // Two markers stand before position 4, so the new image must go in at index 2 of the list, and
    // its marker at position 4 of the text. The caret then belongs behind it, at 5.
    tab.setCaret(4);  // after the second image
    model->insertJournalImage("three");
    QCOMPARE(model->journalImages(), (std::vector<QByteArray>{"one", "two", "three"}));
    QCOMPARE(tab.text(), "a" + marker + "b" + marker + marker + "c");
    QCOMPARE(tab.takeCaretAfterInsert(), 5);
    // Taking the caret also clears it, so the editor moves it once per insert; -1 means there is
    // nothing to move.
    QCOMPARE(tab.takeCaretAfterInsert(), -1);
    // With no marker before the caret the image goes to the front of the list. Appending it would
    // pair every marker with the wrong picture.
    tab.setCaret(0);
    model->insertJournalImage("zero");
    QCOMPARE(model->journalImages().front(), QByteArray("zero"));
  }

  void time_labels_data() {
    QTest::addColumn<QString>("at");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("label");
    // The expected label goes through the machine's own time zone, so the test holds wherever it
    // runs.
    const QString local =
        QDateTime::fromString("2024-05-01T09:30:00.000Z", Qt::ISODateWithMs).toLocalTime().toString("HH:mm");
    QTest::newRow("with fraction") << "2024-05-01T09:30:00.000Z" << true << local;
    // A valid time without milliseconds still falls back to "Today": the label expects the form
    // with the fraction.
    QTest::newRow("without fraction") << "2024-05-01T09:30:00Z" << true << "Today";
    QTest::newRow("malformed") << "yesterday-ish" << true << "Today";
    QTest::newRow("Chinese") << "" << false << QString::fromUtf8("今天");
  }
  void time_labels() {
    QFETCH(QString, at);
    QFETCH(bool, english);
    QFETCH(QString, label);
    QCOMPARE(journal_time_label(at, english), label);
  }

  void only_web_links_lead_anywhere_data() {
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("https") << "see [docs](https://example.org/a)" << QStringList{"https://example.org/a"};
    // The scheme is matched without regard to case, but the address is kept as typed.
    QTest::newRow("HTTP upper case") << "[x](HTTP://example.org)" << QStringList{"HTTP://example.org"};
    QTest::newRow("angle link") << "<https://example.org>" << QStringList{"https://example.org"};
    QTest::newRow("javascript") << "[x](javascript:alert(1))" << QStringList{};
    QTest::newRow("file") << "[x](file:///etc/passwd)" << QStringList{};
    // Typing the app's own scheme does not make a link to a task. Such anchors come from
    // "[[title]]" references, which are resolved against the task list.
    QTest::newRow("own task scheme typed") << "[x](zarp-task://t1)" << QStringList{};
  }
  void only_web_links_lead_anywhere() {
    QFETCH(QString, markdown);
    QFETCH(QStringList, links);
    const auto doc = render_journal_text(note(markdown.toStdString()), {}, JournalStyle{});
    QCOMPARE(anchors(*doc), links);
  }

  void blocks_by_their_syntax_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<int>("indent");
    QTest::addColumn<int>("heading");
    QTest::newRow("heading") << "## Plan"
                             << "Plan"
                             << "" << 0 << 2;
    QTest::newRow("seven hashes are text") << "####### x"
                                           << "####### x"
                                           << "" << 0 << 0;
    QTest::newRow("done box") << "  - [X] shipped"
                              << "shipped" << QString::fromUtf8("☑  ") << 1 << 0;
    QTest::newRow("open box") << "* [ ] todo"
                              << "todo" << QString::fromUtf8("☐  ") << 0 << 0;
    // Two spaces make one level, as in the done box above, so 20 spaces would give 10; the
    // expected 8 is the deepest level.
    QTest::newRow("bullet deep") << QString(20, ' ') + "+ deep"
                                 << "deep" << QString::fromUtf8("•  ") << 8 << 0;
    // The marker is rewritten: a number with a parenthesis is shown with a dot, like any other
    // numbered line.
    QTest::newRow("numbered with paren") << "3) third"
                                         << "third"
                                         << "3.  " << 0 << 0;
    QTest::newRow("quote") << "> said"
                           << "said" << QString::fromUtf8("│  ") << 0 << 0;
    QTest::newRow("plain") << "just text"
                           << "just text"
                           << "" << 0 << 0;
  }
  void blocks_by_their_syntax() {
    QFETCH(QString, line);
    QFETCH(QString, text);
    QFETCH(QString, marker);
    QFETCH(int, indent);
    QFETCH(int, heading);
    const JournalBlock b = classify_journal_line(line);
    QCOMPARE(b.text, text);
    QCOMPARE(b.marker, marker);
    QCOMPARE(b.indent, indent);
    QCOMPARE(b.heading, heading);
    // The prefix counts what was cut off in front of the text. For "  - [X] shipped" that is 2
    // spaces, 2 for the bullet and 4 for the box: 15 - 7 = 8.
    QCOMPARE(b.rawPrefix, int(line.size() - text.size()));
  }

  // A recorded link names its task even when titles repeat; without one the
  // title must name exactly one task.
  void references_resolve_to_one_task() {
    const std::vector<IslandTask> tasks{named("a", "Plan"), named("b", "Plan"), named("c", "Ship")};
    IslandNote n = note("[[Plan]] then [[Ship]] and [[Plan]]");
    // The link covers the second "[[Plan]]", which starts at 27 and ends before 35. The first one
    // has no link and two tasks bear its title, so it becomes plain text without an anchor, though
    // its brackets still go.
    n.links = std::vector<JournalLink>{{27, 35, "task:b"}};
    const auto doc = render_journal_text(n, tasks, JournalStyle{});
    QCOMPARE(anchors(*doc), (QStringList{"zarp-task://c", "zarp-task://b"}));
    QCOMPARE(doc->toPlainText(), QString("Plan then Ship and Plan"));
  }

  void markdown_inline_runs() {
    // The underscores inside a_b_c must stay: between letters they are text, not emphasis.
    const auto doc = render_journal_text(note("**bold** *it* `code` ~~gone~~ a_b_c"), {}, JournalStyle{});
    QCOMPARE(doc->toPlainText(), QString("bold it code gone a_b_c"));
    QTextBlock block = doc->begin();
    QStringList kinds;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      // Trimmed because the spaces between the runs may belong to a fragment. Each check needs
      // both the text and its format, so a run that lost its style is absent from the list and the
      // comparison fails.
      const QString text = it.fragment().text().trimmed();
      if (text == "bold" && f.font().weight() >= QFont::DemiBold) kinds << "strong";
      if (text == "it" && f.font().italic()) kinds << "emphasis";
      if (text == "code" && f.font().styleHint() == QFont::Monospace) kinds << "code";
      if (text == "gone" && f.fontStrikeOut()) kinds << "strike";
    }
    QCOMPARE(kinds, (QStringList{"strong", "emphasis", "code", "strike"}));
  }

  void a_table_takes_its_alignments() {
    // The second line gives the alignments and is no row, so two rows remain. The last row has one
    // cell too few: it is filled up with an empty cell, which still takes its column's right
    // alignment. "after" has no bars and ends the table.
    const auto doc = render_journal_text(note("| A | B |\n|:-:|--:|\n| one |\nafter"), {}, JournalStyle{});
    QTextTable* table = nullptr;
    for (QTextFrame* frame : doc->rootFrame()->childFrames())
      if ((table = qobject_cast<QTextTable*>(frame))) break;
    QVERIFY(table);
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->columns(), 2);
    QCOMPARE(table->cellAt(0, 0).firstCursorPosition().blockFormat().alignment(), Qt::AlignHCenter);
    QCOMPARE(table->cellAt(1, 1).firstCursorPosition().blockFormat().alignment(), Qt::AlignRight);
    QCOMPARE(table->cellAt(1, 0).firstCursorPosition().block().text(), QString("one"));
    QCOMPARE(table->cellAt(1, 1).firstCursorPosition().block().text(), QString());
    QVERIFY(doc->toPlainText().endsWith("after"));
  }

  void images_by_name_or_a_placeholder() {
    QTemporaryDir dir;
    QImage big(720, 100, QImage::Format_RGB32);
    big.fill(Qt::red);
    QVERIFY(big.save(dir.filePath("img-1.png")));
    JournalStyle style;
    style.imageDirs = {dir.path()};
    const QString marker{QChar(kImageMarker)};
    IslandNote n = note(("a" + marker + "b" + marker).toStdString());
    // One name for two markers: the first marker finds its file, the second has to show the
    // placeholder.
    n.images = std::vector<std::string>{"img-1"};
    std::map<QString, JournalThumbnail> decoded;
    // Decodes on the spot, so nothing is left waiting. The renderer gets a pointer into the map,
    // which stays valid as more pictures are added because std::map does not move its entries.
    const auto pictures = [&](const QString& file) {
      return &decoded.try_emplace(file, decode_journal_thumbnail(file, 1)).first->second;
    };
    JournalRenderOutcome outcome;
    const auto doc = render_journal_text(n, {}, style, pictures, &outcome);
    QVERIFY(doc->toPlainText().endsWith("[Image]"));
    QVERIFY(outcome.missing);  // the second marker has no name
    QVERIFY(outcome.waiting.isEmpty());
    bool found = false;
    for (auto it = doc->begin().begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (!f.isImageFormat()) continue;
      found = true;
      // 720 × 100 is twice the widest allowed, so both sides are halved to 360 × 50.
      QCOMPARE(f.toImageFormat().width(), 360.0);  // at most 360 wide, scaled as a whole
      QCOMPARE(f.toImageFormat().height(), 50.0);
      // Held at the size it is drawn, not the file's.
      const QImage held = doc->resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).value<QImage>();
      QCOMPARE(held.size(), QSize(360, 50));
    }
    QVERIFY(found);
    // A name that climbs out of the image folder finds nothing, and neither does an empty one.
    QVERIFY(!find_journal_image("../img-1", {dir.path()}));
    QVERIFY(!find_journal_image("", {dir.path()}));
  }

  // Pictures are read at the size they are drawn, times the pixel ratio,
  // never enlarged; what does not decode gives no picture.
  void thumbnails_decode_at_their_drawn_size_data() {
    QTest::addColumn<QSize>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSizeF>("drawn");
    QTest::addColumn<QSize>("pixels");
    // The height decides here: 3000 down to 120 is a factor of 0.04, and 4000 × 0.04 = 160. For
    // the wide screenshot the width decides, 3600 down to 360.
    QTest::newRow("a photo") << QSize(4000, 3000) << "jpg" << 1.0 << QSizeF(160, 120) << QSize(160, 120);
    QTest::newRow("a photo on a dense screen")
        << QSize(4000, 3000) << "jpg" << 2.0 << QSizeF(160, 120) << QSize(320, 240);
    QTest::newRow("a wide screenshot") << QSize(3600, 600) << "png" << 1.0 << QSizeF(360, 60) << QSize(360, 60);
    // Even at a ratio of 2 the image keeps its 40 × 30 pixels; reading it at 80 × 60 would add
    // memory but no detail.
    QTest::newRow("small, never enlarged") << QSize(40, 30) << "png" << 2.0 << QSizeF(40, 30) << QSize(40, 30);
  }
  void thumbnails_decode_at_their_drawn_size() {
    QFETCH(QSize, file);
    QFETCH(QString, format);
    QFETCH(qreal, ratio);
    QFETCH(QSizeF, drawn);
    QFETCH(QSize, pixels);
    QTemporaryDir dir;
    QImage image(file, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = dir.filePath("picture." + format);
    QVERIFY(image.save(path));
    const JournalThumbnail thumbnail = decode_journal_thumbnail(path, ratio);
    QCOMPARE(thumbnail.drawn, drawn);
    QCOMPARE(thumbnail.image.size(), pixels);
    // The name says PNG but the content does not decode. The result is a null image, which callers
    // can test for.
    QFile broken(dir.filePath("broken.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("not a picture") > 0);
    broken.close();
    QVERIFY(decode_journal_thumbnail(broken.fileName(), ratio).image.isNull());
  }

  // The tab renders an entry once, whatever else the snapshots change; only
  // what the entry shows renders it again: its text, the titles of the tasks
  // it names, the look, a picture that has finished decoding.
  void unchanged_entries_are_not_rendered_again() {
    QTemporaryDir dir;
    QImage photo(2000, 1500, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    QVERIFY(photo.save(dir.filePath("img-1.jpg")));
    const QString marker{QChar(kImageMarker)};
    Json notes = Json::array(
        {{{"id", "n1"}, {"text", "About [[Write tests]]"}, {"at", "x"}},
         {{"id", "n2"}, {"text", "Plain words"}, {"at", "x"}},
         {{"id", "n3"}, {"text", ("look " + marker).toStdString()}, {"at", "x"}, {"images", Json::array({"img-1"})}}});
    std::int64_t revision = 1;
    std::string named = "Write tests";
    // Holds `named` and `notes` by reference, so changing either one shows up in the next
    // snapshot. Each call also raises the revision, so every snapshot is newer than the one
    // before.
    const auto snapshot = [&](const std::function<void(Json&)>& change) {
      Json s = support::base_snapshot(++revision);
      s["locale"] = "en";
      s["imageDirs"] = Json::array({dir.path().toStdString()});
      s["tasks"].push_back(support::task("t2", named));
      s["notes"] = notes;
      if (change) change(s);
      return dump_json(s);
    };
    IslandModel model(&support::record_sent, nullptr);
    model.applySnapshotText(snapshot({}));
    model.setTab(2);
    JournalTab tab(model);
    int changes = 0;
    QObject::connect(&tab, &JournalTab::changed, [&] { ++changes; });
    // A failed QVERIFY leaves just this lambda: the test is marked as failed but runs on.
    const auto show_all = [&] {
      for (const char* id : {"n1", "n2", "n3"}) QVERIFY(tab.document(id, 300) != nullptr);
    };
    show_all();
    QCOMPARE(tab.renders(), 3);
    // The picture is not decoded here: the entry shows the placeholder
    // until its thumbnail comes, then renders again with it.
    QVERIFY(thumbnails(*tab.document("n3", 300)).isEmpty());
    // QTRY keeps the event loop running while it waits, so the finished picture can be delivered.
    // The signal is what tells a view to ask for the document again.
    QTRY_VERIFY(changes > 0);
    QTRY_COMPARE(thumbnails(*tab.document("n3", 300)), (QList<QSizeF>{QSizeF(160, 120)}));
    // Three first renders and one more for the entry with the picture; the other two were not
    // touched by its arrival.
    QCOMPARE(tab.renders(), 4);
    QTextDocument* n3 = tab.document("n3", 300);
    const QString picture = QUrl::fromLocalFile(dir.filePath("img-1.jpg")).toString();
    QCOMPARE(n3->resource(QTextDocument::ImageResource, QUrl(picture)).value<QImage>().size(), QSize(160, 120));

    // New snapshots that leave the entries and the task titles alone.
    model.applySnapshotText(snapshot([](Json& s) { s["focusMs"] = 60000; }));
    model.applySnapshotText(snapshot([](Json& s) { s["tasks"][0]["estimate"] = 90; }));
    show_all();
    show_all();
    QCOMPARE(tab.renders(), 4);
    // The same pointer, not just an equal document: a view holding it may keep it.
    QCOMPARE(tab.document("n3", 300), n3);
    // Another width lays the text out again; it does not render it again.
    QVERIFY(tab.document("n2", 200) != nullptr);
    QCOMPARE(tab.renders(), 4);

    // A task's new title renders the entry that names tasks, only.
    named = "Write more tests";
    model.applySnapshotText(snapshot({}));
    show_all();
    QCOMPARE(tab.renders(), 5);
    // The entry's own text.
    notes[1]["text"] = "Other words";
    model.applySnapshotText(snapshot({}));
    show_all();
    QCOMPARE(tab.renders(), 6);
    QCOMPARE(tab.document("n3", 300), n3);
  }

  void heights_and_widths() {
    auto doc = render_journal_text(note(""), {}, JournalStyle{});
    // An empty entry still takes the height of a line, 20, so it does not collapse.
    QCOMPARE(journal_text_height(*doc, 300), 20.0);
    // 48 points go to the margins: 670 - 48 = 622. At 100 that would leave 52, so the lower limit
    // of 140 applies.
    QCOMPARE(journal_text_width(670), 622.0);
    QCOMPARE(journal_text_width(100), 140.0);
  }

  void reference_clicks_select_the_task_and_other_links_do_nothing() {
    auto model = journal_model();
    JournalTab tab(*model);
    QList<QUrl> opened;
    // Replaces the opener with a recorder, so the test starts no browser and can see exactly which
    // addresses would have been opened.
    tab.openUrl = [&](const QUrl& url) { opened << url; };
    tab.openLink("zarp-task://t3");
    QCOMPARE(model->selected(), std::optional<std::string>("t3"));
    QCOMPARE(model->tab(), 0);
    // The task link switched to tab 0. Going back to 2 makes the next check mean something: a link
    // that wrongly acted as a task link would move the tab again.
    model->setTab(2);
    tab.openLink("zarp-task://");
    tab.openLink("javascript:alert(1)");
    QCOMPARE(model->tab(), 2);
    QVERIFY(opened.isEmpty());
    tab.openLink("https://example.org");
    QCOMPARE(opened, (QList<QUrl>{QUrl("https://example.org")}));
  }

  void the_filter_header_names_its_task() {
    auto model = journal_model([](Json& s) {
      s["notes"] =
          Json::array({Json{{"id", "n1"},
                            {"text", "[[Call the bank]]"},
                            {"at", "x"},
                            {"links", Json::array({Json{{"start", 0}, {"end", 17}, {"targetId", "task:t3"}}})}},
                       Json{{"id", "n2"}, {"text", "other"}, {"at", "x"}}});
    });
    JournalTab tab(*model);
    model->setFilter("t3");
    QCOMPARE(tab.view()["header"].toString(), QString::fromUtf8("Entries referencing “Call the bank”"));
    QCOMPARE(tab.view()["entries"].toList(), (QVariantList{"n1"}));
    tab.showAll();
    QCOMPARE(tab.view()["entries"].toList(), (QVariantList{"n1", "n2"}));
    QVERIFY(tab.document("n1", 300));
    // The time "x" cannot be read, so the label falls back to "Today", and a tab sets it apart
    // from the text.
    QVERIFY(tab.document("n1", 300)->toPlainText().startsWith("Today\t"));
  }

  void thumbnail_sizes_data() {
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QSizeF>("shown");
    QTest::newRow("small: never enlarged") << QSizeF(10, 10) << QSizeF(10, 10);
    QTest::newRow("tall: 36 high") << QSizeF(100, 200) << QSizeF(18, 36);
    QTest::newRow("wide: 160 across") << QSizeF(800, 40) << QSizeF(160, 8);
    // Width allows 160 / 200 = 0.8 and height 36 / 100 = 0.36. The smaller factor applies to both
    // sides, giving 72 × 36.
    QTest::newRow("both: the tighter wins") << QSizeF(200, 100) << QSizeF(72, 36);
    QTest::newRow("empty") << QSizeF(0, 0) << QSizeF(0, 0);
  }
  void thumbnail_sizes() {
    QFETCH(QSizeF, image);
    QFETCH(QSizeF, shown);
    QCOMPARE(journal_thumbnail_size(image), shown);
  }

  // The entry's markers become its pictures; read back, the document is the
  // entry again, byte for byte. A marker whose image is missing or broken
  // gives nothing.
  void the_editor_shows_the_images_and_reads_the_entry_back() {
    const QByteArray red = png({200, 100}, Qt::red), blue = png({10, 10}, Qt::blue);
    QTextDocument doc;
    const QString text = QString("one") + QChar(kImageMarker) + "two\nthree" + QChar(kImageMarker) + "four";
    // The sources lead from a picture in the document back to its original bytes. The document
    // shows a 200 × 100 image at 72 × 36, yet the entry read back holds the bytes that went in.
    auto sources = build_editor_text(doc, text, {red, blue});
    QCOMPARE(thumbnails(doc), (QList<QSizeF>{{72, 36}, {10, 10}}));
    QCOMPARE(editor_entry(doc, sources), (EditorEntry{text, {red, blue}}));

    // Broken bytes and a marker without an image: both left out.
    const QString three = QString("a") + QChar(kImageMarker) + "b" + QChar(kImageMarker) + "c" + QChar(kImageMarker);
    // Rebuilding replaces the document's content, so the sources must be replaced with it; the old
    // ones belong to the old pictures. Of three markers, the first has broken bytes and the third
    // no image, so just the middle one survives, paired with blue.
    sources = build_editor_text(doc, three, {QByteArray("not a picture"), blue});
    QCOMPARE(thumbnails(doc).size(), 1);
    QCOMPARE(editor_entry(doc, sources), (EditorEntry{QString("ab") + QChar(kImageMarker) + "c", {blue}}));
  }

  // Deleting a picture in the editor takes its image out of the entry; the
  // others keep their order. A marker character typed in is no image.
  void an_edit_in_the_editor_keeps_the_images_in_step() {
    const QByteArray red = png({20, 20}, Qt::red), green = png({20, 20}, Qt::green), blue = png({20, 20}, Qt::blue);
    QTextDocument doc;
    const QChar m(kImageMarker);
    const auto sources = build_editor_text(doc, QString("x") + m + m + "y" + m, {red, green, blue});
    QTextCursor cursor(&doc);
    // Each picture takes one position: x is at 0, red at 1 and green at 2, so deleting the
    // character after position 2 removes green.
    cursor.setPosition(2);
    cursor.deleteChar();  // the green one
    // Read with the sources from before the edit: the document itself tells which pictures are
    // left, so they need no rebuild after each key.
    QCOMPARE(editor_entry(doc, sources), (EditorEntry{QString("x") + m + "y" + m, {red, blue}}));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString(m) + "z");
    QCOMPARE(editor_entry(doc, sources), (EditorEntry{QString("x") + m + "y" + m + "z", {red, blue}}));
    // Drawn, the pictures show their own colours inline.
    QImage page(200, 60, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    doc.drawContents(&painter);
    painter.end();
    int reds = 0, greens = 0, blues = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QRgb p = page.pixel(x, y);
        // Each comparison adds 0 or 1. The limits leave room for slight blending, while white and
        // black pixels match none of the three colours.
        reds += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
        greens += qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60;
        blues += qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60;
      }
    // 20 × 20 each (a neighbouring glyph may cover an edge pixel).
    QVERIFY2(reds > 380 && reds <= 400, qPrintable(QString::number(reds)));
    QVERIFY2(blues > 380 && blues <= 400, qPrintable(QString::number(blues)));
    QCOMPARE(greens, 0);
  }

  // Setting the edited entry on the tab: images first, so a change that
  // keeps the text (one picture for another) is still told.
  void the_tab_takes_the_edited_entry() {
    auto model = journal_model();
    JournalTab tab(*model);
    int changes = 0;
    QObject::connect(&tab, &JournalTab::changed, [&] { ++changes; });
    const QString text = QString("a") + QChar(kImageMarker);
    tab.setEntry(text, {png({4, 4}, Qt::red)});
    QCOMPARE(tab.text(), text);
    QCOMPARE(tab.images().size(), std::size_t(1));
    const int before = changes;
    // Same text, other picture: comparing the text alone would miss this change and the view would
    // go on showing the red one.
    tab.setEntry(text, {png({4, 4}, Qt::blue)});
    QVERIFY(changes > before);
    QCOMPARE(tab.images()[0], png({4, 4}, Qt::blue));
  }
};

// Fonts, text layout and painting need a GUI application, so the variant without one would not do
// here.
QTEST_MAIN(JournalTest)
#include "journal_test.moc"
