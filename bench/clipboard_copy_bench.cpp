// Copy and Annotate… of a large picture entry from the shelf (a 2300 × 2300
// PNG of noise, about 15 MiB): the GUI thread's longest block from the key
// until the clipboard holds the picture (for Annotate…, until the editor's
// hook has the decoded picture), measured as the longest gap between the
// turns of a 1 ms timer; beside what the payload read and the decode cost
// when they ran on that thread. Seven rounds, the median and the worst.
// Run under an X server:
//   QT_QPA_PLATFORM=xcb scripts/own_xvfb -s "-screen 0 1920x1080x24" build/bench/clipboard_copy_bench
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "clipboard/shelf_view.h"
#include "controller/symbol_glyph_item.h"

using namespace zarp::clip;

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

// The longest wait between the loop's turns from `start` until `done` holds.
double longest_block(QApplication& app, const std::function<void()>& start, const std::function<bool()>& done) {
  QElapsedTimer clock, gap;
  double longest = 0;
  QTimer ticks;
  ticks.setInterval(1);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longest = std::max(longest, ms(gap));
    gap.restart();
  });
  ticks.start();
  clock.start();
  gap.start();
  start();
  longest = std::max(longest, ms(gap));
  gap.restart();
  while (!done() && clock.elapsed() < 20000) app.processEvents(QEventLoop::AllEvents, 5);
  ticks.stop();
  return done() ? longest : -1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QUICK_BACKEND", "software");
  QApplication app(argc, argv);
  qmlRegisterType<zarp::native_island::SymbolGlyphItem>("ZarpIsland", 1, 0, "SymbolGlyph");
  QTemporaryDir temp;
  QByteArray png;
  {
    QImage noise(2300, 2300, QImage::Format_RGB32);
    QRandomGenerator random(67);
    for (int y = 0; y < noise.height(); ++y) {
      auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
      for (int x = 0; x < noise.width(); ++x) line[x] = random.generate() | 0xff000000u;
    }
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!noise.save(&buffer, "PNG")) return 1;
  }
  ControllerOptions options;
  options.tick_ms = 60000;
  ClipboardController controller(temp.filePath("history").toStdString(), options);
  ClipCapture picture;
  picture.reps = {{kPngType, png.toStdString()}};
  if (!controller.store().add(picture, "Paint", "paint", 1e9)) return 1;
  controller.store().drain();
  QImage annotated;
  ShelfHooks hooks;
  hooks.annotate = [&](const QImage& image) { annotated = image; };
  ShelfView shelf(controller, std::move(hooks));
  std::vector<double> copy_blocks, annotate_blocks, read_on_gui, decode_on_gui;
  for (int round = 0; round <= 7; ++round) {
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    shelf.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 400) app.processEvents(QEventLoop::AllEvents, 5);
    const double copy = longest_block(
        app, [&] { shelf.copy(); },
        [&] {
          const QMimeData* data = QGuiApplication::clipboard()->mimeData();
          return data != nullptr && data->data(kPngType).size() == png.size();
        });
    shelf.show();
    settle.restart();
    while (settle.elapsed() < 400) app.processEvents(QEventLoop::AllEvents, 5);
    annotated = QImage();
    const double annotate = longest_block(
        app, [&] { shelf.editMedia(0); }, [&] { return !annotated.isNull(); });
    if (copy < 0 || annotate < 0) return 1;
    // What the same work cost when it ran on the GUI thread.
    QElapsedTimer clock;
    clock.start();
    const auto reps = controller.store().payloads(controller.store().entries().front());
    const double read = ms(clock);
    clock.restart();
    QImage decoded;
    decoded.loadFromData(reinterpret_cast<const uchar*>(reps.front().second.data()),
                         static_cast<int>(reps.front().second.size()));
    const double decode = ms(clock);
    if (decoded.isNull()) return 1;
    if (round == 0) continue;  // the shelf's first opening compiles its view
    copy_blocks.push_back(copy);
    annotate_blocks.push_back(annotate);
    read_on_gui.push_back(read);
    decode_on_gui.push_back(decode);
  }
  std::printf("picture: %.1f MiB PNG, 2300 x 2300\n", static_cast<double>(png.size()) / (1024.0 * 1024.0));
  std::printf("Copy, GUI thread's longest block until the clipboard holds it: median %.1f ms, worst %.1f ms (of 7)\n",
              median(copy_blocks), *std::max_element(copy_blocks.begin(), copy_blocks.end()));
  std::printf("Annotate, GUI thread's longest block until the editor has it:  median %.1f ms, worst %.1f ms (of 7)\n",
              median(annotate_blocks), *std::max_element(annotate_blocks.begin(), annotate_blocks.end()));
  std::printf("the payload read on the GUI thread (the old way):               median %.1f ms (of 7)\n",
              median(read_on_gui));
  std::printf("and the decode Annotate ran there after it:                     median %.1f ms (of 7)\n",
              median(decode_on_gui));
  return 0;
}
