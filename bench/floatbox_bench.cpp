// The float box against its baselines, in one run under Xvfb (private
// session and accessibility bus started here):
// - the hot key's action (toggleBox) to the box's first painted frame,
//   against showing an empty Qt Quick window to its first frame;
// - the front-window context read of a GTK window with 5,000 lines, against
//   AT-SPI's bare read of that text view's text;
// - text recognition of a 1920×1080 screen with the models loaded, against
//   the `tesseract` command on the same picture with the same languages;
//   and the models' loading alone (once per process);
// - one streamed piece of an answer to its painted frame, with 0, 10 and 40
//   earlier turns in the thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

#include "floatbox/atspi_tree.h"
#include "floatbox/floatbox_controller.h"
#include "floatbox/floatbox_shots.h"
#include "platform_ocr/text_recognition.h"
#include "speech/chat_speech.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"

using namespace zarp::native_island::floatbox;

extern "C" char* zarp_chat_speech(const char*, const char*, const char*) { return nullptr; }
extern "C" void zarp_chat_speech_free(char*) {}

namespace {

// Loading the three models, the first call in the process (so it runs
// first, before a box is switched on): what the box now does on a worker
// thread when it is switched on.
void BM_LoadRecognitionModels(benchmark::State& state) {
  for (auto _ : state) zarp::native_island::ocr::preloadRecognition();
}
BENCHMARK(BM_LoadRecognitionModels)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Runs `show` and waits for the window's next frame. The connection is made
// first: the render thread may swap the frame before `show` returns.
void showAndWaitForFrame(QQuickWindow* window, const std::function<void()>& show) {
  QEventLoop loop;
  bool swapped = false;
  QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
    swapped = true;
    loop.quit();
  });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  show();
  if (!swapped) loop.exec();
}

