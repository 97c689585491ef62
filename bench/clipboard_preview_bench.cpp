// The shelf's preview of a 6000 × 4000 PNG file (a file list entry, 144 DPI):
// the GUI thread's longest block from the click until the picture is drawn,
// measured as the longest gap between the turns of a 1 ms timer, beside the
// whole decode the preview once did on that thread to learn the resolution
// and the header read it does now (off that thread). Seven rounds, the
// median and the worst printed. Run under an X server:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/clipboard_preview_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "clipboard/clip_file_probe.h"
#include "clipboard/clip_previewer.h"
#include "clipboard/shelf_view.h"
#include "controller/symbol_glyph_item.h"

using namespace zarp::clip;

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The preview's picture, drawn once its asynchronous decode is in.
bool picture_ready(QQuickView* view) {
  if (view->rootObject() == nullptr) return false;
  for (QQuickItem* item : view->rootObject()->findChildren<QQuickItem*>())
    if (item->inherits("QQuickImage") && item->isVisible() && item->property("status").toInt() == 1 &&
        item->property("source").toUrl().isLocalFile())
      return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QUICK_BACKEND", "software");
  QApplication app(argc, argv);
  qmlRegisterType<zarp::native_island::SymbolGlyphItem>("ZarpIsland", 1, 0, "SymbolGlyph");
  QTemporaryDir temp;
  const QString picture = temp.filePath("large.png");
  {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 6000, 4000);
    gradient.setColorAt(0, QColor("#2383e2"));
    gradient.setColorAt(1, QColor("#e2a323"));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    image.setDotsPerMeterX(qRound(144 / 0.0254));
    image.setDotsPerMeterY(qRound(144 / 0.0254));
    if (!image.save(picture, "PNG")) return 1;
  }
  std::vector<double> blocks, ready_after, whole, header;
  ControllerOptions options;
  options.tick_ms = 60000;
  ClipboardController controller(temp.filePath("history").toStdString(), options);
  ClipCapture files;
  files.urls = {QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded).toStdString()};
  controller.store().add(files, "Files", "org.gnome.Nautilus", 1e9);
  ShelfView shelf(controller);
  shelf.show();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 5);
  double first_block = 0;
  // Round 0 is the shelf's first preview (its view compiled); 1 to 7 are
  // the previews a person opens after it.
  for (int round = 0; round <= 7; ++round) {
    shelf.hidePreview();
    app.processEvents();
    // From the click to the picture drawn: the longest wait between turns.
    QElapsedTimer clock, gap;
    double longest = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      longest = std::max(longest, static_cast<double>(gap.nsecsElapsed()) / 1e6);
      gap.restart();
    });
    ticks.start();
    clock.start();
    gap.start();
    shelf.showPreview(0);
    longest = std::max(longest, static_cast<double>(gap.nsecsElapsed()) / 1e6);
    gap.restart();
    while (!picture_ready(shelf.previewWindow()) && clock.elapsed() < 20000)
      app.processEvents(QEventLoop::AllEvents, 5);
    ticks.stop();
    if (round == 0) {
      first_block = longest;
      continue;
    }
    ready_after.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    blocks.push_back(longest);
    // What the resolution once cost on the GUI thread, and what it costs now.
    clock.restart();
    QImageReader reader(picture);
    const QImage decoded = reader.read();
    whole.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    clock.restart();
    const auto read = read_image_header(picture.toStdString());
    header.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    if (decoded.isNull() || !read || read->scale != 2) return 1;
  }
  std::printf("the shelf's first preview (its view compiled):    longest block %.1f ms\n", first_block);
  std::printf("GUI thread's longest block, click to picture drawn: median %.1f ms, worst %.1f ms (of 7)\n",
              median(blocks), *std::max_element(blocks.begin(), blocks.end()));
  std::printf("picture drawn after:                              median %.0f ms (of 7)\n", median(ready_after));
  std::printf("whole decode for the resolution (the old way):    median %.1f ms (of 7)\n", median(whole));
  std::printf("header read (now, off the GUI thread):            median %.3f ms (of 7)\n", median(header));
  return 0;
}
