// A real screen recording under Xvfb with a private PulseAudio daemon (a
// null sink playing a sine, its monitor recorded): three seconds of an
// animated window become a movie that ffprobe reads as H.264 of about three
// seconds with an AAC stream holding the sine; a cancelled recording leaves
// no file, no thread of ours and no stream in the sound server.
#include <QtTest>

#include "x11_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <fstream>

#include "../pulse_daemon.h"
#include "capture/capture_recorder.h"
#include "capture/movie_exports.h"
#include "capture/quick_look.h"
#include "capture/recording_module.h"
#include "capture/screen_recording.h"
#include "capture/selection_view.h"
#include "capture/video_window.h"
#include "key_grab_probe.h"
#include "shared/language.h"
#include "zarp/checkout/paths.h"

using namespace zarp::capture;
using capture_tests::screenshot;
using capture_tests::xdotool;

namespace {

// The process's threads by id: a recording's must all be gone after it,
// whatever other libraries' idle threads end meanwhile.
QSet<QString> thread_ids() {
  const QStringList ids = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  return QSet<QString>(ids.begin(), ids.end());
}

QJsonObject probe(const QString& file) {
  QProcess ffprobe;
  ffprobe.start("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", file});
  ffprobe.waitForFinished(30000);
  return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// The mean loudness of the file's sound, in dB.
double mean_volume(const QString& file) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-hide_banner", "-i", file, "-vn", "-af", "volumedetect", "-f", "null", "-"});
  ffmpeg.waitForFinished(30000);
  const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
  const auto m = QRegularExpression("mean_volume: (-?[0-9.]+) dB").match(log);
  return m.hasMatch() ? m.captured(1).toDouble() : -1000;
}

// The file's sound as mono samples at 48 kHz.
std::vector<float> sound_samples(const QString& file) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg",
               {"-hide_banner", "-v", "error", "-i", file, "-vn", "-ac", "1", "-ar", "48000", "-f", "f32le", "-"});
  ffmpeg.waitForFinished(30000);
  const QByteArray bytes = ffmpeg.readAllStandardOutput();
  std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
  std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
  return samples;
}

// The share of the samples' power at `frequency` (Goertzel over the whole
// run): about 1 for a pure tone, about 0.5 for each of two equal tones.
double tone_share(const std::vector<float>& samples, double frequency) {
  if (samples.empty()) return 0;
  const double w = 2 * M_PI * frequency / 48000, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0, total = 0;
  for (float x : samples) {
    const double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
    total += double(x) * x;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;  // |X(f)|²
  // A sine of amplitude A over N samples: |X|² = (A N / 2)², Σx² = A² N / 2.
  return total > 0 ? 2 * power / (total * samples.size()) : 0;
}

// The recording selection, once open, dragged over `area`: the recorder
// the controller made for it (none when no selection opened).
CaptureRecording* choose_area(CaptureController& controller, QRect area) {
  if (!QTest::qWaitFor([&] { return controller.selectionOpen(); })) return nullptr;
  SelectionState& s = controller.selectionPanels().front()->state();
  s.mouseDown(QPointF(area.topLeft()));
  const QPointF corner = QPointF(area.topLeft()) + QPointF(area.width(), area.height());
  s.mouseDragged(corner);
  s.mouseUp(corner);
  return controller.recorder();
}

// The shown top-level window holding a child of type T with `name` as its
// text or accessible name (the module's windows are its own classes).
template <typename T>
QWidget* shown_window_with(const QString& name) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    for (T* child : window->findChildren<T*>())
      if (child->accessibleName() == name || child->property("text").toString() == name) return window;
  }
  return nullptr;
}

}  // namespace

class RecordingX11Test : public QObject {
  Q_OBJECT
  std::filesystem::path pulseRoot_;
  std::optional<zarp::ChildProcess> pulse_;
  QProcess peer_;
  QRect area_;
  QTemporaryDir out_;
  std::filesystem::path take_;