void BM_HotKeyToBoxPainted(benchmark::State& state) {
  FloatBoxController controller([](const std::string&) {});
  controller.model().handleUpdate(R"({"type":"agents","agents":[{"id":"claude","name":"Claude Code"}]})");
  controller.model().handleUpdate(R"({"type":"enabled","value":true})");
  for (auto _ : state) {
    state.PauseTiming();
    controller.closeBox(false);
    // Gone after its fade: a box still fading out would be closed by the
    // hot key, not opened.
    QElapsedTimer fading;
    fading.start();
    while (controller.boxWindow()->isVisible() && fading.elapsed() < 2000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    state.ResumeTiming();
    showAndWaitForFrame(controller.boxWindow(), [&] { controller.toggleBox(); });
  }
}
BENCHMARK(BM_HotKeyToBoxPainted)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_EmptyQuickWindowPainted(benchmark::State& state) {
  QQuickView view;
  view.setFlags(Qt::Tool | Qt::FramelessWindowHint);
  view.resize(420, 200);
  for (auto _ : state) {
    state.PauseTiming();
    view.hide();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    showAndWaitForFrame(&view, [&] { view.show(); });
  }
}
BENCHMARK(BM_EmptyQuickWindowPainted)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// One streamed piece of an answer, from the core's update to the box's next
// painted frame, with 0, 10 or 40 earlier question-and-answer turns in the
// thread. The earlier answers hold headings, lists, a table and code, as
// answers do; the piece goes to the last paragraph of the streaming answer.
void BM_StreamedPiece(benchmark::State& state) {
  FloatBoxController controller([](const std::string&) {});
  auto& model = controller.model();
  model.handleUpdate(R"({"type":"agents","agents":[{"id":"claude","name":"Claude Code"}]})");
  model.handleUpdate(R"({"type":"enabled","value":true})");
  model.dock = FloatBoxDock::free;
  controller.openBox();
  auto lastAsk = [&model] { return model.answering.value_or(QString()).toStdString(); };
  auto piece = [](const std::string& id, const std::string& text) {
    return zarp::dump_json(zarp::Json{{"type", "delta"}, {"id", id}, {"text", text}});
  };
  const std::string earlier =
      "## Friday\n- **10:00** Team offsite in Room 4\n- Pack the tickets\n\n| Day | Room |\n|---|---|\n"
      "| Fri | 4 |\n\n```\nbring(tickets)\n```\n\nThe offsite starts at ten and ends at noon; the tickets "
      "are in the top drawer.";
  for (int turn = 0; turn < state.range(0); ++turn) {
    model.draft = QStringLiteral("Question %1 about the plan").arg(turn);
    model.submit(true);
    const auto id = lastAsk();
    model.handleUpdate(piece(id, earlier));
    model.handleUpdate(zarp::dump_json(zarp::Json{{"type", "done"}, {"id", id}}));
  }
  model.draft = QStringLiteral("And on Saturday?");
  model.submit(true);
  const auto id = lastAsk();
  model.handleUpdate(piece(id, "On Saturday the team rests; "));
  // Let the thread settle (its height, the scroll to the newest turn).
  QElapsedTimer settling;
  settling.start();
  while (settling.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  int n = 0;
  for (auto _ : state) {
    showAndWaitForFrame(controller.boxWindow(),
                        [&] { model.handleUpdate(piece(id, "and word " + std::to_string(++n) + " arrives; ")); });
  }
  model.handleUpdate(zarp::dump_json(zarp::Json{{"type", "done"}, {"id", id}}));
}
BENCHMARK(BM_StreamedPiece)->Arg(0)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

struct GtkWindow {
  QProcess peer;
  std::int32_t pid = 0;
  GtkWindow() {
    peer.start(QString::fromStdString(zarp::checkout::build_path(ZARP_GTK_CONTEXT_PEER).string()),
               {QStringLiteral("5000")});
    peer.waitForStarted(5000);
    QByteArray told;
    for (int i = 0; i < 100 && !told.contains("READY"); ++i) {
      peer.waitForReadyRead(100);
      told += peer.readAllStandardOutput();
    }
    pid = static_cast<std::int32_t>(peer.processId());
    QProcess::execute("xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                  "Trip notes", "windowfocus", "--sync"});
  }
  ~GtkWindow() {
    peer.kill();
    peer.waitForFinished(3000);
  }
};
GtkWindow* gtkWindow = nullptr;

void BM_ContextRead5000Lines(benchmark::State& state) {
  auto tree = makeAtspiTree();
  for (auto _ : state) {
    auto context = readFrontContext(*tree, gtkWindow->pid, "gtk");
    if (!context || context->text.size() < 10000) state.SkipWithError("no context");
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_ContextRead5000Lines)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_AtspiBareTextRead(benchmark::State& state) {
  auto tree = makeAtspiTree();
  auto focused = tree->focusedElement(gtkWindow->pid);
  if (!focused) {
    state.SkipWithError("no focused element");
    return;
  }
  for (auto _ : state) {
    auto text = focused->value();
    if (!text || text->size() < 10000) state.SkipWithError("no text");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_AtspiBareTextRead)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

QImage screenPicture() {
  QImage screen(1920, 1080, QImage::Format_RGB32);
  screen.fill(Qt::white);
  QPainter painter(&screen);
  QFont latin(QStringLiteral("DejaVu Sans"));
  latin.setPixelSize(14);
  QFont cjk(QStringLiteral("Noto Sans CJK SC"));
  cjk.setPixelSize(14);
  painter.setPen(Qt::black);
  for (int row = 0; row < 40; ++row) {
    painter.setFont(row % 3 == 0 ? cjk : latin);
    painter.drawText(40, 40 + row * 25,
                     row % 3 == 0 ? QStringLiteral("第 %1 项：周五下午三点和设计组开会").arg(row)
                                  : QStringLiteral("Item %1: review the quarterly plan with the design team").arg(row));
    painter.setFont(latin);
    painter.drawText(1000, 40 + row * 25,
                     QStringLiteral("Room %1, 10:%2").arg(row).arg(row % 60, 2, 10, QLatin1Char('0')));
  }
  return screen;
}

// A screen read with the models loaded (the box switched on before).
void BM_RecognizeScreen(benchmark::State& state) {
  const QImage screen = screenPicture();
  zarp::native_island::ocr::preloadRecognition();
  for (auto _ : state) {
    const auto text = recognizePicture(screen, std::chrono::seconds(60));
    if (text.isEmpty()) state.SkipWithError("nothing read");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RecognizeScreen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same screen with a window in front (a third of it, its middle), read
// first within the box's 5 s: how long the reading takes and how much of the
// window's text and of the whole screen's it gives.
void BM_RecognizeScreenFrontWindowFirst(benchmark::State& state) {
  const QImage screen = screenPicture();
  zarp::native_island::ocr::preloadRecognition();
  const QRect window(0, 340, 1920, 400);
  const QString inWindow = recognizePicture(screen.copy(window), std::chrono::seconds(60));
  const QString whole = recognizePicture(screen, std::chrono::seconds(120));
  double windowShare = 0, wholeShare = 0;
  for (auto _ : state) {
    const auto text = recognizePicture(screen, std::chrono::milliseconds(5000), window);
    if (text.isEmpty()) state.SkipWithError("nothing read");
    int found = 0;
    const QStringList windowLines = inWindow.split(u'\n');
    for (const QString& line : windowLines) found += text.contains(line) ? 1 : 0;
    windowShare = static_cast<double>(found) / static_cast<double>(std::max<qsizetype>(1, windowLines.size()));
    wholeShare = static_cast<double>(text.size()) / static_cast<double>(std::max<qsizetype>(1, whole.size()));
    benchmark::DoNotOptimize(text);
  }
  state.counters["windowLinesRead"] = windowShare;
  state.counters["screenCharsRead"] = wholeShare;
}
BENCHMARK(BM_RecognizeScreenFrontWindowFirst)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TesseractCommand(benchmark::State& state) {
  QTemporaryDir folder;
  const QString file = folder.filePath("screen.png");
  screenPicture().save(file);
  for (auto _ : state) {
    QProcess tesseract;
    tesseract.start("tesseract", {file, "-", "-l", "chi_sim+chi_tra+eng"});
    tesseract.waitForFinished(60000);
    if (tesseract.readAllStandardOutput().isEmpty()) state.SkipWithError("nothing read");
  }
}
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QProcess bus;
  bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1", "--nopidfile"});
  bus.waitForReadyRead(5000);
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
  qputenv("XDG_CONFIG_HOME", QDir::tempPath().toUtf8() + "/floatbox-bench-config");
  QApplication app(argc, argv);
  GtkWindow window;
  gtkWindow = &window;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gtkWindow = nullptr;
  bus.kill();
  bus.waitForFinished(3000);
  return 0;
}
