// The map's world: zones, packing, paths, bridges and the per-zone cache;
// the arrow keys' walk over its places.
#include <QtTest>

#include <cmath>
#include <set>

#include "map/map_world.h"
#include "shared/operations.h"

using namespace zarp::native_island;

namespace {

// The defaults put a task in the today zone. overdue is optional because a snapshot may leave it
// out, and absent has to act like false.
IslandTask make(const std::string& id, std::int64_t priority = 2, bool today = true, std::optional<bool> overdue = {}) {
  IslandTask t;
  t.id = id;
  t.title = "Task " + id;
  t.priority = priority;
  t.today = today;
  t.overdue = overdue;
  return t;
}

// All of these have priority 2, so they keep the order t0, t1, t2 and so on, and a task's number
// is also its node index.
std::vector<IslandTask> today_tasks(int n) {
  std::vector<IslandTask> out;
  for (int i = 0; i < n; ++i) out.push_back(make("t" + std::to_string(i)));
  return out;
}

// The point a lone task gets in a zone of that template (row 0 is even).
QPointF lone_point(const std::string& id, double w, double h) {
  // Takes the width and height of one cell and gives a point relative to the zone's corner. The
  // hash shifts the point off the middle, so the place is scattered yet the same on each run: x
  // stays between 0.29 and 0.59 of the width.
  const std::uint32_t hash = stable_hash(id);
  // The cast matters for hashes with the top bit set, where the signed shift keeps the sign and s
  // can be negative. For 0xFFFFFF00 it gives -16 % 13 = -3, while an unsigned shift would give 0
  // and a different height.
  const int s = (static_cast<std::int32_t>(hash) >> 4) % 13;
  return {w * 0.5 - w * 0.06 + w * 0.3 * ((hash % 13) / 12.0 - 0.5), h * 0.5 + h * 0.25 * (s / 12.0 - 0.5)};
}

}  // namespace

// Most tests build a layout from a few tasks and check zones, nodes or connections, where a
// connection is a pair of indices into the node list. Nodes come zone by zone, and by priority
// within a zone, so tests can address them by number. Expected values are worked out again here by
// formula or by trying all pairs.
class MapWorldTest : public QObject {
  Q_OBJECT
 private slots:
  // Regions are kept between calls, so without this a test could be handed places packed for an
  // earlier one, and the pack counts would depend on test order.
  void init() { PackingCache::shared().clear(); }

  void empty_world_keeps_the_templates() {
    const auto layout = build_world_layout({});
    QCOMPARE(layout.zones[0], QRectF(30, 36, 360, 290));
    QCOMPARE(layout.zones[1], QRectF(440, 160, 236, 310));
    QCOMPARE(layout.zones[2], QRectF(70, 370, 290, 140));
    QVERIFY(layout.nodes.empty());
    QVERIFY(layout.connections.empty());
    // The outermost template edges are 440 + 236 = 676 and 370 + 140 = 510, so the world reaches
    // 24 points beyond the right one and 30 beyond the lowest.
    QCOMPARE(map_world_size(layout.zones), QSizeF(700, 540));
  }

  void zones_and_radii_data() {
    QTest::addColumn<bool>("today");
    QTest::addColumn<int>("overdue");  // -1 absent, 0 false, 1 true
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("zone");
    QTest::addColumn<double>("radius");
    QTest::newRow("today") << true << -1 << 1 << 0 << 9.0;
    QTest::newRow("this week") << false << 0 << 2 << 1 << 12.0;
    // Overdue is decided before today: a task that is both goes to zone 2. With neither it goes to
    // zone 1.
    QTest::newRow("overdue and today is due") << true << 1 << 3 << 2 << 15.0;
    QTest::newRow("priority 0 is radius 9") << true << -1 << 0 << 0 << 9.0;
    QTest::newRow("priority -3 is radius 9") << false << -1 << -3 << 1 << 9.0;
    // The radii fit 6 + 3 × priority with the priority held between 1 and 4: 3 gives 15, 0 counts
    // as 1 and gives 9, and 7 counts as 4 and gives 18.
    QTest::newRow("priority 7 is radius 18") << false << 1 << 7 << 2 << 18.0;
  }
  void zones_and_radii() {
    QFETCH(bool, today);
    QFETCH(int, overdue);
    QFETCH(int, priority);
    QFETCH(int, zone);
    QFETCH(double, radius);
    auto t = make("x", priority, today, overdue < 0 ? std::optional<bool>() : std::optional<bool>(overdue == 1));
    const auto layout = build_world_layout({t});
    QCOMPARE(layout.nodes.size(), std::size_t(1));
    QCOMPARE(layout.nodes[0].zone, zone);
    QCOMPARE(layout.nodes[0].radius, radius);
  }