 private slots:
  void initTestCase() {
    // pactl's lines in English whatever the language under test.
    const QByteArray language = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", "C");
    const std::string info =
        zarp::testing_audio::start_private_pulse("/tmp/zarp-capture-pulse-XXXXXX",
                                                 "load-module module-native-protocol-unix\n"
                                                 "load-module module-null-sink sink_name=speakers\n"
                                                 "load-module module-sine sink=speakers frequency=440\n"
                                                 "load-module module-sine-source source_name=mic frequency=1500\n"
                                                 "set-default-sink speakers\n"
                                                 "set-default-source mic\n",
                                                 {"Default Sink: speakers", "Default Source: mic"}, pulseRoot_, pulse_);
    qputenv("LANGUAGE", language);
    QVERIFY2(info.find("Default Sink: speakers") != std::string::npos, info.c_str());
    QVERIFY2(info.find("Default Source: mic") != std::string::npos, info.c_str());
    peer_.start(QString::fromStdString(zarp::checkout::build_path(CAPTURE_PEER).string()), {"100", "100", "animate"});
    QVERIFY(peer_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(peer_.canReadLine(), 10000);
    const QStringList told = QString::fromUtf8(peer_.readLine()).split(' ', Qt::SkipEmptyParts);
    area_ = QRect(told[1].toInt(), told[2].toInt(), told[3].toInt(), told[4].toInt());
  }

  void cleanupTestCase() {
    peer_.kill();
    peer_.waitForFinished();
    if (pulse_) (void)pulse_->kill_and_reap();
  }

  void threeSecondsOfAnAnimatedWindow() {
    const auto monitor = default_monitor_source();
    QCOMPARE(monitor, std::optional<std::string>("speakers.monitor"));
    ScreenRecording recording;
    RecordingSettings settings;
    settings.area = area_;
    settings.fps = 30;
    settings.audio_sources = {*monitor};
    settings.output = out_.filePath("take.mov").toStdString();
    const auto started = recording.start(settings);
    QVERIFY2(started.ok(), started.ok() ? "" : started.error().c_str());
    QTest::qWait(3000);
    const auto file = recording.stop();
    QVERIFY2(file.ok(), file.ok() ? "" : file.error().c_str());
    const QJsonObject info = probe(QString::fromStdString(file.value().string()));
    const QJsonArray streams = info["streams"].toArray();
    QCOMPARE(streams.size(), 2);
    QJsonObject video, audio;
    for (const auto& s : streams) (s.toObject()["codec_type"] == "video" ? video : audio) = s.toObject();
    QCOMPARE(video["codec_name"].toString(), QStringLiteral("h264"));
    QCOMPARE(video["width"].toInt(), area_.width());
    QCOMPARE(audio["codec_name"].toString(), QStringLiteral("aac"));
    const double duration = info["format"].toObject()["duration"].toString().toDouble();
    QVERIFY2(duration > 2.5 && duration < 3.8,
             qPrintable(QStringLiteral("%1 (video %2, sound %3)")
                            .arg(duration)
                            .arg(video["duration"].toString(), audio["duration"].toString())));
    const int frames = video["nb_frames"].toString().toInt();
    QVERIFY2(frames > 60, qPrintable(QString::number(frames)));
    QVERIFY2(mean_volume(QString::fromStdString(file.value().string())) > -40, "the sine did not reach the movie");
    take_ = file.value();
  }

  // The two sound switches: the system's sound (the speakers' 440 Hz), the
  // microphone (the mic source's 1500 Hz), both mixed into the one track,
  // and the sound starting and ending with the picture.
  void soundOfTheSwitches() {
    const struct { bool system, mic; } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
      const QString label = QStringLiteral("system %1, microphone %2").arg(c.system).arg(c.mic);
      const auto sources = recording_sound_sources(c.system, c.mic);
      QCOMPARE(sources.size(), std::size_t(c.system) + std::size_t(c.mic));
      ScreenRecording recording;
      RecordingSettings settings;
      settings.area = area_;
      settings.fps = 30;
      settings.audio_sources = sources;
      settings.output = out_.filePath(QStringLiteral("sound-%1%2.mov").arg(c.system).arg(c.mic)).toStdString();
      const auto started = recording.start(settings);
      QVERIFY2(started.ok(), started.ok() ? "" : started.error().c_str());
      QTest::qWait(2000);
      const auto file = recording.stop();
      QVERIFY2(file.ok(), file.ok() ? "" : file.error().c_str());
      const QString movie = QString::fromStdString(file.value().string());
      const auto samples = sound_samples(movie);
      QVERIFY2(samples.size() > 48000, qPrintable(label));
      const double system = tone_share(samples, 440), mic = tone_share(samples, 1500);
      const QString shares = label + QStringLiteral(": 440 Hz %1, 1500 Hz %2").arg(system).arg(mic);
      QVERIFY2((system > 0.2) == c.system, qPrintable(shares));
      QVERIFY2((mic > 0.2) == c.mic, qPrintable(shares));
      QVERIFY2(system < 0.02 || c.system, qPrintable(shares));
      QVERIFY2(mic < 0.02 || c.mic, qPrintable(shares));
      // One clock: the track begins with the picture and lasts as long.
      QJsonObject video, audio;
      for (const auto& stream : probe(movie)["streams"].toArray())
        (stream.toObject()["codec_type"] == "video" ? video : audio) = stream.toObject();
      const double video_start = video["start_time"].toString().toDouble();
      const double audio_start = audio["start_time"].toString().toDouble();
      const double video_length = video["duration"].toString().toDouble();
      const double audio_length = audio["duration"].toString().toDouble();
      const QString times = label + QStringLiteral(": picture %1 + %2 s, sound %3 + %4 s")
                                        .arg(video_start)
                                        .arg(video_length)
                                        .arg(audio_start)
                                        .arg(audio_length);
      qInfo("%s; %s", qPrintable(shares), qPrintable(times));
      QVERIFY2(qAbs(video_start - audio_start) < 0.1, qPrintable(times));
      QVERIFY2(qAbs(video_length - audio_length) < 0.3, qPrintable(times));
    }
  }

