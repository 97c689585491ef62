// The agents tab's real views (AgentPanel.qml and its rows) over the real
// sessions' model and tab view, offscreen: the rows and their texts, and
// the keyed rows model that changes only what changed, so a row whose
// session did not change keeps its delegate (and with it its hover).
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "../quick_tree.h"
#include "agent_panel_fixture.h"
#include "agent_views_support.h"
#include "agents/hub/agent_sessions_model.h"
#include "model/agent_rows_model.h"
#include "model/agents_view.h"
#include "model/island_model.h"
#include "recording_island.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"

using namespace zarp::native_island;

namespace {

// A row cut down to two values: `id` names it across merges, `title` stands for any value that may
// change.
QVariantMap rowOf(const char* id, const char* title) { return {{"id", id}, {"title", title}}; }

// Reads the model's stored rows in order, so a comparison with a wanted list checks the order as
// well as which rows are there.
QStringList idsOf(const AgentRowsModel& model) {
  QStringList ids;
  for (const QVariantMap& row : model.rows()) ids.append(row.value("id").toString());
  return ids;
}

// The folder is derived from the id, which lets a test aim a hide rule at one session ("beta"
// works in /work/beta). The start lies a minute before the last update: with minutesAgo 5, updated
// is 300 s back and started 360 s back.
AgentSession sessionAt(const QString& id, const QString& prompt, AgentStatus status, int minutesAgo) {
  AgentSession session;
  session.id = id;
  session.source = "claude";
  session.status = status;
  session.cwd = "/work/" + id;
  session.prompt = prompt;
  session.firstPrompt = prompt;
  session.started = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo - 60);
  session.updated = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
  return session;
}

// The texts shown under `item` (none for a missing item).
QStringList textsUnder(QQuickItem* item) {
  QStringList texts;
  // A hidden item ends the walk for its whole subtree, so text that is loaded but not on show is
  // not reported. The null check lets callers pass a lookup's result straight in.
  if (!item || !item->isVisible()) return texts;
  // The QByteArray makes this a comparison of characters, not of pointers. The name must match
  // exactly: an item of another class adds no text of its own, but its children are still walked.
  if (item->metaObject()->className() == QByteArray("QQuickText"))
    if (const QString text = item->property("text").toString(); !text.isEmpty()) texts.append(text);
  // Visual children, not QObject children, are followed, in depth-first order, so the list holds
  // an item's own text before the texts inside it.
  for (QQuickItem* child : item->childItems()) texts += textsUnder(child);
  return texts;
}

// The piece must lie within one text item; a phrase split over two is not found. A missing or
// hidden item gives false, which makes this usable in a polled check while rows are still being
// made.
bool shows(QQuickItem* item, const QString& piece) {
  const QStringList texts = textsUnder(item);
  return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.contains(piece); });
}

}  // namespace

// Each test builds its own models, view and engine, so nothing carries over between them. The
// engine and window are declared after the objects their QML binds to and therefore go first,
// while those objects still live.
class AgentPanelTest : public QObject {
  Q_OBJECT

 private slots:
  // The module's own types the cards use (their hover tips).
  void initTestCase() { zarp::native_island::testing::register_session_view_types(); }

