// The agents' pixel cat: its mood from the sessions, the ready share, and
// the sprite's frames.
#include <QtTest>

#include "shared/agent_cat.h"

using namespace zarp::native_island;

namespace {

// A fixed present, so the ages in the rows below do not depend on when the test runs.
constexpr std::int64_t kNow = 1'750'000'000'000;

// Ages are milliseconds before kNow: 5000 sets updatedMs to kNow - 5000. An age left out leaves
// its field unset, which is a case of its own for "ended" sessions.
CatSession session(const char* status, std::optional<std::int64_t> updatedAgo = {},
                   std::optional<std::int64_t> activeAgo = {}) {
  CatSession s;
  s.status = status;
  if (updatedAgo) s.updatedMs = kNow - *updatedAgo;
  if (activeAgo) s.activeMs = kNow - *activeAgo;
  return s;
}

}  // namespace

class AgentCatTest : public QObject {
  Q_OBJECT
 private slots:
  // Rows with two sessions pin the order of the rules: a question wins over a failure 5 s old, a
  // failure 25 s old still wins over idle, and a running tool wins over compacting.
  void moods_by_the_first_rule_data() {
    QTest::addColumn<std::vector<CatSession>>("sessions");
    QTest::addColumn<int>("mood");
    QTest::newRow("none") << std::vector<CatSession>{} << int(AgentCatMood::Calm);
    QTest::newRow("question before a fresh failure")
        << std::vector<CatSession>{session("question"), session("failed", 5000)} << int(AgentCatMood::Waiting);
    QTest::newRow("old failure and idle")
        << std::vector<CatSession>{session("failed", 25000), session("idle")} << int(AgentCatMood::FailedQuiet);
    // The empty braces skip updatedAgo, so the 30 s count for activeMs. The next row has no active
    // time and falls back to Calm.
    QTest::newRow("ended 30 s ago") << std::vector<CatSession>{session("ended", {}, 30000)} << int(AgentCatMood::Done);
    QTest::newRow("ended without active time") << std::vector<CatSession>{session("ended")} << int(AgentCatMood::Calm);
    QTest::newRow("running a tool") << std::vector<CatSession>{session("runningTool"), session("compacting")}
                                    << int(AgentCatMood::Working);
    QTest::newRow("compacting") << std::vector<CatSession>{session("compacting")} << int(AgentCatMood::Compacting);
  }
  void moods_by_the_first_rule() {
    QFETCH(std::vector<CatSession>, sessions);
    QFETCH(int, mood);
    // Moods are compared as int, the type of the data column, so a failure prints their numbers.
    QCOMPARE(int(agent_cat_mood(sessions, kNow)), mood);
  }

  // The share is ready sessions over those not ended, in eighths: one of three is 2.67 and gives
  // 3, one of nine is 0.89 and gives 1, eight of nine is 7.11 and gives 7. The last two names
  // state the rule behind them: 0 and 8 are kept for none and all.
  void ready_share_in_eighths_data() {
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("eighths");
    QTest::newRow("none") << QStringList{} << 0;
    QTest::newRow("one of two") << QStringList{"ready", "working"} << 4;
    QTest::newRow("one of three") << QStringList{"ready", "working", "idle"} << 3;
    QTest::newRow("all ready, ended ignored") << QStringList{"ready", "ended"} << 8;
    QTest::newRow("one of nine is at least one") << (QStringList{"ready"} << QStringList(8, "working")) << 1;
    QTest::newRow("eight of nine is at most seven") << (QStringList(8, "ready") << "working") << 7;
  }
  void ready_share_in_eighths() {
    QFETCH(QStringList, statuses);
    QFETCH(int, eighths);
    std::vector<CatSession> sessions;
    // Only the status is set, as the share is expected without either time.
    for (const QString& status : statuses) sessions.push_back({status, {}, {}});
    QCOMPARE(ready_eighths(sessions), eighths);
  }

  void the_still_calm_cat() {
    // With motion off the time must not matter, so an arbitrary one is passed; the frame is
    // expected in its rest pose with no offset.
    const AgentCatFrame frame = agent_cat_frame(AgentCatMood::Calm, false, 12345.6);
    QCOMPARE(frame.rows, (QStringList{"#.....#....", "##...##....", "#######....", "#.###.#....", "###+###....",
                                      ".#####..#..", ".#####.#...", ".######...."}));
    QCOMPARE(frame.dx, 0.0);
    QCOMPARE(frame.dy, 0.0);
  }