  void one_task_sits_in_its_first_cell() {
    const auto layout = build_world_layout({make("solo")});
    // A zone has three columns, so a cell is 360 / 3 = 120 wide. Its rows share the height less
    // 18, but none is lower than 136 / 3, about 45.3. A single row therefore gets all of 290 - 18
    // = 272.
    const double w = 360.0 / 3, h = std::max(136.0 / 3, 290.0 - 18);
    const QPointF expected = QPointF(30, 36) + lone_point("solo", w, h);
    QCOMPARE(layout.nodes[0].point, expected);
    QVERIFY(layout.connections.empty());
  }

  // Two tasks: one path; the second's link back is the same pair.
  void two_tasks_make_one_path() {
    const auto layout = build_world_layout(today_tasks(2));
    QCOMPARE(layout.connections.size(), std::size_t(1));
    QCOMPARE(layout.connections[0], std::make_pair(0, 1));
  }

  // Every point links to its two nearest; each pair once.
  void paths_join_nearest_neighbours() {
    const auto region = pack_zone(0, [] {
      // Static because the lambda returns pointers into this vector: as a plain local it would be
      // gone before pack_zone reads them.
      static auto tasks = today_tasks(7);
      std::vector<const IslandTask*> out;
      for (auto& t : tasks) out.push_back(&t);
      return out;
    }());
    std::set<std::pair<int, int>> pairs;
    // Each pair is stored with the smaller index first, so an edge listed again in the opposite
    // direction fails the insert as well.
    for (auto [a, b] : region.edges) QVERIFY(pairs.insert({std::min(a, b), std::max(a, b)}).second);
    for (int i = 0; i < 7; ++i) {
      std::vector<std::pair<double, int>> d;
      for (int j = 0; j < 7; ++j)
        if (j != i) d.push_back({QLineF(region.points[i], region.points[j]).length(), j});
      // Sorting by distance puts the two nearest in front. The point itself was left out above,
      // since its distance of 0 would take the first place.
      std::sort(d.begin(), d.end());
      for (int k = 0; k < 2; ++k) QVERIFY(pairs.count({std::min(i, d[k].second), std::max(i, d[k].second)}));
    }
  }

  void nineteen_today_tasks_push_the_due_zone_down() {
    auto tasks = today_tasks(19);
    tasks.push_back(make("late", 2, false, true));
    const auto layout = build_world_layout(tasks);
    // Nineteen tasks in three columns need 7 rows: 7 × 45.33 + 18 = 335.33, which is more than the
    // template's 290, so the zone grows.
    QCOMPARE(layout.zones[0].height(), 7 * (136.0 / 3) + 18);
    // The due zone keeps its 44-point gap below the today zone: 36 + 335.33 + 44 = 415.33 instead
    // of the template's 370. Only its top moves.
    QVERIFY(std::abs(layout.zones[2].top() - (36 + 7 * (136.0 / 3) + 18 + 44)) < 1e-9);
    QCOMPARE(layout.zones[2].left(), 70.0);
    // Eighteen still fit the template.
    PackingCache::shared().clear();
    // Eighteen tasks make 6 rows, and 6 × 136 / 3 + 18 is exactly 290: the last count before the
    // zone has to grow.
    QCOMPARE(build_world_layout(today_tasks(18)).zones[0].height(), 290.0);
  }

  void bridges_go_from_today_to_each_other_zone() {
    std::vector<IslandTask> tasks{make("a"), make("b"), make("w1", 2, false), make("w2", 2, false),
                                  make("d1", 2, false, true)};
    const auto layout = build_world_layout(tasks);
    // Inner paths: today (a, b) one, week one; then the bridges 0→1 and 0→2.
    QCOMPARE(layout.connections.size(), std::size_t(4));
    // Bridges come after all the inner paths, so with two inner paths they are at 2 and 3, each
    // with its today node first.
    const auto bridge1 = layout.connections[2], bridge2 = layout.connections[3];
    QCOMPARE(layout.nodes[bridge1.first].zone, 0);
    QCOMPARE(layout.nodes[bridge1.second].zone, 1);
    QCOMPARE(layout.nodes[bridge2.first].zone, 0);
    QCOMPARE(layout.nodes[bridge2.second].zone, 2);
    // The bridge is the nearest pair.
    double best = 1e9;
    for (const auto& u : layout.nodes)
      for (const auto& v : layout.nodes)
        if (u.zone == 0 && v.zone == 1) best = std::min(best, QLineF(u.point, v.point).length());
    QCOMPARE(QLineF(layout.nodes[bridge1.first].point, layout.nodes[bridge1.second].point).length(), best);
  }

