// The clipboard history: a history of 500 entries loaded into a store and
// turned into the shelf's cards, against reading "history.json" alone; a
// 10 MiB PNG captured into the store (entry, payload on disk) and decoded as
// the card's 400-pixel thumbnail as the shelf's cache decodes it, against
// decoding the PNG alone; a thumbnail answered from the cache.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "clipboard/clip_images.h"
#include "clipboard/clip_store.h"
#include "clipboard/shelf_model.h"
#include "clipboard_fixture.h"
#include "zarp/base/fs.h"

using namespace zarp::clip;

namespace {

QTemporaryDir& temp() {
  static QTemporaryDir dir;
  return dir;
}

std::filesystem::path history_of_500() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path d = temp().filePath("five-hundred").toStdString();
    write_history_of_500(d);
    return d;
  }();
  return dir;
}

const std::string& big_png() {
  static const std::string png = [] {
    // Noise keeps the file large: about 10 MiB at this size.
    QImage image(2200, 1650, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) line[x] = random->generate();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes.toStdString();
  }();
  return png;
}

void BM_HistoryLoadedIntoCards(benchmark::State& state) {
  const auto dir = history_of_500();
  for (auto _ : state) {
    ClipStore store(dir);
    ShelfModel model;
    model.set_entries(store.entries());
    benchmark::DoNotOptimize(model.cards().size());
  }
}
BENCHMARK(BM_HistoryLoadedIntoCards)->Unit(benchmark::kMillisecond);

void BM_HistoryFileReadAlone(benchmark::State& state) {
  const auto file = history_of_500() / "history.json";
  for (auto _ : state) benchmark::DoNotOptimize(zarp::read_file(file, 1 << 26).value().size());
}
BENCHMARK(BM_HistoryFileReadAlone)->Unit(benchmark::kMillisecond);

void BM_PngCapturedToCard(benchmark::State& state) {
  const std::string& png = big_png();
  state.counters["png_MiB"] = static_cast<double>(png.size()) / (1 << 20);
  int n = 0;
  for (auto _ : state) {
    ClipStore store(temp().filePath("capture-" + QString::number(n++)).toStdString());
    ClipCapture capture;
    capture.reps = {{kPngType, png}};
    store.add(capture, "Viewer", "viewer", 1.8e9);
    store.drain();
    // The card's thumbnail as the shelf's cache makes it, from the stored file.
    benchmark::DoNotOptimize(decode_thumbnail(store.item_path(store.entries().front().id, 0), kThumbnailSide).width());
  }
}
BENCHMARK(BM_PngCapturedToCard)->Unit(benchmark::kMillisecond);

// A card drawn again: its thumbnail from the cache, no file touched.
void BM_ThumbnailFromCache(benchmark::State& state) {
  static ClipImages images;
  static const std::string id = [] {
    const std::filesystem::path dir = temp().filePath("cached").toStdString();
    ClipStore store(dir);
    ClipCapture capture;
    capture.reps = {{kPngType, big_png()}};
    store.add(capture, "Viewer", "viewer", 1.8e9);
    store.drain();
    bool done = false;
    images.thumbnail(store.entries().front(), store, [&](QImage) { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return store.entries().front().id;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(images.cached(id).width());
}
BENCHMARK(BM_ThumbnailFromCache)->Unit(benchmark::kMicrosecond);

void BM_PngDecodedAlone(benchmark::State& state) {
  const QByteArray bytes = QByteArray::fromStdString(big_png());
  for (auto _ : state) benchmark::DoNotOptimize(QImage::fromData(bytes, "PNG").width());
}
BENCHMARK(BM_PngDecodedAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