  void gifOfTheTake() {
    QVERIFY(!take_.empty());
    const double duration = *movie_duration(take_);
    // An older GIF of that name stays: the new one takes the next free name.
    std::filesystem::path older = take_;
    older.replace_extension(".gif");
    { std::ofstream(older) << "older"; }
    const auto gif = makeGIF(take_);
    QVERIFY(gif);
    QCOMPARE(gif->filename().string(), std::string("take (2).gif"));
    QCOMPARE(std::filesystem::file_size(older), std::uintmax_t(5));
    const QJsonObject info = probe(QString::fromStdString(gif->string()));
    const QJsonObject stream = info["streams"].toArray().first().toObject();
    QCOMPARE(stream["codec_name"].toString(), QStringLiteral("gif"));
    QVERIFY(stream["width"].toInt() <= 800 && stream["height"].toInt() <= 800);
    QProcess count;
    count.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames", "-of", "csv=p=0", QString::fromStdString(gif->string())});
    count.waitForFinished(30000);
    QCOMPARE(QString::fromUtf8(count.readAllStandardOutput()).trimmed().toInt(), static_cast<int>(duration * 15));
    QVERIFY(!makeGIF(out_.filePath("missing.mov").toStdString()));
  }

  void trimByPassthrough() {
    const auto trimmed = trim_movie(take_, 1, 2);
    QVERIFY(trimmed);
    QCOMPARE(trimmed->filename().string(), std::string("take trimmed.mov"));
    const QJsonObject info = probe(QString::fromStdString(trimmed->string()));
    const double duration = info["format"].toObject()["duration"].toString().toDouble();
    QVERIFY2(qAbs(duration - 1.0) < 0.15, qPrintable(QString::number(duration)));
    QCOMPARE(info["streams"].toArray().size(), 2);
    // A second trim keeps the first.
    const auto again = trim_movie(take_, 1, 2);
    QVERIFY(again);
    QCOMPARE(again->filename().string(), std::string("take trimmed (2).mov"));
    QVERIFY(std::filesystem::exists(*trimmed));
    QVERIFY(!trim_movie(take_, 2, 1));
  }

