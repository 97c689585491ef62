// The map tab's texts and what its controls, the wheel and the arrows do
// to the model; a step's double click starts a round with that step's id.
#include <QtTest>

#include <cmath>

#include "map/map_tab.h"
#include "map/map_world.h"
#include "model/island_model.h"
#include "test_support.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;
namespace support = zarp::native_island::testing;

namespace {

// The defaults carry into the expected texts below: priority 2 gives "Priority 2", and an estimate
// of 25 with no due text gives "25 min". Neither today nor overdue is set, as the text functions
// take the task alone and no map is built from it.
IslandTask task(std::vector<std::string> steps, std::int64_t estimate = 25, std::string due = "") {
  IslandTask t;
  t.id = "t";
  t.title = "Write";
  t.steps = std::move(steps);
  t.estimate = estimate;
  t.due = std::move(due);
  t.priority = 2;
  return t;
}

// A model on a snapshot of: t1 (steps s1, s2), t2 (no steps) and a done t3.
std::unique_ptr<IslandModel> ready_model() {
  auto model = std::make_unique<IslandModel>(&support::record_sent, nullptr);
  Json snapshot = support::base_snapshot();
  snapshot["locale"] = "en";
  // Relies on the base snapshot already holding t1 at index 0. All three tasks are marked for
  // today, so that they land in the same map zone, which the arrow test over the places needs.
  snapshot["tasks"][0]["today"] = true;
  Json t2 = support::task("t2", "Plan the trip");
  t2["today"] = true;
  Json t3 = support::task("t3", "Done thing");
  t3["done"] = true;
  t3["today"] = true;
  snapshot["tasks"].push_back(t2);
  snapshot["tasks"].push_back(t3);
  model->applySnapshotText(dump_json(snapshot));
  // The record of sent messages outlives a single test, so it is emptied once the snapshot is in.
  // After this a test can count messages from zero.
  support::sent().clear();
  return model;
}

// Needs at least one recorded message, because back() on an empty container is undefined. Call it
// only after an action that sends.
Json last_sent() { return parse_json(support::sent().back()).value(); }

}  // namespace

