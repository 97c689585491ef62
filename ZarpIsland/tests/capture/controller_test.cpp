// The capture controller's flows over stand-in services (frozen screens
// made here, a gate that can refuse, a window shot that can fail, a
// recorder that reports when told): what reaches deliver, copy, the overlay
// and the callers' completions, and what is refused while a capture runs.
#include <QtTest>

#include "capture/capture_controller.h"
#include "capture/selection_view.h"

using namespace zarp::capture;

namespace {

// One flat colour per screen lets a single pixel tell which screen a result was cut from.
QImage filled(QSize size, QRgb colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Notes the controller's calls and keeps its hooks, so that a test plays the recorder's part by
// calling finished or reselect. Calling stop() only sets a flag: the file arrives when the test
// says so. A presented recording with takeRunning false stands for the bar still waiting to start.
struct FakeRecording : CaptureRecording {
  Hooks hooks;
  bool presented = false, stopped = false, takeRunning = false;
  void present() override { presented = true; }
  void stop() override { stopped = true; }
  bool recording() const override { return takeRunning; }
};

struct Fixture {
  bool permitted = true;
  std::vector<std::string> guides;
  // The first screen has 800 by 600 pixels for a 400 by 300 frame, a scale of 2. The second lies
  // to its right at scale 1, and the default pointer (450, 50) is on it.
  std::vector<CaptureFrozen> screens{{nullptr, QRect(0, 0, 400, 300), filled(QSize(800, 600), qRgb(10, 20, 30))},
                                     {nullptr, QRect(400, 0, 200, 100), filled(QSize(200, 100), qRgb(200, 0, 0))}};
  std::optional<QImage> shot;
  QPoint pointer{450, 50};
  // Not owned: the controller holds the object and lets go of it after finished or reselect. It is
  // valid again once the next recording is made.
  FakeRecording* recording = nullptr;
  std::vector<CaptureResult> delivered, copied;
  std::vector<QRect> thumbnails;

  std::unique_ptr<CaptureController> make() {
    CaptureServices s;
    s.permitted = [this] { return permitted; };
    s.showGuide = [this](const std::string& kind) { guides.push_back(kind); };
    // Answers before returning, so a selection is already open when the call that started it comes
    // back and no test has to run the event loop.
    s.freeze = [this](std::function<void(std::vector<CaptureFrozen>)> done) { done(screens); };
    s.shootWindow = [this](std::uint32_t, std::function<void(std::optional<QImage>)> done) { done(shot); };
    s.windows = [] { return std::vector<CaptureWindow>{{77, QRect(10, 10, 100, 50)}}; };
    s.pointer = [this] { return pointer; };
    s.makeRecording = [this](QRect, const CaptureFrozen&, CaptureRecording::Hooks hooks) {
      auto r = std::make_unique<FakeRecording>();
      r->hooks = std::move(hooks);
      // The plain pointer has to be taken before ownership moves to the controller on the next
      // line.
      recording = r.get();
      return std::unique_ptr<CaptureRecording>(std::move(r));
    };
    auto c = std::make_unique<CaptureController>(false, std::move(s));
    c->deliver = [this](const CaptureResult& r) { delivered.push_back(r); };
    c->copy = [this](const CaptureResult& r) { copied.push_back(r); };
    c->addThumbnail = [this](const CaptureResult&, const QRect& frame) { thumbnails.push_back(frame); };
    return c;
  }
};

// The state belongs to its panel, so it has to be fetched again for each new selection. An index
// without a panel throws instead of reading past the end.
SelectionState& panel_state(CaptureController& c, size_t i = 0) { return c.selectionPanels().at(i)->state(); }

}  // namespace

class CaptureControllerTest : public QObject {
  Q_OBJECT
 private slots:
  void refusedGateOpensTheGuide() {
    Fixture f;
    f.permitted = false;
    auto c = f.make();
    int answers = 0;
    c->pickRegion([&](std::optional<QImage> image, std::optional<QRect> rect) {
      QVERIFY(!image && !rect);
      ++answers;
    });
    c->recordClip([&](std::optional<QString> file) {
      QVERIFY(!file);
      ++answers;
    });
    c->captureScreenshot(false);
    c->captureFullScreen();
    c->toggleRecording();
    QCOMPARE(answers, 2);
    // All five starts ask the gate and each opens the guide. Only the two with a completion have a
    // caller to answer, which is why the count above is 2.
    QCOMPARE(f.guides, std::vector<std::string>(5, "screen-recording"));
    QVERIFY(!c->selectionOpen());
    QVERIFY(f.delivered.empty());
  }

