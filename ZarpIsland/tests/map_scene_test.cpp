// The map's picture: the curves, pixel art, idea dots and labels, and the
// whole scene rendered into a QImage.
#include <QImage>
#include <QtTest>

#include <cmath>

#include "map/map_scene.h"
#include "records/palette.h"

using namespace zarp::native_island;

namespace {

// An `overdue` left unset stays an empty optional, which is distinct from an explicit false.
// Priority and `today` are fixed, so tasks differ only in id, title, `done` and `overdue`.
IslandTask make(const std::string& id, bool done = false, std::optional<bool> overdue = {}) {
  IslandTask t;
  t.id = id;
  t.title = "Task " + id;
  t.priority = 3;
  t.today = true;
  t.done = done;
  t.overdue = overdue;
  return t;
}

// The transparent fill is needed because a new QImage holds uninitialised pixels. The default size
// must equal the view size given to `target_camera`, or camera coordinates would not match image
// pixels.
QImage render(const MapSceneInput& in, QSize size = QSize(600, 236)) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  render_map_scene(painter, QSizeF(size), in);
  return image;
}

}  // namespace

class MapSceneTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs this before each test function and each data row. The packing cache is shared by
  // the whole process, so without clearing it one case could see what another left behind.
  void init() { PackingCache::shared().clear(); }

  void pixel_art_fills_palette_cells_only() {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixels are read.
      QPainter p(&image);
      // With origin (1, 1) and cells 2 pixels wide, column c starts at x = 1 + 2c: '#' at 1, '.'
      // at 3, 'x' at 5. The second row starts at y = 3.
      draw_pixel_art(p, {"#.x", "##"}, {{'#', Qt::red}}, 1, 1, 2);
      draw_pixel_art(p, {"##"}, {}, 0, 6, 2);  // an empty palette draws nothing
    }
    QCOMPARE(image.pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(image.pixelColor(3, 1).alpha(), 0);  // '.'
    QCOMPARE(image.pixelColor(5, 1).alpha(), 0);  // 'x' is not in the palette
    QCOMPARE(image.pixelColor(3, 3), QColor(Qt::red));
    QCOMPARE(image.pixelColor(0, 6).alpha(), 0);
  }

  void mix_rounds_on_the_255_scale() {
    // Half of 255 is 127.5, which rounds up to 128.
    QCOMPARE(mix_color(QColor(0, 0, 0), QColor(255, 255, 255), 0.5), QColor(128, 128, 128));
    QCOMPARE(mix_color(QColor(10, 20, 30), QColor(110, 120, 130), 0.25), QColor(35, 45, 55));
    // An amount of 0 returns the first colour unmixed, so the result shows what replaced the
    // invalid one.
    QCOMPARE(mix_color(QColor(), QColor(0, 0, 0), 0), QColor(255, 255, 255));  // invalid counts as white
  }

  void pulse_steps_and_breath() {
    const auto [o0, s0] = map_pulse(0, 1, 0);
    QCOMPARE(o0, 1.0);
    QCOMPARE(s0, 1.0);
    const auto [o1, s1] = map_pulse(0.3, 1, 0);  // the second keyframe
    QVERIFY(std::abs(o1 - 0.75) < 1e-9 && std::abs(s1 - 0.88) < 1e-9);
    QCOMPARE(reticle_breath(0), 1.0);
    QVERIFY(std::abs(reticle_breath(0.8) - 1.08) < 1e-9);
    QVERIFY(reticle_breath(0.4) > 1 && reticle_breath(0.4) < 1.08);
  }

  void idea_dots_are_fixed_and_few() {
    const auto zones = build_world_layout({}).zones;
    const auto a = idea_dot_positions(3, zones, 700, 540);
    QCOMPARE(a, idea_dot_positions(3, zones, 700, 540));
    // The count is an upper bound: fewer dots than asked for is a valid result.
    QVERIFY(a.size() <= 3);
    // A request for 20 is capped at 8.
    QCOMPARE(idea_dot_positions(20, zones, 700, 540).size(), std::size_t(8));
    // Each zone is grown by 8 on every side, so dots must also keep that distance from its edge.
    for (const QPointF& d : idea_dot_positions(20, zones, 700, 540))
      for (const auto& z : zones) QVERIFY(!z.adjusted(-8, -8, 8, 8).contains(d));
    QVERIFY(idea_dot_positions(0, zones, 700, 540).empty());
  }

  // The functions run while the table is built, so the test body only compares strings. The last
  // argument of the caption and title calls picks English (true) or Chinese (false).
  void labels_and_captions_data() {
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    const QDateTime at(QDate(2026, 12, 18), QTime(9, 5));
    QTest::newRow("9 characters stay whole") << map_place_label("123456789") << "123456789";
    QTest::newRow("10 characters are cut") << map_place_label("1234567890") << QString::fromUtf8("123456789…");
    QTest::newRow("one place") << map_caption(at, 1, true) << QString::fromUtf8("09:05 · 1 place");
    QTest::newRow("no places") << map_caption(at, 0, true) << QString::fromUtf8("09:05 · 0 places");
    QTest::newRow("Chinese unit") << map_caption(at, 1, false) << QString::fromUtf8("09:05 · 1 个地点");
    QTest::newRow("title") << map_title(at, true) << QString::fromUtf8("Dec · Week 51");
    QTest::newRow("title, Chinese") << map_title(at, false) << QString::fromUtf8("十二月 · 第 51 周");
  }
  void labels_and_captions() {
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
  }

  void tap_squares() {
    QCOMPARE(map_tap_size(1, 5), 52.0);
    QCOMPARE(map_tap_size(0.3, 5), 28.0);
    // Here the product decides: 2 * 3.1 * 18 + 12 = 123.6. The two cases above expect fixed sizes
    // that shrink with the first argument.
    QCOMPARE(map_tap_size(2, 18), 2 * 3.1 * 18 + 12);
  }

  void accents_by_hash_and_overdue() {
    const IslandColors colors = colors_from_tone(builtin_tone());
    const QColor red(colors.red.r, colors.red.g, colors.red.b);
    // Being overdue takes precedence over the colour derived from the id.
    QCOMPARE(task_accent_color(make("x", false, true), colors), red);
    QCOMPARE(task_accent_color(make("x"), colors), task_accent_color(make("x"), colors));
  }

  // The scene paints the place, and the reticle's brackets unless a task is
  // entered; an overdue place is not drawn like an open one.
  void scene_draws_places_and_reticle() {
    const std::vector<IslandTask> tasks{make("a"), make("b"), make("late", false, true), make("fin", true)};
    const auto layout = build_world_layout(tasks);
    MapSceneInput in;
    in.layout = &layout;
    in.colors = colors_from_tone(builtin_tone());
    in.now = QDateTime(QDate(2026, 12, 18), QTime(9, 5));
    // Reduced motion and the fixed time keep the renders comparable pixel by pixel.
    in.reduceMotion = true;
    in.selected = layout.nodes[0].task.id;
    in.camera = target_camera(layout, {in.selected, false, 1, {}}, QSizeF(600, 236));
    const QImage with = render(in);
    // The camera was built with a selection, so the reticle is set and can be dereferenced.
    const auto& r = *in.camera.reticle;
    // The top-left bracket's corner in the foreground colour.
    const QColor corner = with.pixelColor(static_cast<int>(r.center.x() - r.halfSize + 1),
                                          static_cast<int>(r.center.y() - r.halfSize + 1));
    QCOMPARE(corner, in.foreground);
    // The camera is kept as it was, so the same pixel can be compared with and without the
    // brackets.
    in.entry = true;
    const QImage entered = render(in);
    QVERIFY(entered.pixelColor(static_cast<int>(r.center.x() - r.halfSize + 1),
                               static_cast<int>(r.center.y() - r.halfSize + 1)) != in.foreground);
    // The place itself differs from an empty world at the same camera.
    PackingCache::shared().clear();
    const auto empty = build_world_layout({});
    // The copy keeps `entry` true, so brackets are absent from both pictures and cannot cause the
    // difference.
    MapSceneInput bare = in;
    bare.layout = &empty;
    bare.selected.reset();
    const QImage none = render(bare);
    // World to view is offset + point * zoom; the zoom is 1 here, so the factor drops out.
    const QPointF at = in.camera.offset + layout.nodes[0].point;
    QVERIFY(entered.pixelColor(at.toPoint()) != none.pixelColor(at.toPoint()));
  }

  // Light and dark palettes paint different backgrounds.
  void palettes_differ() {
    const auto layout = build_world_layout({});
    MapSceneInput in;
    in.layout = &layout;
    in.now = QDateTime(QDate(2026, 12, 18), QTime(9, 5));
    in.light = true;
    // Only `light` changes between the two renders, and the world has no tasks. Lightness runs
    // from 0 to 255.
    const QColor light = render(in).pixelColor(300, 60);
    in.light = false;
    const QColor dark = render(in).pixelColor(300, 60);
    QVERIFY(light.lightness() > 150);
    QVERIFY(dark.lightness() < 60);
  }
};

// The macro creates the application object, which QPainter needs for drawing text.
QTEST_MAIN(MapSceneTest)
#include "map_scene_test.moc"
