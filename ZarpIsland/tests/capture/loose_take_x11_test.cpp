// Takes of a real recorder under Xvfb and where their files go. A take that
// ends while its clipboard history runs is an entry's, and stays. One that
// ends after its history went (switched off, or another account's scope) is
// named by no entry: it stays while its card shows it, so the person can
// still save or open it, and then goes with the card.
#include <QtTest>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "capture/capture_controller.h"
#include "capture/capture_files.h"
#include "capture/capture_overlay.h"
#include "capture/capture_recorder.h"
#include "capture/loose_takes.h"
#include "capture/selection_view.h"
#include "clipboard/history_capture.h"

using namespace zarp::capture;

namespace {

// A second of the screen recorded through the record key, the selection
// dragged over `area`; stopped by the key again.
bool start_a_take(CaptureController& capture, QRect area) {
  capture.toggleRecording();
  if (!QTest::qWaitFor([&] { return capture.selectionOpen(); }, 10000)) return false;
  SelectionState& s = capture.selectionPanels().front()->state();
  s.mouseDown(QPointF(area.topLeft()));
  const QPointF corner = QPointF(area.topLeft()) + QPointF(area.width(), area.height());
  s.mouseDragged(corner);
  s.mouseUp(corner);
  auto* recorder = dynamic_cast<CaptureRecorder*>(capture.recorder());
  if (recorder == nullptr) return false;
  recorder->start(false);
  return QTest::qWaitFor([&] { return recorder->recording(); }, 10000);
}

// The movie of the card that the take's end put up.
QString card_movie(CaptureController& capture) {
  if (!QTest::qWaitFor([&] { return !capture.overlay().active().empty(); }, 30000)) return {};
  const CaptureResult& result = capture.overlay().active().front()->result();
  return result.isImage() ? QString() : result.video;
}

}  // namespace

class LooseTakeX11Test : public QObject {
  Q_OBJECT
  QTemporaryDir temp_;
  const QRect area_{100, 100, 320, 240};

 private slots:
  void aTakeTheHistoryTookStays() {
    zarp::clip::ControllerOptions options;
    options.tick_ms = 60000;
    zarp::clip::ClipboardController history(temp_.filePath("kept").toStdString(), options);
    CaptureController capture(false, desktop_services_with_recorder());
    connect_capture_to_history(capture, history);
    QVERIFY(start_a_take(capture, area_));
    QTest::qWait(1000);
    capture.toggleRecording();
    const QString movie = card_movie(capture);
    QVERIFY(!movie.isEmpty());
    QCOMPARE(history.store().entries().size(), std::size_t(1));
    QCOMPARE(history.store().entries().front().urls.front(),
             QUrl::fromLocalFile(movie).toString(QUrl::FullyEncoded).toStdString());
    const auto folder = recordings_folder();
    QVERIFY(folder);
    QVERIFY(noted_loose_takes(*folder).empty());
    capture.overlay().dismissAll();
    QTRY_VERIFY(!capture.showsFile(movie.toStdString()));
    QCOMPARE(sweep_loose_takes(*folder, [](const std::filesystem::path&) { return false; }), std::size_t(0));
    QVERIFY(QFileInfo(movie).size() > 0);  // the entry's
  }

  void aTakeNoHistoryTookGoesWithItsCard() {
    zarp::clip::ControllerOptions options;
    options.tick_ms = 60000;
    auto history = std::make_unique<zarp::clip::ClipboardController>(temp_.filePath("gone").toStdString(), options);
    CaptureController capture(false, desktop_services_with_recorder());
    connect_capture_to_history(capture, *history);
    QVERIFY(start_a_take(capture, area_));
    QTest::qWait(500);
    // The history goes in the middle of the take, as when it is switched off.
    capture.shutDown();
    history.reset();
    QTest::qWait(500);
    capture.toggleRecording();
    const QString movie = card_movie(capture);
    QVERIFY(!movie.isEmpty());
    QVERIFY(QFileInfo(movie).size() > 0);
    const auto folder = recordings_folder();
    QVERIFY(folder);
    QCOMPARE(noted_loose_takes(*folder),
             std::vector<std::filesystem::path>{std::filesystem::path(movie.toStdString()).lexically_normal()});
    // Its card keeps it, and keeps its controller from going.
    QVERIFY(capture.holdsOpenWork());
    const auto shown = [&](const std::filesystem::path& file) { return capture.showsFile(file); };
    QCOMPARE(sweep_loose_takes(*folder, shown), std::size_t(1));
    QVERIFY(QFileInfo::exists(movie));
    // The card sent away: nothing uses the take any more.
    capture.overlay().dismissAll();
    QTRY_VERIFY(!capture.showsFile(movie.toStdString()));
    QVERIFY(!capture.holdsOpenWork());
    QCOMPARE(sweep_loose_takes(*folder, shown), std::size_t(0));
    QVERIFY(!QFileInfo::exists(movie));
    QVERIFY(noted_loose_takes(*folder).empty());
    QVERIFY(!QFileInfo::exists(QString::fromStdString((*folder / kLooseTakesList).string())));
  }
};

int main(int argc, char** argv) {
  // The recording switches (all off: no sound) and the recordings folder of this run alone.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  QApplication app(argc, argv);
  LooseTakeX11Test test;
  return QTest::qExec(&test, argc, argv);
}
#include "loose_take_x11_test.moc"
