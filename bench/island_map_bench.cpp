// The island's task map: the world layout of 500 tasks packed afresh
// against the same layout from the per-zone cache; one frame of the map
// scene painted into an image; and one frame of the real map page on 200
// tasks against the focus page on an empty snapshot (offscreen, Qt Quick's
// software renderer).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <string>

#include "controller/symbol_glyph_item.h"
#include "map/map_item.h"
#include "map/map_scene.h"
#include "map/map_world.h"
#include "model/island_model.h"
#include "records/palette.h"
#include "shared/island_pieces.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"

using namespace zarp;
using namespace zarp::native_island;

namespace {

// Every field follows from the index, so all runs lay out and paint the same set. Task 21, for
// example, gets priority 1, is for today and overdue, and is not done; task 0 is for today,
// overdue and done at once.
IslandTask task(int i) {
  IslandTask t;
  t.id = "task-" + std::to_string(i);
  t.title = "Task number " + std::to_string(i);
  t.priority = i % 5;
  t.today = i % 3 == 0;
  if (i % 7 == 0) t.overdue = true;
  t.done = i % 11 == 0;
  return t;
}

std::vector<IslandTask> tasks(int n) {
  std::vector<IslandTask> out;
  for (int i = 0; i < n; ++i) out.push_back(task(i));
  return out;
}

void BM_MapLayoutUncached(benchmark::State& state) {
  const auto all = tasks(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A cache made inside the loop starts empty each time, so nothing packed in one iteration can
    // help the next; making and destroying it is timed too.
    PackingCache cache;
    benchmark::DoNotOptimize(build_world_layout(all, cache));
  }
}
BENCHMARK(BM_MapLayoutUncached)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_MapLayoutCached(benchmark::State& state) {
  const auto all = tasks(static_cast<int>(state.range(0)));
  PackingCache cache;
  // Fills the cache before timing starts, so the first iteration already finds the zones packed
  // and no cold pass skews the mean.
  build_world_layout(all, cache);
  for (auto _ : state) benchmark::DoNotOptimize(build_world_layout(all, cache));
}
BENCHMARK(BM_MapLayoutCached)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_MapSceneFrame(benchmark::State& state) {
  const auto all = tasks(static_cast<int>(state.range(0)));
  const auto layout = build_world_layout(all);
  MapSceneInput in;
  // The input keeps only a pointer, so the layout has to outlive every frame painted below.
  in.layout = &layout;
  in.colors = colors_from_tone(builtin_tone());
  // Taking the id from the layout rather than from the task list means the selection is a node
  // that was really placed. front() needs at least one node, so a count of 0 must not be passed
  // here.
  in.selected = layout.nodes.front().task.id;
  // The camera is worked out once, for the same 606 by 236 size as the image and the render call;
  // change all three together.
  in.camera = target_camera(layout, {in.selected, false, 1, {}}, QSizeF(606, 236));
  in.now = QDateTime::currentDateTime();
  QImage image(606, 236, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // The painter lives for one iteration, so beginning and ending the paint on the image counts
    // as part of each frame.
    QPainter painter(&image);
    // Moves the scene clock on by 0.15 per frame, so after ten frames it stands 1.5 further and
    // time-driven drawing is not repeated at one frozen moment. The wall-clock value in now stays
    // fixed.
    in.time += 0.15;
    render_map_scene(painter, QSizeF(606, 236), in);
  }
}
BENCHMARK(BM_MapSceneFrame)->Arg(6)->Arg(200)->Unit(benchmark::kMillisecond);

// The same tasks as task() makes, written as the snapshot text the model reads. The overdue flag
// is not written, so it does not reach the model from here; a count of 0 gives an empty task
// array.
std::string snapshot_text(int n) {
  Json list = Json::array();
  for (int i = 0; i < n; ++i) {
    const auto t = task(i);
    list.push_back(Json{{"id", t.id},
                        {"title", t.title},
                        {"projectId", "p"},
                        {"project", "Home"},
                        {"priority", t.priority},
                        {"estimate", 30},
                        {"due", ""},
                        {"done", t.done},
                        {"today", t.today},
                        {"steps", Json::array()},
                        {"notes", ""},
                        {"focusMs", 0}});
  }
  return dump_json(Json{{"revision", 1},
                        {"tasks", list},
                        {"notes", Json::array()},
                        {"ideas", Json::array()},
                        {"enabled", true},
                        {"calendarGranted", false},
                        {"rounds", 0},
                        {"focusMs", 0},
                        {"events", Json::array()}});
}

void host(const char*) {}

// What the pages read of the controller.
class ControllerStandIn : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)
  Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT)
 public:
  // Constant, like the font below: neither property has a change signal, so a binding reads it
  // once and is not told of later changes.
  bool reduceMotion() const { return true; }
  QString fixedFontFamily() const { return QStringLiteral("DejaVu Sans Mono"); }
  // Returns two strings in a fixed order, head first and tail second, because the caller in QML
  // can tell them apart only by index.
  Q_INVOKABLE QStringList clockParts(const QString& clock) const {
    const auto parts = split_clock(clock);
    return {parts.head, parts.tail};
  }
  Q_INVOKABLE QVariantMap buttonLook(bool primary, bool pressed, bool light, int fontPt, bool reduce) const {
    // The order of the flags differs: this method takes pressed before light, island_button_look
    // takes light before pressed. All are bools, so a mix-up would compile without a word.
    const auto look = island_button_look(primary, light, pressed, reduce, fontPt);
    return {{"fill", look.fill},        {"text", look.text},     {"fontPt", look.fontPt}, {"semibold", look.semibold},
            {"padding", look.paddingH}, {"height", look.height}, {"radius", look.radius}, {"scale", look.scale}};
  }
};

