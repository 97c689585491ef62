// The clipboard shelf of a 500-entry history, loaded and drawn: the store
// read from "history.json", the shelf's window made and shown until its
// first frame is on screen, and the shelf opened again (the hot key) with
// its cards rebuilt and drawn, against reading "history.json" alone. Seven
// rounds, the median printed. Run under an X server:
//   xvfb-run -a build/bench/clipboard_shelf_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QQuickView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "clipboard/clip_store.h"
#include "clipboard/shelf_view.h"
#include "clipboard_fixture.h"
#include "controller/symbol_glyph_item.h"
#include "zarp/base/fs.h"

using namespace zarp::clip;

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qmlRegisterType<zarp::native_island::SymbolGlyphItem>("ZarpIsland", 1, 0, "SymbolGlyph");
  QTemporaryDir temp;
  const std::filesystem::path dir = temp.filePath("five-hundred").toStdString();
  write_history_of_500(dir);
  std::vector<double> drawn, shown, read;
  for (int round = 0; round < 7; ++round) {
    QElapsedTimer clock;
    clock.start();
    ControllerOptions options;
    options.tick_ms = 60000;
    auto controller = std::make_unique<ClipboardController>(dir, options);
    auto shelf = std::make_unique<ShelfView>(*controller);
    bool swapped = false;
    QObject::connect(shelf->window(), &QQuickWindow::frameSwapped, [&] { swapped = true; });
    shelf->show();
    while (!swapped) app.processEvents(QEventLoop::AllEvents, 5);
    drawn.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    // Opened again, as the hot key does: the store's entries copied into
    // the cards and the strip drawn anew.
    shelf->hide();
    app.processEvents();
    swapped = false;
    clock.restart();
    emit controller->entriesChanged();
    shelf->show();
    while (!swapped) app.processEvents(QEventLoop::AllEvents, 5);
    shown.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    shelf.reset();
    controller.reset();
    clock.restart();
    const auto text = zarp::read_file(dir / "history.json", 1 << 26);
    read.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    if (!text.ok()) return 1;
  }
  std::printf("500 entries loaded and drawn (new window): median %.1f ms (of 7)\n", median(drawn));
  std::printf("the shelf opened again and redrawn:       median %.1f ms (of 7)\n", median(shown));
  std::printf("history.json read alone:                  median %.3f ms (of 7)\n", median(read));
  std::printf("ratios %.0f, %.0f\n", median(drawn) / median(read), median(shown) / median(read));
  return 0;
}
