// The focus timer display: a round's end handled once, the meeting warning's
// edges, and the next task's choice.
#include <QtTest>

#include "model/island_model.h"
#include "test_support.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;
namespace support = zarp::native_island::testing;

namespace {

// Deadlines in these tests are offsets from this fixed instant, so no result depends on the
// machine's clock.
constexpr std::int64_t kNow = 1'750'000'000'000;

// Both time hooks are replaced before the first snapshot is applied. The minute is captured by
// value, so the hook stays valid after this function returns; the default of 600 is 10:00.
std::unique_ptr<IslandModel> model_at(int minute = 600) {
  auto model = std::make_unique<IslandModel>(&support::record_sent, nullptr);
  model->nowMs = [] { return kNow; };
  model->minuteOfDay = [minute] { return minute; };
  return model;
}

// Only the deadline varies between tests. The remainingMs of 60000 stays the same even when the
// deadline has passed, so a round's end has to come from the deadline and the clock.
Json running_timer(std::int64_t deadline) {
  return {{"id", "timer-1"},       {"title", "Write the report"}, {"status", "running"},
          {"mode", "focus"},       {"deadline", deadline},        {"remainingMs", 60000},
          {"durationMs", 1500000}, {"target", {{"taskId", "t1"}}}};
}

Json with_timer(std::int64_t revision, std::int64_t deadline) {
  Json s = support::base_snapshot(revision);
  s["timer"] = running_timer(deadline);
  return s;
}

// Has a lastResult but no timer member, which is how a round leaves the snapshot. Whether that
// counts as a finish depends on the deadline the model saw before.
Json finished(std::int64_t revision, const char* resultId) {
  Json s = support::base_snapshot(revision);
  s["lastResult"] = {{"id", resultId}, {"mode", "focus"}};
  return s;
}

}  // namespace

class TimerTest : public QObject {
  Q_OBJECT
 private slots:
  void a_finished_round_is_handled_once() {
    auto model = model_at();
    model->applySnapshotText(dump_json(with_timer(1, kNow - 1000)));
    // The projection already says complete: the island pops up.
    QVERIFY(model->isOpen());
    QCOMPARE(model->notifiedTimer(), std::optional<std::string>("timer-1"));
    // Closed by hand first, since a second pop-up could not be told from an island that was still
    // open.
    model->collapseIsland();
    // The same round then leaves the snapshot: no second pop-up.
    model->applySnapshotText(dump_json(finished(2, "r1")));
    QVERIFY(!model->isOpen());
    QCOMPARE(model->phase(), std::string("end"));
  }

  // The clock stays at kNow, 60 seconds short of the deadline, when the timer goes away. A
  // lastResult in the new snapshot is therefore not enough to open the island or to mark the timer
  // as notified.
  void a_round_that_vanishes_before_its_deadline_is_not_finished() {
    auto model = model_at();
    model->applySnapshotText(dump_json(with_timer(1, kNow + 60000)));
    QVERIFY(!model->isOpen());
    QCOMPARE(model->phase(), std::string("focus"));
    QVERIFY(model->tickRunning());
    QCOMPARE(model->tickInterval(), 500);
    model->applySnapshotText(dump_json(finished(2, "r1")));
    QVERIFY(!model->isOpen());
    QVERIFY(!model->notifiedTimer());
  }

  void a_round_whose_end_is_seen_only_in_the_next_snapshot_is_finished() {
    auto model = model_at();
    std::int64_t now = kNow;
    // The clock is read through a reference, so the assignment further down moves the model's time
    // without replacing the hook.
    model->nowMs = [&now] { return now; };
    model->applySnapshotText(dump_json(with_timer(1, kNow + 1000)));
    QVERIFY(!model->isOpen());
    // This is 1000 ms past the deadline of kNow + 1000. No event loop runs in between, so the
    // model can find the end only while applying the next snapshot, from the round it held before.
    now = kNow + 2000;
    model->applySnapshotText(dump_json(finished(2, "r1")));
    QVERIFY(model->isOpen());
    QCOMPARE(model->notifiedTimer(), std::optional<std::string>("timer-1"));
  }

  // The meeting starts at 14:05, minute 845. The warning begins ten minutes before, at 835, and
  // its last minute is 844; at the start itself it is off again.
  void meeting_soon_edges_data() {
    QTest::addColumn<int>("minute");
    QTest::addColumn<bool>("soon");
    QTest::newRow("13:54") << 13 * 60 + 54 << false;
    QTest::newRow("13:55") << 13 * 60 + 55 << true;
    QTest::newRow("14:04") << 14 * 60 + 4 << true;
    QTest::newRow("14:05") << 14 * 60 + 5 << false;
  }
  void meeting_soon_edges() {
    QFETCH(int, minute);
    QFETCH(bool, soon);
    auto model = model_at(minute);
    Json s = support::base_snapshot();
    s["events"] = {{{"id", "e1"}, {"title", "Review"}, {"startMin", 14 * 60 + 5}, {"endMin", 15 * 60}}};
    model->applySnapshotText(dump_json(s));
    QCOMPARE(model->meetingSoon(), soon);
    // With no timer the tick is 30 seconds, inside and outside the warning alike, against 500 ms
    // while a round runs.
    QCOMPARE(model->tickInterval(), 30000);
  }

  void the_clock_without_a_timer_shows_the_next_rounds_length() {
    auto model = model_at();
    model->applySnapshotText(dump_json(support::base_snapshot()));
    QCOMPARE(model->clock(), std::string("25:00"));
    QCOMPARE(model->phase(), std::string("pick"));
  }

  // First "b" wins on score although "a" has the higher priority, because its due date and shorter
  // estimate are weighed too. Then the today mark puts "a" first whatever the scores are.
  void a_today_task_is_chosen_before_a_higher_score() {
    auto model = model_at();
    Json s = support::base_snapshot();
    Json a = support::task("a", "A");
    a["priority"] = 3;
    Json b = support::task("b", "B");
    b["priority"] = 2;
    b["due"] = "2025-01-01";
    b["estimate"] = 15;
    s["tasks"] = {a, b};
    model->applySnapshotText(dump_json(s));
    QCOMPARE(model->selected(), std::optional<std::string>("b"));  // 31 against 28
    s["tasks"][0]["today"] = true;
    s["revision"] = 2;
    // Selecting an id that no task has makes the next snapshot choose afresh, instead of finding
    // "b" still selected.
    model->selectTask("gone", false);
    model->applySnapshotText(dump_json(s));
    QCOMPARE(model->selected(), std::optional<std::string>("a"));
  }

  // The second snapshot has a newer revision and a valid new locale, and only a task's estimate is
  // missing. Both the old locale and the old revision must survive, so a snapshot is taken whole
  // or not at all.
  void a_snapshot_that_fails_changes_nothing() {
    auto model = model_at();
    Json s = support::base_snapshot();
    s["locale"] = "zh-Hans";
    model->applySnapshotText(dump_json(s));
    QVERIFY(!model->english());
    Json bad = support::base_snapshot(2);
    bad["locale"] = "en";
    bad["tasks"][0].erase("estimate");
    model->applySnapshotText(dump_json(bad));
    QVERIFY(!model->english());
    QCOMPARE(model->snapshot().revision, std::int64_t(1));
  }
};

// The model needs no window here, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TimerTest)
#include "timer_test.moc"