  void areaScreenshotDeliversCopiesAndFloats() {
    Fixture f;
    auto c = f.make();
    c->captureScreenshot(false);
    QCOMPARE(c->selectionPanels().size(), size_t(2));
    QCOMPARE(c->purpose(), Purpose::screenshot);
    // A second start while the selection is open: nothing, and a pick answers at once.
    c->captureScreenshot(false);
    bool answered = false;
    // The refusal comes inside the call, and the purpose checked below stays screenshot: a refused
    // pick must not take over the open selection.
    c->pickRegion([&](std::optional<QImage> image, std::optional<QRect>) { answered = !image; });
    QVERIFY(answered);
    QCOMPARE(c->selectionPanels().size(), size_t(2));
    QCOMPARE(c->purpose(), Purpose::screenshot);
    SelectionState& s = panel_state(*c);
    s.mouseDown(QPointF(10, 10));
    s.mouseDragged(QPointF(60, 40));
    s.mouseUp(QPointF(60, 40));
    QVERIFY(!c->selectionOpen());
    QCOMPARE(f.delivered.size(), size_t(1));
    QCOMPARE(f.copied.size(), size_t(1));
    // The overlay is given the frame of the screen the capture came from, not the selected area.
    QCOMPARE(f.thumbnails, std::vector<QRect>{QRect(0, 0, 400, 300)});
    const CaptureResult& r = f.delivered[0];
    QVERIFY(r.isImage());
    // The drag covers 50 by 30 on the screen, so twice that in pixels.
    QCOMPARE(r.image.size(), QSize(100, 60));  // the frozen screen is at scale 2
    QImage decoded;
    // Decoding the bytes shows that the PNG carries the same picture as the image beside it.
    QVERIFY(decoded.loadFromData(r.png, "PNG"));
    QCOMPARE(decoded.pixel(5, 5), qRgb(10, 20, 30));
  }

  void windowModeShotAndFallback() {
    Fixture f;
    auto c = f.make();
    // Inside the only listed window, which spans 100 by 50 from (10, 10).
    f.pointer = QPoint(20, 20);
    c->captureScreenshot(true);
    SelectionState& s = panel_state(*c);
    QVERIFY(s.windowMode);
    QCOMPARE(s.hovered->id, 77u);  // looked up at the pointer right away
    // No crop or whole screen here measures 33 by 17, so that size can only come from the window
    // shot.
    f.shot = filled(QSize(33, 17), qRgb(0, 255, 0));
    // The state already has a mouse position without any movement, taken from the pointer at
    // opening. In window mode the press alone finishes the capture; no release follows.
    s.mouseDown(*s.mouse);
    QCOMPARE(f.delivered.size(), size_t(1));
    QCOMPARE(f.delivered[0].image.size(), QSize(33, 17));
    // The shot fails: the frozen screen cropped to the window's frame.
    f.shot.reset();
    c->captureScreenshot(true);
    panel_state(*c).mouseDown(QPointF(20, 20));
    QCOMPARE(f.delivered.size(), size_t(2));
    // The window's 100 by 50 frame at the first screen's scale of 2.
    QCOMPARE(f.delivered[1].image.size(), QSize(200, 100));
  }

  void fullScreenUnderThePointer() {
    Fixture f;
    auto c = f.make();
    c->captureFullScreen();
    QVERIFY(!c->selectionOpen());
    QCOMPARE(f.delivered.size(), size_t(1));
    // The red pixel shows that the second screen was taken, since the pointer's x of 450 lies
    // between 400 and 599.
    QCOMPARE(f.delivered[0].image.pixel(0, 0), qRgb(200, 0, 0));
    QCOMPARE(f.thumbnails, std::vector<QRect>{QRect(400, 0, 200, 100)});
    // Nowhere on a screen: the first one.
    f.pointer = QPoint(5000, 5000);
    c->captureFullScreen();
    QCOMPARE(f.delivered[1].image.pixel(0, 0), qRgb(10, 20, 30));
  }

  void picksAnswerTheirCaller() {
    Fixture f;
    auto c = f.make();
    std::vector<std::pair<std::optional<QImage>, std::optional<QRect>>> answers;
    auto keep = [&](std::optional<QImage> i, std::optional<QRect> r) { answers.emplace_back(i, r); };
    c->pickRegion(keep);
    QCOMPARE(c->purpose(), Purpose::pick);
    // Escape on the second panel ends the selection as a whole. The caller gets one answer with
    // neither image nor rectangle, and the purpose falls back to screenshot.
    QVERIFY(panel_state(*c, 1).key(Qt::Key_Escape));
    QCOMPARE(answers.size(), size_t(1));
    QVERIFY(!answers[0].first && !answers[0].second);
    QCOMPARE(c->purpose(), Purpose::screenshot);
    c->selectRegion(keep);
    SelectionState& s = panel_state(*c, 1);
    s.mouseDown(QPointF(0, 0));
    s.mouseDragged(QPointF(50, 20));
    s.mouseUp(QPointF(50, 20));
    QCOMPARE(answers.size(), size_t(2));
    // The rectangle is in desktop coordinates: the drag began at (0, 0) on the second panel, whose
    // screen starts at x = 400.
    QCOMPARE(*answers[1].second, QRect(400, 0, 50, 20));
    QCOMPARE(answers[1].first->pixel(0, 0), qRgb(200, 0, 0));
    // A pick belongs to its caller alone, so nothing may reach deliver, copy or the overlay.
    QVERIFY(f.delivered.empty() && f.copied.empty() && f.thumbnails.empty());
    // Nothing frozen: answered at once, no panel.
    f.screens.clear();
    c->pickRegion(keep);
    QCOMPARE(answers.size(), size_t(3));
    QVERIFY(!c->selectionOpen());
  }