// Opening a page: the view loads it, lays it out and puts its first frame
// into an image (the map builds its world and paints its scene).
void page_opens(benchmark::State& state, const char* page, int tasksCount) {
  IslandModel model(&host, nullptr);
  model.applySnapshotText(snapshot_text(tasksCount));
  // With no tasks there is no task-0 to select, so the empty focus page skips this.
  if (tasksCount > 0) model.selectTask("task-0", false);
  ControllerStandIn controller;
  // Declared after the model and the controller so that it is destroyed before them; its root
  // context holds plain pointers to both.
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("island", &model);
  engine.rootContext()->setContextProperty("controller", &controller);
  for (auto _ : state) {
    // A new view per iteration makes each one build the page's items again, while the shared
    // engine can reuse what it has already compiled from the QML.
    QQuickView view(&engine, nullptr);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(606, 300);
    view.setSource(QUrl::fromLocalFile(
        QString::fromStdString(zarp::checkout::source_path(ZARP_ISLAND_QML_DIR "/").string()) + page));
    // A local file is loaded before setSource returns, so the status can be judged at once; an
    // error in the page ends the benchmark here instead of timing a blank window.
    if (view.status() != QQuickView::Ready) {
      state.SkipWithError("the page did not load");
      return;
    }
    view.show();
    // Grabbing the window forces a full render and reads the picture back, so the painting falls
    // inside the timed iteration rather than waiting for the event loop.
    benchmark::DoNotOptimize(view.grabWindow());
  }
}

void BM_MapPageOpen200Tasks(benchmark::State& state) { page_opens(state, "MapPage.qml", 200); }
BENCHMARK(BM_MapPageOpen200Tasks)->Unit(benchmark::kMillisecond);
void BM_FocusPageOpenEmpty(benchmark::State& state) { page_opens(state, "FocusPage.qml", 0); }
BENCHMARK(BM_FocusPageOpenEmpty)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Both variables must be set before Qt reads them: the platform is chosen while QGuiApplication
  // is constructed, the Qt Quick backend when the first window is set up.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  // The types have to be registered before a page that uses them is loaded, or that page would
  // fail to load and its benchmark be skipped.
  qmlRegisterType<IslandMapItem>("ZarpIsland", 1, 0, "IslandMap");
  qmlRegisterType<SymbolGlyphItem>("ZarpIsland", 1, 0, "SymbolGlyph");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#include "island_map_bench.moc"