  // A new list merged in: the table's changes become the least moves, and
  // a row whose values stayed is never reported changed.
  void rows_merge_in_place_data() {
    // Every case starts from the rows a, b, c. The three numbers count signals, not rows, and
    // `changed` lists the ids reported through dataChanged.
    QTest::addColumn<QVariantList>("next");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<QStringList>("changed");
    // Equal by value to the rows the test loads first, so merging it in must emit nothing at all.
    const QVariantList same{rowOf("a", "A"), rowOf("b", "B"), rowOf("c", "C")};
    QTest::newRow("nothing changed") << same << 0 << 0 << 0 << QStringList{};
    QTest::newRow("one title") << QVariantList{rowOf("a", "A"), rowOf("b", "B2"), rowOf("c", "C")} << 0 << 0 << 0
                               << QStringList{"b"};
    QTest::newRow("one left") << QVariantList{rowOf("a", "A"), rowOf("c", "C")} << 0 << 1 << 0 << QStringList{};
    // The new row pushes a, b and c down one place each, yet that is one insertion and no move.
    QTest::newRow("one came") << QVariantList{rowOf("n", "N"), rowOf("a", "A"), rowOf("b", "B"), rowOf("c", "C")} << 1
                              << 0 << 0 << QStringList{};
    // From a, b, c to c, a, b: taking c to the top is one move, where shifting a and b below it
    // would be two.
    QTest::newRow("last to top") << QVariantList{rowOf("c", "C"), rowOf("a", "A"), rowOf("b", "B")} << 0 << 0 << 1
                                 << QStringList{};
    // All but insertion at once: c is gone (one removal), b now stands before a (one move), and
    // a's title went from A to A1, so only a is reported changed.
    QTest::newRow("moved and changed") << QVariantList{rowOf("b", "B"), rowOf("a", "A1")} << 0 << 1 << 1
                                       << QStringList{"a"};
  }
  void rows_merge_in_place() {
    QFETCH(QVariantList, next);
    AgentRowsModel model;
    model.setRows({rowOf("a", "A"), rowOf("b", "B"), rowOf("c", "C")});
    // The spies are attached after the first setRows, so the initial fill is not counted.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QStringList changed;
    // Only the first index of the reported range is read, and its id is taken while the signal is
    // being delivered. A range over several rows would be noted under its first row alone.
    connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& from, const QModelIndex&) {
      changed.append(from.data(AgentRowsModel::IdRole).toString());
    });
    model.setRows(next);
    QStringList wanted;
    for (const QVariant& row : next) wanted.append(row.toMap().value("id").toString());
    QCOMPARE(idsOf(model), wanted);
    // The ids were compared just above, and a failed QCOMPARE leaves the test, so both lists have
    // the same length here and the index is in range.
    for (qsizetype i = 0; i < next.size(); ++i) QCOMPARE(model.rows()[i], next[i].toMap());
    // QTEST compares with the column of that name and needs the same type, hence the casts from
    // the spies' size type to int.
    QTEST(int(inserted.size()), "inserted");
    QTEST(int(removed.size()), "removed");
    QTEST(int(moved.size()), "moved");
    QTEST(changed, "changed");
    // A reset would leave the right rows too, so the checks on content cannot see it, but it makes
    // a view throw away all its delegates.
    QCOMPARE(reset.size(), 0);
  }

  // Gemini's mark carries its three colour layers, WorkBuddy's its glow and
  // highlight, all drawn in the rows (saved under ZARP_SCREENSHOTS).
  void the_marks_of_gemini_and_workbuddy_draw_their_layers() {
    QTemporaryDir dir;
    RecordingIsland host;
    AgentSessionsModel agents(dir.filePath("home"), host, nullptr);
    agents.terminalProbe = [](const QString&) { return true; };
    agents.setAgentHooks(true);
    AgentSession gemini = sessionAt("gem", "Sort the photos", AgentStatus::ready, 1);
    gemini.source = "gemini";
    AgentSession buddy = sessionAt("bud", "Tidy the notes", AgentStatus::ready, 2);
    buddy.source = "workbuddy";
    // The sessions go in before the view is built, because its rows are read right after
    // construction without waiting.
    agents.setAgents({{"gem", gemini}, {"bud", buddy}});
    IslandModel island([](const char*) {}, nullptr);
    AgentsView view(agents, island);
    QVariantMap geminiRow, buddyRow;
    // The rows are picked by id, not by position. One that is not found stays an empty map and
    // fails the checks on its values.
    for (const QVariantMap& map : view.rowsModel()->rows()) {
      if (map.value("id") == "gem") geminiRow = map;
      if (map.value("id") == "bud") buddyRow = map;
    }
    // The count comes first because the next line takes the third layer by index.
    QCOMPARE(geminiRow.value("layers").toList().size(), 3);
    QCOMPARE(geminiRow.value("layers").toList()[2].toMap().value("fadeAt").toDouble(), 0.46);
    QVERIFY(!buddyRow.value("highlight").toString().isEmpty());
    QObject controller;
    QQmlEngine engine;
    // The names must be in the context before setSource, since the bindings look them up as the
    // QML loads.
    engine.rootContext()->setContextProperty("agents", &view);
    engine.rootContext()->setContextProperty("island", &island);
    engine.rootContext()->setContextProperty("controller", &controller);
    QQuickView window(&engine, nullptr);
    window.setColor(Qt::black);
    window.resize(440, 160);
    window.setSource(QUrl::fromLocalFile(
        QString::fromStdString(zarp::checkout::source_path("ZarpIsland/qml/agents/AgentPanel.qml").string())));
    // rootObject() is null when the QML failed to load, so the status is checked before the root
    // is used.
    QCOMPARE(window.status(), QQuickView::Ready);
    // This window keeps Qt's default resize mode, in which the view follows its root item, so the
    // width is set on the root.
    window.rootObject()->setWidth(420);
    window.show();
    QTRY_VERIFY(zarp::native_island::testing::find_item(window.rootObject(), "agent-row-gem"));
    // Without the variable the pictures are skipped and the checks still run. With it, a folder
    // that cannot be written to fails the test.
    if (const QString folder = qEnvironmentVariable("ZARP_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(300);
      QVERIFY(window.grabWindow().save(folder + "/island-agent-marks.png"));
    }

    // A drag shows the row moving under the pointer, the other giving way;
    // the drop stores the order it showed.
    const QString first = view.rowsModel()->rows()[0].value("id").toString();
    // The two ids come from the rows as they stand, so the drag does not depend on which session
    // is listed first.
    const QString second = view.rowsModel()->rows()[1].value("id").toString();
    QQuickItem* top = zarp::native_island::testing::find_item(window.rootObject(), "agent-row-" + first);
    QQuickItem* other = zarp::native_island::testing::find_item(window.rootObject(), "agent-row-" + second);
    QVERIFY(top && other);
    QTest::qWait(300);  // the rows at rest
    // The press lands in the middle of the row's width, 12 pixels below its top edge, in scene
    // coordinates, which are the window's own.
    QPoint at = top->mapToScene(QPointF(top->width() / 2, 12)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, at);
    // Twelve steps of 5 pixels move the pointer 60 pixels down, with a pause after each so that
    // the events and animations run. The row has to shift by more than 40, which leaves up to 20
    // pixels for the drag to take hold.
    for (int i = 0; i < 12; ++i) {
      at.ry() += 5;
      QTest::mouseMove(&window, at);
      QTest::qWait(15);
    }
    QTRY_VERIFY(top->property("dragShift").toDouble() > 40);
    // The shifts have opposite signs: the dragged row goes down, the other up into the place it
    // left.
    QVERIFY(other->property("dragShift").toDouble() < 0);
    if (const QString folder = qEnvironmentVariable("ZARP_SCREENSHOTS"); !folder.isEmpty())
      QVERIFY(window.grabWindow().save(folder + "/island-agent-drag.png"));
    // The picture above is taken with the button still down; only this release ends the drag. With
    // rows gem, bud before it, the stored order becomes bud, gem.
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, at);
    QTRY_COMPARE(agents.manualOrder(), (QStringList{second, first}));
  }

  // Sixty sessions: the list holds them all but makes only the rows in
  // sight (and a screen's worth around them); scrolled to the end, the
  // last row is made and the first ones go.
  void a_long_list_makes_only_the_rows_in_sight() {
    testing::AgentPanelFixture f;
    AgentSessionMap sessions;
    // The ids are padded to two digits (s00 to s59), so they sort as text the way they do as
    // numbers. Each session is a minute older than the one before, so no two share an update time.
    for (int i = 0; i < 60; ++i) {
      const QString id = QString("s%1").arg(i, 2, 10, QChar('0'));
      sessions[id] = sessionAt(id, "Task " + id, AgentStatus::ready, i + 1);
    }
    f.agents.setAgents(sessions);
    f.showPanel(420, 760);
    QCOMPARE(f.window.status(), QQuickView::Ready);
    QQuickItem* list = zarp::native_island::testing::find_item(f.window.rootObject(), "agent-list");
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 60);
    // A ListView parents its delegates to its content item, not to itself, so they are counted
    // there.
    auto* rows = list->property("contentItem").value<QQuickItem*>();
    QVERIFY(rows);
    // Counts afresh on each call, so it can be polled. Children of the content item that are not
    // rows are left out by the name's prefix.
    const auto made = [&] {
      int n = 0;
      for (QQuickItem* child : rows->childItems()) n += child->objectName().startsWith("agent-row-") ? 1 : 0;
      return n;
    };
    // At least one row must exist before the upper limit means anything; an empty list would pass
    // it with 0.
    QTRY_VERIFY(made() > 0);
    QVERIFY2(made() < 30, qPrintable(QString("%1 of 60 rows made").arg(made())));
    const QStringList order = sessionIds(f.agents.displayed());
    QVERIFY(zarp::native_island::testing::find_item(list, "agent-row-" + order.first()));
    QVERIFY(!zarp::native_island::testing::find_item(list, "agent-row-" + order.last()));
    // The method is called by its name at run time, so a wrong name would show only as the wait
    // below running out.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_VERIFY(zarp::native_island::testing::find_item(list, "agent-row-" + order.last()));
    zarp::native_island::testing::save_shot(f.window, "agent-list-long-end");
    // Polled on its own, as the first row may be let go later than the last one is made. The limit
    // after it shows that scrolling does not pile up rows.
    QTRY_VERIFY(!zarp::native_island::testing::find_item(list, "agent-row-" + order.first()));
    QVERIFY2(made() < 30, qPrintable(QString("%1 rows made at the end").arg(made())));
  }

  void panel_shows_the_sessions_and_keeps_unchanged_rows() {
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    QDir().mkpath(home);
    RecordingIsland host;
    SettingsStore store(dir.filePath("settings.ini"));
    AgentSessionsModel agents(home, host, &store);
    agents.terminalProbe = [](const QString&) { return true; };
    agents.setAgentHooks(true);
    QVERIFY(agents.hooksInstalled());
    agents.setAgents({{"alpha", sessionAt("alpha", "Refactor the parser", AgentStatus::working, 1)},
                      {"beta", sessionAt("beta", "Write the release notes", AgentStatus::ready, 5)}});

    IslandModel island([](const char*) {}, nullptr);
    AgentsView view(agents, island);
    QObject controller;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("agents", &view);
    engine.rootContext()->setContextProperty("island", &island);
    engine.rootContext()->setContextProperty("controller", &controller);
    QQuickView window(&engine, nullptr);
    window.resize(440, 600);
    window.setSource(QUrl::fromLocalFile(
        QString::fromStdString(zarp::checkout::source_path("ZarpIsland/qml/agents/AgentPanel.qml").string())));
    QCOMPARE(window.status(), QQuickView::Ready);
    window.rootObject()->setWidth(420);
    window.show();
    // What follows looks for rows by name, so the layout is pinned down first.
    QCOMPARE(view.panel().value("layout").toString(), QStringLiteral("list"));

    QQuickItem* root = window.rootObject();
    // Looks the row up anew on every call and gives null once it is gone, so it can be polled
    // while the list changes.
    auto rowItem = [&](const char* id) {
      return zarp::native_island::testing::find_item(root, QStringLiteral("agent-row-") + id);
    };
    QTRY_VERIFY(rowItem("alpha") && rowItem("beta"));
    QVERIFY2(shows(rowItem("alpha"), "Refactor the parser"), qPrintable(textsUnder(rowItem("alpha")).join(" | ")));
    QVERIFY(shows(rowItem("beta"), "Write the release notes"));
    // The rows stand in the list's order.
    const QStringList order = sessionIds(agents.displayed());
    QCOMPARE(order.size(), 2);
    // Positions are compared in scene coordinates and polled, since rows may still be moving to
    // their places.
    QTRY_VERIFY(rowItem(qPrintable(order[0]))->mapToScene({0, 0}).y() <
                rowItem(qPrintable(order[1]))->mapToScene({0, 0}).y());

    // A QPointer turns null when its item is destroyed, so a new delegate that happens to get the
    // old address cannot pass for the old one.
    QPointer<QQuickItem> betaBefore = rowItem("beta");
    QPointer<QQuickItem> alphaBefore = rowItem("alpha");
    // A copy of the current sessions with only alpha altered, so beta comes back with the same
    // values and its row has no reason to change.
    AgentSessionMap next = agents.agents();
    next["alpha"].prompt = "Now the lexer";
    next["alpha"].updated = QDateTime::currentDateTimeUtc();
    agents.setAgents(next);
    // Waiting for the new text first proves the update has reached the view; comparing the
    // delegates earlier would succeed without testing anything.
    QTRY_VERIFY(shows(rowItem("alpha"), "Now the lexer"));
    QCOMPARE(rowItem("beta"), betaBefore.data());
    QCOMPARE(rowItem("alpha"), alphaBefore.data());  // changed in place, not made again

    // A hide rule on beta's folder takes its row away and leaves alpha's.
    agents.addHiddenRule("/work/beta", false);
    QTRY_VERIFY(!rowItem("beta"));
    QCOMPARE(rowItem("alpha"), alphaBefore.data());
    // Either of the two texts is accepted, but it must be the whole text of an item, unlike the
    // partial match of `shows`.
    QVERIFY(textsUnder(root).contains(QStringLiteral("⊘ Manage hide rules")) ||
            textsUnder(root).contains(QStringLiteral("⊘ 1 hidden sessions")));
  }

  // A stopped turn's step strip under its row: the step's text in the
  // question, "Check off" answering with the session. With ZARP_SCREENSHOTS
  // naming a folder it saves the panel (island-agent-step.png, -zh in Chinese).
  void the_step_strip_asks_to_check_off_the_step() {
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    QDir().mkpath(home);
    RecordingIsland host;
    SettingsStore store(dir.filePath("settings.ini"));
    AgentSessionsModel agents(home, host, &store);
    agents.terminalProbe = [](const QString&) { return true; };
    agents.setAgentHooks(true);
    AgentSession alpha = sessionAt("alpha", "Refactor the parser", AgentStatus::ready, 1);
    // These ids tie the session to the snapshot below, where task T lists S1 among its steps and
    // S1 is a task of its own. Beta gets neither and must show no strip.
    alpha.taskId = "T";
    alpha.stepPrompt = "S1";
    agents.setAgents(
        {{"alpha", alpha}, {"beta", sessionAt("beta", "Write the release notes", AgentStatus::working, 5)}});

    // One switch for both the snapshot's locale and the wording expected later, so they cannot
    // disagree. An unset LANGUAGE means English.
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    IslandModel island([](const char*) {}, nullptr);
    auto task = [](const char* id, const char* title, zarp::Json stepIds) {
      zarp::Json t{
          {"id", id},      {"title", title}, {"projectId", ""}, {"project", ""}, {"priority", 0},
          {"estimate", 0}, {"due", ""},      {"done", false},   {"today", true}, {"steps", zarp::Json::array()},
          {"notes", ""},   {"focusMs", 0}};
      // A null leaves the key out altogether instead of writing a null value, as for S1, which has
      // no steps.
      if (!stepIds.is_null()) t["stepIds"] = stepIds;
      return t;
    };
    const zarp::Json snapshot{{"revision", 1},
                              {"enabled", true},
                              {"calendarGranted", true},
                              {"rounds", 0},
                              {"focusMs", 0},
                              {"notes", zarp::Json::array()},
                              {"ideas", zarp::Json::array()},
                              {"events", zarp::Json::array()},
                              {"locale", english ? "en" : "zh-CN"},
                              {"tasks", zarp::Json::array({task("T", "Ship the parser", zarp::Json::array({"S1"})),
                                                           task("S1", "Write the lexer tests", nullptr)})}};
    island.applySnapshotText(zarp::dump_json(snapshot));
    // Two tasks, since the step counts beside its parent. A snapshot that was not taken in stops
    // the test here, not later at a strip that never appears.
    QCOMPARE(island.snapshot().tasks.size(), std::size_t(2));
    AgentsView view(agents, island);
    QStringList confirmed;
    // Records the answer in place of acting on it, so the click can be checked by the id it
    // passes.
    view.confirmStep = [&](const QString& id) { confirmed << id; };
    QObject controller;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("agents", &view);
    engine.rootContext()->setContextProperty("island", &island);
    engine.rootContext()->setContextProperty("controller", &controller);
    QQuickView window(&engine, nullptr);
    window.setColor(Qt::black);
    window.resize(440, 220);
    window.setSource(QUrl::fromLocalFile(
        QString::fromStdString(zarp::checkout::source_path("ZarpIsland/qml/agents/AgentPanel.qml").string())));
    QCOMPARE(window.status(), QQuickView::Ready);
    window.rootObject()->setWidth(420);
    window.show();
    QQuickItem* root = window.rootObject();
    QTRY_VERIFY(zarp::native_island::testing::find_item(root, "agent-step-alpha"));
    QQuickItem* strip = zarp::native_island::testing::find_item(root, "agent-step-alpha");
    QVERIFY(strip->isVisible());
    // Beta's strip item exists but is hidden, so the check is on its visibility and not on its
    // absence.
    QVERIFY(!zarp::native_island::testing::find_item(root, "agent-step-beta")->isVisible());
    const QString question = english ? QString("Did this turn finish \u201CWrite the lexer tests\u201D?")
                                     : QString("这一轮做完了「Write the lexer tests」吗？");
    QVERIFY2(textsUnder(strip).contains(question), qPrintable(textsUnder(strip).join(" | ")));
    // The row names its linked task among its items.
    const QStringList rowTexts = textsUnder(zarp::native_island::testing::find_item(root, "agent-row-alpha"));
    // Only the start of the title is matched, so the check does not depend on how the rest is
    // shown.
    QVERIFY2(std::any_of(rowTexts.begin(), rowTexts.end(), [](const QString& t) { return t.startsWith("▸ Ship the"); }),
             qPrintable(rowTexts.join(" | ")));
    if (const QString folder = qEnvironmentVariable("ZARP_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(300);
      QVERIFY(window.grabWindow().save(folder + (english ? "/island-agent-step.png" : "/island-agent-step-zh.png")));
    }
    QQuickItem* checkOff = zarp::native_island::testing::find_item(root, "agent-step-check-off-alpha");
    // The rows glide into place: click once the button stands still.
    QPointF last(-1, -1);
    // Each poll compares the button's place with that of the poll before; the start value of (-1,
    // -1) keeps the first look from counting as still. The width check rules out a button not yet
    // laid out, which would stand still too.
    QTRY_VERIFY([&] {
      const QPointF now = checkOff->mapToScene({0, 0});
      const bool still = now == last && checkOff->width() > 0;
      last = now;
      return still;
    }());
    // The centre is worked out at the moment of the click, from where the button came to rest.
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                      checkOff->mapToScene(QPointF(checkOff->width() / 2, checkOff->height() / 2)).toPoint());
    // The answer carries the session's id, not the step's S1, and the list must hold it just once.
    QTRY_COMPARE(confirmed, QStringList{"alpha"});
  }
};

// The Quick windows need the application object this main creates. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(AgentPanelTest)
#include "agent_panel_test.moc"