  void recordingsForTheFloatBoxAndTheOverlay() {
    Fixture f;
    auto c = f.make();
    std::vector<std::optional<QString>> files;
    c->startRecording([&](std::optional<QString> file) { files.push_back(file); });
    QCOMPARE(c->purpose(), Purpose::recording);
    QVERIFY(panel_state(*c).clickSelectsScreen);
    // A click takes the whole screen.
    panel_state(*c).mouseDown(QPointF(5, 5));
    panel_state(*c).mouseUp(QPointF(5, 5));
    QVERIFY(f.recording && f.recording->presented);
    // Choosing the area only presents the recorder. The caller's completion is held back until
    // there is a file or the recording is given up.
    QVERIFY(files.empty());
    // While the bar waits, the record key and another clip are refused.
    c->toggleRecording();
    QVERIFY(!c->selectionOpen() && !f.recording->stopped);
    bool refused = false;
    c->recordClip([&](std::optional<QString> file) { refused = !file; });
    QVERIFY(refused);
    // Recording: the key stops it.
    f.recording->takeRunning = true;
    c->toggleRecording();
    QVERIFY(f.recording->stopped);
    f.recording->hooks.finished(QStringLiteral("/tmp/clip.mov"), false);
    QCOMPARE(files, std::vector<std::optional<QString>>{QStringLiteral("/tmp/clip.mov")});
    QVERIFY(!c->recorder());
    // The completion given at the start takes the file, so it isn't delivered a second time.
    QVERIFY(f.delivered.empty() && f.thumbnails.empty());
    // The hot key's own recording goes to deliver and the overlay; copied as a GIF only.
    c->toggleRecording();
    panel_state(*c).mouseDown(QPointF(5, 5));
    panel_state(*c).mouseUp(QPointF(5, 5));
    // Started by toggleRecording, without a completion, so this file goes out through deliver. The
    // thumbnail gets the first screen's frame, where the click was made.
    f.recording->hooks.finished(QStringLiteral("/tmp/take.gif"), true);
    QCOMPARE(f.delivered.size(), size_t(1));
    QVERIFY(!f.delivered[0].isImage());
    QCOMPARE(f.copied.size(), size_t(1));
    QCOMPARE(f.thumbnails, std::vector<QRect>{QRect(0, 0, 400, 300)});
  }

  void reselectAndCancelledRecordingSelections() {
    Fixture f;
    auto c = f.make();
    std::vector<std::optional<QString>> files;
    c->recordClip([&](std::optional<QString> file) { files.push_back(file); });
    panel_state(*c).mouseDown(QPointF(5, 5));
    panel_state(*c).mouseUp(QPointF(5, 5));
    // The recorder asks to choose again: the caller's completion comes back.
    f.recording->hooks.reselect();
    QVERIFY(!c->recorder());
    QVERIFY(c->selectionOpen());
    QCOMPARE(c->purpose(), Purpose::recording);
    panel_state(*c).key(Qt::Key_Escape);
    QCOMPARE(files, std::vector<std::optional<QString>>{std::nullopt});
    // Nothing frozen: the caller is answered with nothing.
    f.screens.clear();
    c->recordClip([&](std::optional<QString> file) { files.push_back(file); });
    QCOMPARE(files.size(), size_t(2));
  }

  void sharedControllerIsTheHistorysWhenItRuns() {
    Fixture f;
    auto c = f.make();
    CaptureController& fallback = sharedCaptureController();
    // The fallback is a separate object that holds no hot keys. It has to outlast any registered
    // controller, because callers get it back afterwards.
    QVERIFY(&fallback != c.get());
    QCOMPARE(fallback.hotKeyCount(), 0);
    setHistoryCaptureController(c.get());
    QCOMPARE(&sharedCaptureController(), c.get());
    // Destroying the registered controller is enough to withdraw it; otherwise the next caller
    // would get a dangling reference.
    c.reset();
    QCOMPARE(&sharedCaptureController(), &fallback);
  }

  void shutDownClosesTheSelection() {
    Fixture f;
    auto c = f.make();
    c->captureScreenshot(false);
    QVERIFY(c->selectionOpen());
    // Called on a controller that lives on, so the closing is the work of shutDown itself and not
    // of the destructor.
    c->shutDown();
    QVERIFY(!c->selectionOpen());
  }
};

QTEST_MAIN(CaptureControllerTest)
#include "controller_test.moc"