  void videoWindow() {
    QVERIFY(!take_.empty());
    QCOMPARE(video_window_size(QSize(1920, 1080), QSize(1280, 800)), QSize(896, 544));
    QCOMPARE(video_window_size(QSize(300, 200), QSize(1280, 800)), QSize(480, 140));
    QCOMPARE(video_window_size(QSize(), QSize(1280, 800)), QSize(896, 560));
    CaptureVideoWindow window(QString::fromStdString(take_.string()));
    std::vector<QString> changes, copies, shown;
    window.onChange = [&](const QString& f) { changes.push_back(f); };
    window.onCopy = [&](const QString& f) { copies.push_back(f); };
    window.reveal = [&](const QString& f) { shown.push_back(f); };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(1500);  // the first pictures play
    window.showTrimming(true);
    window.range()->setRange(0.2, 0.7);
    QTest::qWait(500);
    screenshot(QStringLiteral("capture-video-window"));
    window.copyVideo();
    QCOMPARE(copies, std::vector<QString>{QString::fromStdString(take_.string())});
    // Trim: the window moves to the trimmed movie and tells the opener.
    window.trim(1, 2);
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), size_t(1), 20000);
    QVERIFY(changes[0].endsWith(QStringLiteral(" trimmed (3).mov")));  // two trims were made before
    QCOMPARE(window.file(), changes[0]);
    // Save: a copy in Videos (the home folder without a user-dirs entry).
    window.saveVideo();
    QCOMPARE(shown.size(), size_t(1));
    QVERIFY(QFileInfo::exists(shown[0]));
    QVERIFY(QFileInfo::exists(window.file()));
  }

  void quickLook() {
    QCOMPARE(quickLookSize(QSize(2880, 1800), QSize(1280, 800)), QSize(1024, 640));
    QCOMPARE(quickLookSize(QSize(400, 300), QSize(1280, 800)), QSize(320, 200));
    QCOMPARE(quickLookSize(QSize(1200, 700), QSize(1280, 800)), QSize(600, 350));
    QCOMPARE(quickLookSize(QSize(), QSize(1280, 800)), QSize(640, 400));
    QImage picture(1200, 700, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QPointer<CaptureQuickLook> first = CaptureQuickLook::open(CaptureResult::ofImage(picture, "png"));
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QCOMPARE(first->size(), QSize(600, 350));
    // A second one closes the first; the movie plays in it.
    CaptureQuickLook* second = CaptureQuickLook::open(CaptureResult::ofVideo(QString::fromStdString(take_.string())));
    QTRY_VERIFY(first.isNull());
    QCOMPARE(CaptureQuickLook::current(), second);
    QCOMPARE(second->size(), QSize(320, 200));  // a 300 × 200 take: half, and at least 320 × 200
    QTest::keyClick(second, Qt::Key_Escape);
    QTRY_VERIFY(CaptureQuickLook::current() == nullptr);
  }

  void recordKeyFlows() {
    CaptureController controller(false, desktop_services_with_recorder());
    std::vector<CaptureResult> delivered, copied;
    int thumbnails = 0;
    controller.deliver = [&](const CaptureResult& r) { delivered.push_back(r); };
    controller.copy = [&](const CaptureResult& r) { copied.push_back(r); };
    controller.addThumbnail = [&](const CaptureResult&, const QRect&) { ++thumbnails; };
    auto choose = [&] { return dynamic_cast<CaptureRecorder*>(choose_area(controller, area_)); };
    // The record key: the bar first, nothing recording yet.
    controller.toggleRecording();
    CaptureRecorder* recorder = choose();
    QVERIFY(recorder && recorder->bar());
    QVERIFY(QTest::qWaitForWindowExposed(recorder->bar()));
    QVERIFY(!recorder->recording());
    controller.toggleRecording();  // while the bar waits: nothing
    QVERIFY(!recorder->recording() && controller.recorder() == recorder);
    // The size fields: "1,920" reads, then the area is what the recorder made of it.
    recorder->bar()->widthField()->setText("1,000");
    recorder->bar()->heightField()->setText("abc");
    recorder->bar()->commitSize();
    QCOMPARE(recorder->bar()->widthField()->text(), QString::number(area_.width()));
    recorder->bar()->widthField()->setText("10");
    recorder->bar()->heightField()->setText("1 0");
    recorder->bar()->commitSize();
    QCOMPARE(recorder->area().size(), QSize(16, 16));
    recorder->resize(area_.width(), area_.height());
    screenshot(QStringLiteral("capture-recording-bar"));
    recorder->start(false);
    QVERIFY(recorder->recording());
    QVERIFY(QTest::qWaitForWindowExposed(recorder->controls()));
    QTest::qWait(1200);
    screenshot(QStringLiteral("capture-recording-controls"));
    // Restart throws the take away without finishing.
    recorder->restart();
    QVERIFY(recorder->recording());
    QCOMPARE(recorder->options().seconds, 0);
    QTest::qWait(1000);
    controller.toggleRecording();  // the record key again: stop
    QTRY_COMPARE(delivered.size(), size_t(1));
    QVERIFY(!delivered[0].isImage());
    QVERIFY(QFileInfo(delivered[0].video).size() > 0);
    QVERIFY(delivered[0].video.endsWith(QStringLiteral(".mov")));
    QVERIFY(copied.empty());  // a movie is not copied
    QCOMPARE(thumbnails, 1);
    // A GIF take: the GIF is delivered and copied.
    controller.toggleRecording();
    recorder = choose();
    QVERIFY(recorder);
    recorder->start(true);
    QTest::qWait(1200);
    controller.toggleRecording();
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), size_t(2), 20000);
    QVERIFY(delivered[1].video.endsWith(QStringLiteral(".gif")));
    QCOMPARE(copied.size(), size_t(1));
    // Delete: nothing delivered, the caller gets nothing.
    std::optional<std::optional<QString>> clip;
    controller.recordClip([&](std::optional<QString> file) { clip = file; });
    recorder = choose();
    QVERIFY(recorder);
    recorder->start(false);
    QTest::qWait(500);
    recorder->remove();
    QTRY_VERIFY(clip.has_value());
    QVERIFY(!clip->has_value());
    // The float box's clip: its completion gets the movie, nothing else.
    clip.reset();
    controller.recordClip([&](std::optional<QString> file) { clip = file; });
    recorder = choose();
    QVERIFY(recorder);
    recorder->start(false);
    QTest::qWait(1000);
    controller.toggleRecording();
    QTRY_VERIFY(clip.has_value() && clip->has_value());
    QVERIFY(QFileInfo(**clip).size() > 0);
    QCOMPARE(delivered.size(), size_t(2));
    QCOMPARE(thumbnails, 2);
  }

  // Escape: in the bar (a size field being edited too) it cancels with
  // nothing; during a take it is the desktop's stop key, held only while
  // the take runs.
  void escapeKey() {
    CaptureController controller(false, desktop_services_with_recorder());
    controller.addThumbnail = [](const CaptureResult&, const QRect&) {};
    auto choose = [&] { return dynamic_cast<CaptureRecorder*>(choose_area(controller, area_)); };
    std::optional<std::optional<QString>> clip;
    controller.recordClip([&](std::optional<QString> file) { clip = file; });
    CaptureRecorder* recorder = choose();
    QVERIFY(recorder && recorder->bar());
    QVERIFY(QTest::qWaitForWindowExposed(recorder->bar()));
    QVERIFY(!recorder->holdsEscape());
    QVERIFY(capture_tests::escape_grab_free());
    recorder->bar()->widthField()->setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(recorder->bar()->widthField(), &escape);
    QVERIFY(clip.has_value());
    QVERIFY(!clip->has_value());
    QTRY_VERIFY(controller.recorder() == nullptr);

    clip.reset();
    controller.recordClip([&](std::optional<QString> file) { clip = file; });
    recorder = choose();
    QVERIFY(recorder);
    recorder->start(false);
    QVERIFY(recorder->recording() && recorder->holdsEscape());
    QVERIFY2(!capture_tests::escape_grab_free(), "the take does not hold Escape");
    QTest::qWait(1000);
    xdotool({"key", "Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(clip.has_value(), 10000);
    QVERIFY(clip->has_value() && QFileInfo(**clip).size() > 0);
    QVERIFY2(capture_tests::escape_grab_free(), "Escape stays grabbed after the take");
  }

  void cancelLeavesNothing() {
    const QSet<QString> before = thread_ids();
    ScreenRecording recording;
    RecordingSettings settings;
    settings.area = area_;
    settings.fps = 30;
    settings.audio_sources = recording_sound_sources(true, true);  // both streams must go
    settings.output = out_.filePath("cancelled.mov").toStdString();
    QVERIFY(recording.start(settings).ok());
    QTest::qWait(800);
    QVERIFY(!before.contains(thread_ids()));
    QVERIFY(QString::fromStdString(zarp::testing_audio::pactl({"list", "short", "source-outputs"})).trimmed().size() >
            0);
    recording.cancel();
    QVERIFY(!std::filesystem::exists(settings.output));
    // x264's and the sound server's helper threads end with their contexts.
    QTRY_VERIFY_WITH_TIMEOUT(before.contains(thread_ids()), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(
        QString::fromStdString(zarp::testing_audio::pactl({"list", "short", "source-outputs"})).trimmed(), QString(),
        5000);
  }

  // The program's way: the recorder, Quick Look and the video window of the
  // module the build put beside the island, through its entry alone.
  void throughTheModule() {
    std::string failure;
    RecordingModule* module = recording_module(&failure);
    QVERIFY2(module != nullptr, failure.c_str());
    QCOMPARE(recording_module(), module);  // opened once
    CaptureController controller(false, desktop_services_with_recording_module());
    std::vector<CaptureResult> delivered;
    controller.deliver = [&](const CaptureResult& r) { delivered.push_back(r); };
    controller.addThumbnail = [](const CaptureResult&, const QRect&) {};
    controller.toggleRecording();
    QVERIFY(choose_area(controller, area_) != nullptr);
    QVERIFY(!controller.recorder()->recording());
    // The module's bar: Return starts the video take, the record key stops it.
    QWidget* bar = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (bar = shown_window_with<QLineEdit>(zarp::native_island::pick("Width", "宽度"))); }));
    if (QWidget* focused = bar->focusWidget()) focused->clearFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &enter);
    QVERIFY(controller.recorder()->recording());
    QTest::qWait(1200);
    controller.toggleRecording();
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), size_t(1), 20000);
    const QString movie = delivered[0].video;
    QVERIFY(movie.endsWith(QStringLiteral(".mov")) && QFileInfo(movie).size() > 0);
    // The cards' Quick Look plays the movie in the module's window.
    const QString look = zarp::native_island::pick("Quick Look", "快速查看");
    auto quick_look = [&]() -> QWidget* {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == look) return window;
      return nullptr;
    };
    QVERIFY(default_overlay_services().quickLook);
    default_overlay_services().quickLook(delivered[0]);
    QTRY_VERIFY(quick_look() != nullptr);
    quick_look()->close();
    QTRY_VERIFY(quick_look() == nullptr);
    // The video window: its Copy goes to the opener's hook.
    std::vector<QString> copies;
    VideoWindowHooks hooks;
    hooks.copy = [&](const QString& f) { copies.push_back(f); };
    std::unique_ptr<QWidget> window(module->openVideoWindow(movie, std::move(hooks)));
    QVERIFY(window && window->isVisible());
    QPushButton* copy = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>())
      if (button->text() == zarp::native_island::pick("Copy", "复制")) copy = button;
    QVERIFY(copy);
    copy->click();
    QCOMPARE(copies, std::vector<QString>{movie});
  }
};

QTEST_MAIN(RecordingX11Test)
#include "recording_x11_test.moc"
