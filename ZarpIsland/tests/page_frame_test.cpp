// The frame around the tab pages: paddings and scrolling per tab, the map
// page's sizes, the message line's look and the journal's filter; then the
// real IslandPage view, offscreen, reporting its height to the model.
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include <memory>

#include "model/island_model.h"
#include "shared/page_frame.h"
#include "test_support.h"
#include "zarp/checkout/paths.h"

using namespace zarp::native_island;

namespace {

// Builds a note with just its id and links set. With no targets, links stays an optional without a
// value rather than an empty list, so a caller can tell the two apart.
IslandNote note(const std::string& id, std::vector<std::string> targets) {
  IslandNote n;
  n.id = id;
  if (!targets.empty()) {
    // The optional must hold a vector before the loop pushes through it with the arrow.
    n.links.emplace();
    for (auto& t : targets) n.links->push_back({0, 1, t});
  }
  return n;
}

// Searches depth first through childItems, the visual tree, which also holds what a QML Loader
// puts in place. The item itself is tested before its children, and a null item gives null, so the
// result of a failed cast can be passed straight in.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (item == nullptr) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

// An IslandPage of the module's own QML, `height` tall, holding `page`.
std::unique_ptr<QObject> makeFrame(QQmlEngine& engine, int tab, const QByteArray& page, int height = 400) {
  // Compiles a small QML document from text. Its URL lies in the module's QML directory so that
  // the import of "." finds IslandPage there; the text comes from setData, so frame_test.qml is
  // just a base for resolving names.
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport \".\"\nIslandPage { width: 670; height: " + QByteArray::number(height) +
                        "; tab: " + QByteArray::number(tab) + "\n page: Component { " + page + " } }",
                    QUrl::fromLocalFile(QString::fromStdString(
                        zarp::checkout::source_path(ZARP_ISLAND_QML_DIR "/frame_test.qml").string())));
  // create() without a context uses the engine's root context, so callers set the "island"
  // property before they call this. On a QML error the result is null and the errors are logged;
  // callers check it with QVERIFY. The caller owns the root and must let it go before the engine.
  std::unique_ptr<QObject> root(component.create());
  if (!root) qWarning() << component.errorString();
  return root;
}

}  // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data fills the table for
// the slot it is named after, which then runs once per row and fetches the columns by name.
class PageFrameTest : public QObject {
  Q_OBJECT
 private slots:
  void frame_by_tab_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("inset");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("map") << 0 << "map" << 32.0 << 6.0 << 32.0 << true;
    QTest::newRow("focus") << 1 << "focus" << 32.0 << 6.0 << 32.0 << true;
    QTest::newRow("journal") << 2 << "journal" << 32.0 << 6.0 << 32.0 << true;
    QTest::newRow("cat: no top, 20 sides, 24 below") << 3 << "cat" << 20.0 << 0.0 << 24.0 << true;
    QTest::newRow("AI") << 4 << "agents" << 24.0 << 6.0 << 10.0 << true;
    QTest::newRow("coffee") << 5 << "coffee" << 32.0 << 6.0 << 32.0 << true;
    QTest::newRow("menu bar") << 6 << "menuBar" << 32.0 << 6.0 << 32.0 << true;
    QTest::newRow("calendar") << 7 << "calendar" << 32.0 << 6.0 << 32.0 << true;
    QTest::newRow("git: default paddings, no scroll view") << 8 << "git" << 32.0 << 6.0 << 32.0 << false;
    // 12 lies above the tabs listed here and -1 below them; both must give the same paddings as
    // tab 4, so an out-of-range number still yields a usable frame.
    QTest::newRow("unknown number is the AI page") << 12 << "agents" << 24.0 << 6.0 << 10.0 << true;
    QTest::newRow("negative number is the AI page") << -1 << "agents" << 24.0 << 6.0 << 10.0 << true;
  }
  void frame_by_tab() {
    QFETCH(int, tab);
    QFETCH(QString, kind);
    QFETCH(double, inset);
    QFETCH(double, top);
    QFETCH(double, bottom);
    QFETCH(bool, scrolls);
    const auto frame = page_frame(tab);
    QCOMPARE(page_kind_name(frame.kind), kind);
    QCOMPARE(frame.inset, inset);
    // QCOMPARE on doubles allows an error relative to the smaller value, so the cat row's expected
    // 0.0 passes just for an exact zero.
    QCOMPARE(frame.top, top);
    QCOMPARE(frame.bottom, bottom);
    QCOMPARE(frame.scrolls, scrolls);
  }

  void map_sizes_data() {
    QTest::addColumn<int>("fontPt");
    QTest::addColumn<double>("text");
    QTest::addColumn<double>("title");
    QTest::newRow("10") << 10 << 11.0 << 14.0;
    QTest::newRow("11") << 11 << 11.5 << 15.0;
    QTest::newRow("12") << 12 << 12.0 << 16.0;
    // In these rows the title is fontPt + 4, here 13 + 4 = 17, while the text size is picked by
    // case: 10 gives 11, 12 gives 12, and 9, 11 and 13 all give 11.5.
    QTest::newRow("13 has no step of its own") << 13 << 11.5 << 17.0;
    QTest::newRow("9") << 9 << 11.5 << 13.0;
  }
  void map_sizes() {
    QFETCH(int, fontPt);
    QFETCH(double, text);
    QFETCH(double, title);
    QCOMPARE(map_text_size(fontPt), text);
    QCOMPARE(map_title_size(fontPt), title);
  }

  void muted_colour() {
    QCOMPARE(map_muted_color(true), QColor(110, 110, 115));
    QCOMPARE(map_muted_color(false), QColor(142, 142, 147));
  }

  void message_look_data() {
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("action");
    QTest::addColumn<QColor>("color");
    const QColor phase(52, 209, 88);
    QTest::newRow("pending is gray") << true << false << QColor(Qt::gray);
    // Pending decides the colour before the phase is looked at, and the action flag has no say in
    // it: this row expects gray text that is underlined as well.
    QTest::newRow("pending with an action stays gray") << true << true << QColor(Qt::gray);
    QTest::newRow("settled takes the phase colour") << false << false << phase;
    QTest::newRow("an action underlines") << false << true << phase;
  }
  void message_look() {
    QFETCH(bool, pending);
    QFETCH(bool, action);
    QFETCH(QColor, color);
    // Inside the class the slot's own name hides the free function, so the leading :: is needed to
    // reach it.
    const auto look = ::message_look(pending, action, QColor(52, 209, 88));
    QCOMPARE(look.color, color);
    QCOMPARE(look.underlined, action);
    QCOMPARE(look.fontPt, 11.0);
  }

  void journal_filter_data() {
    // The marker stands in for an empty optional, which the QString column can't carry; the test
    // turns it back into "no value" before the call.
    QTest::addColumn<QString>("filter");  // "-" for none
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("no filter lists every note") << "-" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("filter keeps notes linking the task") << "t1" << QStringList{"a", "c"};
    // Note d links the plain text "t2". The filter looks for the id behind the "task:" prefix, so
    // "t2" would match "task:t2" and finds nothing here.
    QTest::newRow("the bare id is not a link") << "t2" << QStringList{};
    QTest::newRow("nobody links it") << "t9" << QStringList{};
  }
  void journal_filter() {
    QFETCH(QString, filter);
    QFETCH(QStringList, ids);
    const std::vector<IslandNote> notes{note("a", {"task:t1"}), note("b", {"task:t3"}),
                                        note("c", {"idea:x", "task:t1"}), note("d", {"t2"})};
    std::optional<std::string> f;
    if (filter != "-") f = filter.toStdString();
    QStringList got;
    // The ids are gathered in the order returned, so the comparison also pins that notes keep
    // their order: a before c for the filter t1.
    for (const auto* n : journal_entries(notes, f)) got << QString::fromStdString(n->id);
    QCOMPARE(got, ids);
  }

  // The message action belongs to its message: a new text drops it.
  void message_action_follows_its_text() {
    IslandModel model(&testing::record_sent, nullptr);
    model.setMessage("Undo?");
    int runs = 0;
    // The action is attached after the text, since setting a text drops whatever action was there.
    model.setMessageAction([&] { ++runs; });
    QVERIFY(model.messageHasAction());
    model.runMessageAction();
    QCOMPARE(runs, 1);
    model.setMessage("Saved");
    QVERIFY(!model.messageHasAction());
    // With the action gone this call must do nothing: runs stays at 1 instead of reaching 2.
    model.runMessageAction();
    QCOMPARE(runs, 1);
  }

  // A failure shows in the palette's red, whatever the focus phase; the next
  // plain message takes the phase colour again.
  void failure_takes_the_failure_colour() {
    IslandModel model(&testing::record_sent, nullptr);
    const QColor phase = model.phaseColor();
    // Were the two colours equal, the comparisons below would pass whichever one the model chose.
    QVERIFY(model.failureColor() != phase);
    model.setFailure("Alt+Space 注册失败（可能被其他应用占用）");
    QCOMPARE(model.messageColor(), model.failureColor());
    // The very text that was just set as a failure now goes in as a plain message. The colour must
    // change even so, which ties it to the setter that was called and not to the words.
    model.setMessage("Alt+Space 注册失败（可能被其他应用占用）");
    QCOMPARE(model.messageColor(), phase);
    model.setFailure("Couldn't register Alt+Space (another app may be using it)");
    QCOMPARE(model.messageColor(), model.failureColor());
    model.setMessage("Saved");
    QCOMPARE(model.messageColor(), phase);
  }

  // The real view: the page sits at its tab's paddings, the message line
  // 12 points under it, and the model learns the whole height.
  void view_reports_its_height_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("message");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("interactive");
    // A 100-point page; a one-line message of 11 points adds 12 + its line.
    QTest::newRow("map") << 0 << false << 32.0 << 6.0 << 138.0 << false;
    // The height is top padding + page + bottom padding: 0 + 100 + 24 = 124 here, 6 + 100 + 10 =
    // 116 for the AI page and 6 + 100 + 32 = 138 for the map.
    QTest::newRow("cat") << 3 << false << 20.0 << 0.0 << 124.0 << false;
    QTest::newRow("AI") << 4 << false << 24.0 << 6.0 << 116.0 << false;
    // The -1 is a placeholder: the message line's height depends on the font, so the test works
    // out the total once the line exists.
    QTest::newRow("map with a message") << 0 << true << 32.0 << 6.0 << -1.0 << false;
  }
  void view_reports_its_height() {
    QFETCH(int, tab);
    QFETCH(bool, message);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, height);
    QFETCH(bool, interactive);
    // The context property holds a plain pointer to the model, so the model is declared before the
    // engine and outlives it and the QML tree.
    IslandModel model(&testing::record_sent, nullptr);
    if (message) model.setMessage("Saved");
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("island", &model);
    auto root = makeFrame(engine, tab, "Item { objectName: \"probe-page\"; implicitHeight: 100 }");
    QVERIFY(root);
    auto* frame = qobject_cast<QQuickItem*>(root.get());
    auto* page = findItem(frame, "probe-page");
    QVERIFY(page);
    const QPointF at = page->mapToItem(frame, QPointF(0, 0));
    QCOMPARE(at.x(), x);
    QCOMPARE(at.y(), y);
    // The page sets no width of its own, so this checks that the frame stretches it between the
    // side paddings: 670 - 2 * 20 = 630 on the cat page.
    QCOMPARE(page->width(), 670 - 2 * x);
    // The line is looked up in both cases because without a message it is hidden, not absent.
    auto* line = findItem(frame, "message");
    QCOMPARE(line->isVisible(), message);
    if (message) {
      QCOMPARE(line->mapToItem(frame, QPointF(0, 0)).y(), y + 100 + 12);
      // For the map this is 6 + 100 + 12 + line height + 32. The last 32 is the map's bottom
      // padding written out, so a message row for a tab with another bottom padding would need its
      // own number.
      height = y + 100 + 12 + line->height() + 32;
    }
    // The height may reach the model after the layout settles, so this polls while events run
    // instead of comparing once.
    QTRY_COMPARE(model.contentHeight(), height);
    // The height is stored together with a tab number, and the expected one is read from the
    // model, since this test hands the row's tab to the frame alone.
    QCOMPARE(model.contentHeightTab(), std::optional<int>(model.tab()));
    QCOMPARE(findItem(frame, "page-scroll")->property("interactive").toBool(), interactive);
  }

  // A page taller than the frame scrolls, except the git board's.
  void tall_pages_scroll_except_git() {
    IslandModel model(&testing::record_sent, nullptr);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("island", &model);
    // On the map the content is 6 + 500 + 32 = 538 points in a frame of 200, so it must scroll.
    // Tab 8 gets the same page and has to stay still because its frame says scrolls is false.
    for (int tab : {0, 8}) {
      auto root = makeFrame(engine, tab, "Item { implicitHeight: 500 }", 200);
      QVERIFY(root);
      auto* scroll = findItem(qobject_cast<QQuickItem*>(root.get()), "page-scroll");
      QCOMPARE(scroll->property("interactive").toBool(), tab != 8);
    }
  }

  // A focus page is disabled while an action waits for its answer.
  void focus_page_waits_for_pending() {
    IslandModel model(&testing::record_sent, nullptr);
    model.applySnapshotText(testing::base_snapshot().dump());
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("island", &model);
    auto root = makeFrame(engine, 1, "Item { implicitHeight: 100 }");
    QVERIFY(root);
    auto* loader = findItem(qobject_cast<QQuickItem*>(root.get()), "page-focus");
    // Checked before the action is sent, so that the disabled state below is known to come from
    // the pending action and not from the start.
    QVERIFY(loader->isEnabled());
    // No answer is fed to the model in this test, so the action stays pending for the checks that
    // follow.
    model.sendAction("pause");
    QVERIFY(model.pending().has_value());
    // Read without waiting: the enabled state must follow the pending action at once.
    QVERIFY(!loader->isEnabled());
  }
};

// The tests create Qt Quick items, so they need the GUI application object that this macro sets
// up, not a bare core one.
QTEST_MAIN(PageFrameTest)
#include "page_frame_test.moc"