  void compacting_squashes_on_odd_beats() {
    // 0.5 s falls in the second beat of 0.45 s, so the beat number is 1 and odd.
    const AgentCatFrame frame = agent_cat_frame(AgentCatMood::Compacting, true, 0.5);  // n(0.45) = 1
    QCOMPARE(frame.rows.size(), 8);
    // The squashed cat leaves the top row blank, but the frame keeps its 8 rows of 11 columns.
    QCOMPARE(frame.rows[0], QString(11, '.'));
    QCOMPARE(frame.rows[6][10], QChar('+'));
  }

  void waiting_still_shows_its_mark() {
    const AgentCatFrame frame = agent_cat_frame(AgentCatMood::Waiting, false, 99);
    // The mark stands in the last column: three cells, a gap in row 3, then the dot in row 4. It
    // must show without motion too.
    for (int row : {0, 1, 2, 4}) QCOMPARE(frame.rows[row][10], QChar('#'));
    QCOMPARE(frame.rows[3][10], QChar('.'));
    QCOMPARE(frame.dy, 0.0);
  }

  void the_ready_part_is_the_bottom_rows() {
    const QStringList rows = agent_cat_frame(AgentCatMood::Calm, false, 0).rows;
    // The same split taken from both sides: 4 ready rows are counted from the bottom, and the flag
    // chooses whether that part or the rest is kept.
    const QStringList top = mask_rows(rows, 4, false), bottom = mask_rows(rows, 4, true);
    for (int i = 0; i < 8; ++i) {
      // Masked rows turn into blank rows of full width and are not removed, so the two parts still
      // line up when drawn over each other.
      QCOMPARE(top[i], i < 4 ? rows[i] : QString(11, '.'));
      QCOMPARE(bottom[i], i < 4 ? QString(11, '.') : rows[i]);
    }
  }
  // The clock's look-ahead: the first step at which the frame differs, and
  // none (the limit) for a mood that never moves.
  void the_next_frame_change_data() {
    QTest::addColumn<int>("mood");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("step");
    // An offset from the start time and not a point in time: from 2.5 the tail is back up 0.4 s
    // later, at 2.9.
    QTest::addColumn<double>("next");
    // Calm: the tail drops at 2.5 s of each 3.1 s (nothing else moves before).
    QTest::newRow("calm, the tail") << int(AgentCatMood::Calm) << 0.0 << 0.1 << 2.5;
    QTest::newRow("calm, the tail back up") << int(AgentCatMood::Calm) << 2.5 << 0.1 << 0.4;
    // Working: the paws move at 0.16 s, seen at the grid's 0.2 s tick.
    QTest::newRow("working, the paws") << int(AgentCatMood::Working) << 0.0 << 0.05 << 0.2;
    // 30 is the limit the test passes in, so here it means that no change was found.
    QTest::newRow("failed and quiet, never") << int(AgentCatMood::FailedQuiet) << 0.0 << 0.1 << 30.0;
  }
  void the_next_frame_change() {
    QFETCH(int, mood);
    QFETCH(double, from);
    QFETCH(double, step);
    QFETCH(double, next);
    const double found = agent_cat_next_change(AgentCatMood(mood), from, step, 30);
    // A small tolerance, because steps such as 0.1 have no exact double value.
    QVERIFY2(std::abs(found - next) < 1e-6, qPrintable(QString::number(found)));
    // At the limit there is no change to look at. Below it, the frame at the found time must
    // differ from the first one, while the frame one step earlier must still equal it; a result
    // that is a step late fails here.
    if (found < 30) {
      QVERIFY(agent_cat_frame(AgentCatMood(mood), true, from + found) !=
              agent_cat_frame(AgentCatMood(mood), true, from));
      QVERIFY(agent_cat_frame(AgentCatMood(mood), true, from + found - step) ==
              agent_cat_frame(AgentCatMood(mood), true, from));
    }
  }
  void mood_names_round_trip() {
    // The moods are listed by hand, so a new one must be added here to be covered.
    for (const AgentCatMood mood :
         {AgentCatMood::Calm, AgentCatMood::Working, AgentCatMood::Compacting, AgentCatMood::Waiting,
          AgentCatMood::Done, AgentCatMood::Failed, AgentCatMood::FailedQuiet})
      QCOMPARE(agent_cat_mood_from_name(QString::fromLatin1(agent_cat_mood_name(mood))), mood);
    // An unknown name gives no mood and does not fall back to Calm.
    QCOMPARE(agent_cat_mood_from_name(QStringLiteral("sleepy")), std::nullopt);
  }
};

QTEST_MAIN(AgentCatTest)
#include "agent_cat_test.moc"