  void empty_today_zone_has_no_bridges() {
    const auto layout = build_world_layout({make("w1", 2, false), make("w2", 2, false), make("d1", 2, false, true)});
    // Bridges start only from today's nodes. With none there, the week and due zones are not
    // joined to each other either.
    QCOMPARE(layout.connections.size(), std::size_t(1));  // the week's own path
  }

  // Priority orders the zone; equal priorities keep snapshot order.
  void priority_orders_each_zone() {
    // The order is by falling priority and stable: mid and mid2 both have 2 and stay as they were
    // given.
    const auto layout = build_world_layout({make("low", 1), make("high", 4), make("mid", 2), make("mid2", 2)});
    QStringList ids;
    for (const auto& n : layout.nodes) ids << QString::fromStdString(n.task.id);
    QCOMPARE(ids, (QStringList{"high", "mid", "mid2", "low"}));
  }

  // A new snapshot that only renames tasks keeps every place; a priority
  // change repacks only its own zone.
  void packing_survives_title_changes() {
    auto tasks = today_tasks(5);
    tasks.push_back(make("w1", 2, false));
    tasks.push_back(make("w2", 2, false));
    const auto before = build_world_layout(tasks);
    const int packs = PackingCache::shared().packs;
    for (auto& t : tasks) {
      t.title += " (renamed)";
      t.notes = "changed";
      // Done is switched as well, so neither the finished state nor the texts may be part of what
      // the cache compares.
      t.done = !t.done;
    }
    const auto after = build_world_layout(tasks);
    QCOMPARE(PackingCache::shared().packs, packs);
    for (std::size_t i = 0; i < before.nodes.size(); ++i) QCOMPARE(after.nodes[i].point, before.nodes[i].point);
    QCOMPARE(after.connections, before.connections);
    tasks[3].priority = 4;
    const auto raised = build_world_layout(tasks);
    // Exactly one more pack: the today zone holding t3 is done again, while the week zone is
    // answered from the cache.
    QCOMPARE(PackingCache::shared().packs, packs + 1);
    QCOMPARE(raised.nodes[0].task.id, std::string("t3"));
    // Five today nodes take the indices 0 to 4, so index 5 is w1, the first of the week zone.
    QCOMPARE(raised.nodes[5].point, before.nodes[5].point);  // the week zone kept its region
  }

  // Right from a node: 100 points ahead on the row (score 100) beats 60
  // ahead and 30 below (60 + 2.2 × 30 = 126); nothing ahead keeps it.
  void arrows_walk_by_score_data() {
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<int>("expected");  // -1: none
    QTest::newRow("right: row beats diagonal") << 1.0 << 0.0 << 1;
    // Node 2 is 30 below and 60 aside, a score of 30 + 2.2 × 60 = 162. It still wins, being the
    // only node ahead in that direction.
    QTest::newRow("down: the diagonal node") << 0.0 << 1.0 << 2;
    QTest::newRow("left: nothing ahead") << -1.0 << 0.0 << -1;
    // Node 3 is 3 points above the start, too little to count as ahead. Nodes almost level with
    // the start are thus not taken for a move up or down.
    QTest::newRow("up: 3 points is not ahead") << 0.0 << -1.0 << -1;
  }
  void arrows_walk_by_score() {
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(int, expected);
    std::vector<WorldNode> nodes(4);
    nodes[0].point = {100, 100};
    nodes[1].point = {200, 100};
    nodes[2].point = {160, 130};
    nodes[3].point = {100, 97};
    const auto got = map_arrow_target(nodes, 0, dx, dy);
    QCOMPARE(got.value_or(-1), expected);
  }

  void equal_scores_keep_the_earlier_node() {
    std::vector<WorldNode> nodes(3);
    nodes[0].point = {0, 0};
    nodes[1].point = {50, 10};
    nodes[2].point = {50, -10};
    // Both nodes score 50 + 2.2 × 10 = 72. A later node has to be strictly better to replace the
    // earlier one, so the result does not waver between equals.
    QCOMPARE(map_arrow_target(nodes, 0, 1, 0).value_or(-1), 1);
  }
};

QTEST_MAIN(MapWorldTest)
#include "map_world_test.moc"