// Two kinds of test share this class. The text tests call free functions on a hand-made task,
// while the model tests get a fresh model from ready_model(), drive it as the views would and read
// back its state or the last sent JSON. The message record and the packing cache are shared by the
// whole process, so each has to be reset between tests.
class MapTabTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs this before each test function and each data row, so no test sees a layout packed
  // by an earlier one.
  void init() { PackingCache::shared().clear(); }

  void subtitles_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("due");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("agent");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default step and estimate")
        << QStringList{} << "" << 0 << 0.0 << true << QString::fromUtf8("→ Spend two minutes getting started · 25 min");
    QTest::newRow("due wins over the estimate")
        << QStringList{"A"} << "Fri" << 0 << 0.0 << true << QString::fromUtf8("→ A · due Fri");
    // Step is an index from 0. With two steps, 7 is held to the last index 1, which is B.
    QTest::newRow("step past the end shows the last")
        << QStringList{"A", "B"} << "" << 7 << 0.0 << true << QString::fromUtf8("→ B · 25 min");
    QTest::newRow("59 s of agents: no AI part")
        << QStringList{"A"} << "" << 0 << 59.0 << true << QString::fromUtf8("→ A · 25 min");
    QTest::newRow("60 s: one minute") << QStringList{"A"} << "" << 0 << 60.0 << true
                                      << QString::fromUtf8("→ A · 25 min · AI 1 min");
    // Agent time is given in seconds and cut to whole minutes: 150 / 60 = 2.5 shows as 2, not 3.
    // At 59 s the result is 0 and the whole part is dropped.
    QTest::newRow("150 s: two minutes") << QStringList{"A"} << "" << 0 << 150.0 << true
                                        << QString::fromUtf8("→ A · 25 min · AI 2 min");
    QTest::newRow("Chinese due") << QStringList{"甲"} << "周五" << 0 << 0.0 << false
                                 << QString::fromUtf8("→ 甲 · 周五 到期");
  }
  void subtitles() {
    QFETCH(QStringList, steps);
    QFETCH(QString, due);
    QFETCH(int, step);
    QFETCH(double, agent);
    QFETCH(bool, english);
    QFETCH(QString, expected);
    std::vector<std::string> s;
    for (const auto& x : steps) s.push_back(x.toStdString());
    QCOMPARE(task_subtitle(task(s, 25, due.toStdString()), step, english, agent), expected);
  }

  void done_subtitle_and_minutes() {
    auto t = task({});
    t.done = true;
    QCOMPARE(task_subtitle(t, 0, true), QString::fromUtf8("Done · focused under 1 min"));
    // focusMs is in milliseconds and minutes_text takes seconds, both cut downwards. 3599000 ms is
    // 3599 s or 59.98 minutes, so 59 is shown.
    t.focusMs = 3599000;
    QCOMPARE(task_subtitle(t, 0, false), QString::fromUtf8("已完成 · 专注 59 分钟"));
    QCOMPARE(minutes_text(59.9, true), QString("under 1 min"));
    QCOMPARE(minutes_text(60, true), QString("1 min"));
  }

  void overlay_texts() {
    auto t = task({"A", "B", "C"});
    // The counter adds 1 to the index and does not hold it to the count, unlike the subtitle:
    // index 4 of 3 reads "Step 5 of 3".
    QCOMPARE(step_counter(4, 3, true), QString("Step 5 of 3"));
    QCOMPARE(step_counter(0, 1, false), QString::fromUtf8("第 1 / 1 步"));
    QCOMPARE(step_back_label(t, true), QString::fromUtf8("‹ Today"));
    t.project = "Home";
    QCOMPARE(step_back_label(t, false), QString::fromUtf8("‹ Home"));
    // With an empty due text the list has two facts. Setting it appends a third, shown as it
    // stands in either language.
    QCOMPARE(step_facts(t, true), (QStringList{"Priority 2", "Est. 25 min"}));
    t.due = "Fri";
    QCOMPARE(step_facts(t, false),
             (QStringList{QString::fromUtf8("2 优先级"), QString::fromUtf8("预计 25 分钟"), "Fri"}));
  }

  // The mended step: a double click on a row sends exactly one "start"
  // whose "step" is that row's sub-task id, never its text.
  void step_double_click_starts_with_the_step_id() {
    auto model = ready_model();
    // The second argument enters the task instead of only selecting it. Entering sets entry() and
    // the closer zoom of 2.8.
    model->selectTask("t1", true);
    QVERIFY(model->entry());
    QCOMPARE(model->zoom(), 2.8);
    model->stepDoubleClicked(1);
    // A size of 1 also shows that selecting and entering the task sent nothing themselves.
    QCOMPARE(support::sent().size(), std::size_t(1));
    const Json sent = last_sent();
    QCOMPARE(sent["action"].get<std::string>(), std::string("start"));
    QCOMPARE(sent["taskId"].get<std::string>(), std::string("t1"));
    QCOMPARE(sent["step"].get<std::string>(), std::string("s2"));
    QCOMPARE(sent["mode"].get<std::string>(), std::string("focus"));
    QCOMPARE(model->step(), 1);
    QVERIFY(model->entry());  // starting does not leave the task
  }

  // A task shown with the default step sends no step.
  void default_step_sends_none() {
    auto model = ready_model();
    model->selectTask("t2", true);
    model->stepDoubleClicked(0);
    // The key has to be absent, not empty or null: t2 has no sub-task id that could be named.
    QVERIFY(!last_sent().contains("step"));
  }

  void bar_follows_the_selection() {
    auto model = ready_model();
    model->selectTask("t1", false);
    auto bar = model->mapBar();
    QCOMPARE(bar["mainLabel"].toString(), QString("Do this one"));
    QVERIFY(bar["showSwap"].toBool());
    model->selectTask("t1", true);
    bar = model->mapBar();
    QCOMPARE(bar["mainLabel"].toString(), QString("Start from this step"));
    QVERIFY(!bar["showSwap"].toBool());
    // The main button goes by the current selection, so with t1 entered it sends the same "start"
    // action as a double click on a step.
    model->mapMainAction();
    QCOMPARE(last_sent()["action"].get<std::string>(), std::string("start"));
    model->selectTask("t3", false);
    bar = model->mapBar();
    QVERIFY(bar["done"].toBool());
    QVERIFY(!bar["showSwap"].toBool());
    QCOMPARE(bar["mainLabel"].toString(), QString::fromUtf8("View journal ⌃4"));
  }

  // Show another passes over the task; once all are passed over the bar is
  // empty, and Pick again brings the best one back.
  void show_another_and_pick_again() {
    auto model = ready_model();
    model->pickNextTask();
    QVERIFY(model->selected());
    // Two passes are enough for three tasks because the done t3 is not offered: one passes over
    // the first open task, the next the other, and nothing is left to select.
    model->mapShowAnother();
    model->mapShowAnother();
    QVERIFY(!model->selected());
    QCOMPARE(model->mapBar()["title"].toString(), QString("Not feeling any of these?"));
    model->mapPickAgain();
    QVERIFY(model->selected());
    // Picking again has to clear the passed-over list, or the same two tasks would still be ruled
    // out.
    QVERIFY(model->rejected().empty());
  }

  void double_tap_on_a_done_task_opens_its_journal() {
    auto model = ready_model();
    model->mapDoubleTap("t3");
    QCOMPARE(model->tab(), 2);
    QCOMPARE(model->filter(), std::optional<std::string>("t3"));
    // The first double tap moved the model to the journal tab, so the map tab is set again before
    // the open task is tapped.
    model->setTab(0);
    model->mapDoubleTap("t2");
    QCOMPARE(model->selected(), std::optional<std::string>("t2"));
    QVERIFY(model->entry());
  }

  void wheel_zooms_or_pans() {
    auto model = ready_model();
    const auto before = model->mapDirectInputRevision();
    model->mapScroll(0, 10, true);
    // With the last argument true, the vertical delta scales the zoom by exp(0.012 × delta): from
    // 1, a delta of 10 gives exp(0.12), about 1.127. The pan stays untouched.
    QVERIFY(std::abs(model->zoom() - std::exp(0.12)) < 1e-12);
    QCOMPARE(model->pan(), QPointF());
    model->mapScroll(5000, -3, false);
    // The pan limit grows with the zoom, 700 × 1.127 or about 789 here, so 5000 is cut to it. The
    // -3 is within the limit and is taken unscaled.
    QCOMPARE(model->pan(), QPointF(model->zoom() * 700, -3));
    // Each of the two scrolls raises the revision by one, whether it zoomed or panned.
    QCOMPARE(model->mapDirectInputRevision(), before + 2);
    model->mapMagnify(-2);
    QCOMPARE(model->zoom(), 0.5);
  }

  // Locate: the selection (no timer runs), pan back to 0, zoom at least 1.
  void locate_current_task() {
    auto model = ready_model();
    model->selectTask("t2", false);
    model->setMapPan({40, 40});
    // Zooming out first matters: from a zoom already at 1 or more, the check for 1.0 after
    // locating would not show that locating raises it.
    model->mapScroll(0, -100, true);
    QVERIFY(model->zoom() < 1);
    model->locateCurrentTask();
    QCOMPARE(model->pan(), QPointF());
    QCOMPARE(model->zoom(), 1.0);
    QCOMPARE(model->selected(), std::optional<std::string>("t2"));
  }

  // In an entered task Down walks forward and stops at the last step; Up,
  // Left and Right walk back and stop at 0.
  void arrows_walk_the_steps() {
    auto model = ready_model();
    model->selectTask("t1", true);
    // With two steps the index goes 0, 1, 1: the second Down finds no further step.
    model->mapArrow(0, 1);
    model->mapArrow(0, 1);
    QCOMPARE(model->step(), 1);
    // Right takes the index from 1 to 0. Left and Up then find it at 0 and leave it there, so it
    // does not turn negative.
    model->mapArrow(1, 0);
    model->mapArrow(-1, 0);
    model->mapArrow(0, -1);
    QCOMPARE(model->step(), 0);
  }

  // The three today tasks share one row: Right from the leftmost moves on,
  // Left from it stays.
  void arrows_walk_the_places() {
    auto model = ready_model();
    // Packing depends only on the tasks, so a layout built here from the model's own snapshot has
    // the same places as the one the model walks. That lets the test find the leftmost task
    // without fixed coordinates.
    const auto layout = build_world_layout(model->snapshot().tasks);
    const auto leftmost = std::min_element(layout.nodes.begin(), layout.nodes.end(),
                                           [](const auto& a, const auto& b) { return a.point.x() < b.point.x(); });
    // Selected but not entered: this is what makes the arrows move between places instead of
    // between steps.
    model->selectTask(leftmost->task.id, false);
    model->mapArrow(-1, 0);
    QCOMPARE(*model->selected(), leftmost->task.id);
    model->mapArrow(1, 0);
    QVERIFY(*model->selected() != leftmost->task.id);
    QVERIFY(!model->entry());
  }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated .moc has to be included after it.
// Without that include the meta-object is undefined and linking fails.
QTEST_MAIN(MapTabTest)
#include "map_tab_test.moc"
