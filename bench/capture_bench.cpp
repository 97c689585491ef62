// Screen capture under Xvfb: the area hot key pressed (XTest) until the
// frozen screen's selection panel is on screen, against a bare grab of the
// screen (QScreen::grabWindow) alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "capture/capture_controller.h"
#include "capture/selection_view.h"

using namespace zarp::capture;

namespace {

// Gives null when Qt runs on a platform other than X11. The connection belongs to Qt, so callers
// must not close it.
Display* bench_display() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

void press_area_key(Display* d) {
  const KeySym keys[] = {XK_Super_L, XK_Shift_L, XK_Alt_L, XK_4};
  // The modifiers go down before the 4, so that it arrives with them held.
  for (KeySym k : keys) XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
  // Releases in reverse, the 4 first, so no key stays down into the next iteration.
  for (int i = 3; i >= 0; --i) XTestFakeKeyEvent(d, XKeysymToKeycode(d, keys[i]), False, CurrentTime);
  // Xlib buffers requests; the flush sends them before the caller starts waiting.
  XFlush(d);
}

void BM_HotKeyToFrozenOverlay(benchmark::State& state) {
  CaptureController controller(true);
  // The wait in the loop has no time limit and relies on the grabbed key to open the selection.
  if (controller.hotKeyCount() != 3) {
    state.SkipWithError("the hot keys could not be grabbed");
    return;
  }
  Display* d = bench_display();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    press_area_key(d);
    // The order matters: front() is reached only once a selection is open.
    while (!controller.selectionOpen() || !controller.selectionPanels().front()->isExposed())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Nanoseconds to seconds: 25,000,000 becomes 0.025. Closing the selection below stays outside
    // the measured time.
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    controller.selectionPanels().front()->state().key(Qt::Key_Escape);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_HotKeyToFrozenOverlay)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_BareScreenGrab(benchmark::State& state) {
  QScreen* screen = QGuiApplication::primaryScreen();
  for (auto _ : state) {
    QImage image = screen->grabWindow(0).toImage();
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_BareScreenGrab)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the benchmarks run, since they use qApp and the primary screen.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
