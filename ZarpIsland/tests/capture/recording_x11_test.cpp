// A real screen recording under Xvfb with a private PulseAudio daemon (a
// null sink playing a sine, its monitor recorded): three seconds of an
// animated window become a movie that ffprobe reads as H.264 of about three
// seconds with an AAC stream holding the sine; a cancelled recording leaves
// no file, no thread of ours and no stream in the sound server.
#include <QtTest>
#include "../language_under_test.h"

#include "x11_helpers.h"
#include "x11_queries.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "../pulse_daemon.h"
#include "capture/capture_recorder.h"
#include "capture/movie_exports.h"
#include "capture/quick_look.h"
#include "capture/recording_layer.h"
#include "capture/recording_module.h"
#include "capture/recording_overlays.h"
#include "capture/screen_recording.h"
#include "capture/selection_view.h"
#include "capture/video_window.h"
#include "controller/x11_windows.h"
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

// The process's threads by name, but Qt's global pool (its idle threads
// end by themselves, whoever made them busy).
QStringList threads_outside_the_pool() {
  QStringList names;
  for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QString name = QString::fromUtf8(comm.readAll()).trimmed();
    if (name != QLatin1String("Thread (pooled)")) names << name;
  }
  names.sort();
  return names;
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

// The share of the samples' power at `frequency`: Goertzel over each 50 ms
// (22 periods of 440 Hz), summed by power, so about 1 for a pure tone and
// about 0.5 for each of two equal tones. Short windows measure what is heard:
// a tone whose phase slips by a few samples somewhere (a source's batches
// meeting a sample apart) is as present as before, which a single transform
// over the whole run would count as mostly gone.
double tone_share(const std::vector<float>& samples, double frequency) {
  const double w = 2 * M_PI * frequency / 48000, c = 2 * std::cos(w);
  const std::size_t window = 2400;
  double at_frequency = 0, total = 0;
  for (std::size_t from = 0; from + window <= samples.size(); from += window) {
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < from + window; ++i) {
      const double x = samples[i];
      const double s0 = x + c * s1 - s2;
      s2 = s1;
      s1 = s0;
      total += x * x;
    }
    // A sine of amplitude A over N samples: |X|² = (A N / 2)², Σx² = A² N / 2.
    at_frequency += 2 * (s1 * s1 + s2 * s2 - c * s1 * s2) / window;
  }
  return total > 0 ? at_frequency / total : 0;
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

// Every frame of a movie as RGB pictures (FFmpeg decodes it).
std::vector<QImage> movie_frames(const QString& file, QSize size) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  ffmpeg.waitForFinished(60000);
  const QByteArray bytes = ffmpeg.readAllStandardOutput();
  const qsizetype frame = qsizetype(size.width()) * size.height() * 3;
  std::vector<QImage> frames;
  for (qsizetype at = 0; at + frame <= bytes.size(); at += frame)
    frames.push_back(QImage(reinterpret_cast<const uchar*>(bytes.constData() + at), size.width(), size.height(),
                            size.width() * 3, QImage::Format_RGB888)
                         .copy());
  return frames;
}

double colour_distance(QColor a, QColor b) {
  return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// Whether the frame holds a click ring's line in `accent` around `at`.
bool ring_around(const QImage& frame, QPoint at, QColor accent) {
  for (int y = at.y() - 27; y <= at.y() + 27; ++y)
    for (int x = at.x() - 27; x <= at.x() + 27; ++x) {
      const double r = std::hypot(x - at.x(), y - at.y());
      if (r < 13 || r > 27 || !frame.rect().contains(x, y)) continue;
      if (colour_distance(frame.pixelColor(x, y), accent) < 70) return true;
    }
  return false;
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
    use_language_under_test();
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
      // Opened ahead and delivering, as the recorder's bar has them.
      settings.sound = std::make_shared<SoundInputs>([sources] { return sources; });
      QTRY_VERIFY_WITH_TIMEOUT(settings.sound->flowing(), 20000);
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
      // A tone that is there holds its share of the power (about half of it
      // in the mix); one that is not, next to nothing.
      QVERIFY2((system > 0.3) == c.system, qPrintable(shares));
      QVERIFY2((mic > 0.3) == c.mic, qPrintable(shares));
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
      // The picture starts with its first grab, which a busy machine may make
      // a few frames late (0.1 s seen): a second clock would be off by far more.
      QVERIFY2(qAbs(video_start - audio_start) < 0.3, qPrintable(times));
      QVERIFY2(qAbs(video_length - audio_length) < 0.3, qPrintable(times));
    }
  }

  // The recorder's way with both switches on: the sources open while the
  // bar shows, so the take has both from its first moment (a sink's monitor
  // gives its first samples more than a second after it is opened), and
  // both end with the picture (the microphone here gives its sound in 2 s
  // blocks, the last one after the stop). In every quarter second of the
  // track, the first and the last too, both tones are there.
  void bothSourcesFromTheClickToTheStop() {
    QScreen* screen = QGuiApplication::primaryScreen();
    CaptureFrozen frozen{screen, screen->geometry(), QImage(screen->geometry().size(), QImage::Format_RGB32)};
    std::optional<std::optional<QString>> result;
    CaptureRecording::Hooks hooks;
    hooks.finished = [&](std::optional<QString> file, bool) { result = file; };
    CaptureRecorder recorder(area_, frozen, hooks);
    recorder.options().setSystemAudio(true);
    recorder.options().setMicrophone(true);
    recorder.options().setClicks(false);
    recorder.options().setKeys(false);
    recorder.present();
    QVERIFY(QTest::qWaitForWindowExposed(recorder.bar()));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.soundReady(), 20000);
    recorder.start(false);
    QVERIFY(recorder.recording());
    QTest::qWait(3000);
    QTest::keyClick(recorder.controls(), Qt::Key_Escape);  // the take's Escape stops it
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    QVERIFY(result->has_value());
    const QString movie = **result;
    const auto samples = sound_samples(movie);
    QVERIFY2(samples.size() > 2 * 48000, qPrintable(QString::number(samples.size())));
    const std::size_t quarter = 12000;
    for (std::size_t from = 0; from + quarter <= samples.size(); from += quarter) {
      const std::vector<float> part(samples.begin() + from, samples.begin() + from + quarter);
      const double system = tone_share(part, 440), mic = tone_share(part, 1500);
      QVERIFY2(system > 0.25 && mic > 0.25, qPrintable(QStringLiteral("%1 s to %2 s: 440 Hz %3, 1500 Hz %4")
                                                           .arg(from / 48000.0)
                                                           .arg((from + quarter) / 48000.0)
                                                           .arg(system)
                                                           .arg(mic)));
    }
    // The last bit under a quarter second too.
    const std::vector<float> tail(samples.end() - 4800, samples.end());
    QVERIFY2(tone_share(tail, 440) > 0.25 && tone_share(tail, 1500) > 0.25, "the sound's last 0.1 s lacks a source");
    // The picture and the sound begin and end together.
    QJsonObject video, audio;
    for (const auto& stream : probe(movie)["streams"].toArray())
      (stream.toObject()["codec_type"] == "video" ? video : audio) = stream.toObject();
    const double video_start = video["start_time"].toString().toDouble();
    const double audio_start = audio["start_time"].toString().toDouble();
    const double video_end = video_start + video["duration"].toString().toDouble();
    const double audio_end = audio_start + audio["duration"].toString().toDouble();
    const QString times = QStringLiteral("picture %1 to %2 s, sound %3 to %4 s")
                              .arg(video_start)
                              .arg(video_end)
                              .arg(audio_start)
                              .arg(audio_end);
    qInfo("%s", qPrintable(times));
    QVERIFY2(video_end > 2.5, qPrintable(times));
    QVERIFY2(qAbs(video_start - audio_start) < 0.1, qPrintable(times));
    QVERIFY2(qAbs(video_end - audio_end) < 0.1, qPrintable(times));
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
    // Fitted into 800 × 800, never enlarged: a small movie keeps its size.
    const QString small = out_.filePath("small.mov");
    QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=size=400x300:rate=25:duration=1", "-pix_fmt", "yuv420p", small}),
             0);
    const auto small_gif = makeGIF(small.toStdString());
    QVERIFY(small_gif);
    const QJsonObject small_stream =
        probe(QString::fromStdString(small_gif->string()))["streams"].toArray().first().toObject();
    QCOMPARE(small_stream["width"].toInt(), 400);
    QCOMPARE(small_stream["height"].toInt(), 300);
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
    // Export GIF says where the GIF went and offers to show it; the file
    // manager opens only on that button.
    window.exportGIF();
    QTRY_VERIFY_WITH_TIMEOUT(window.showGifButton()->isVisible(), 30000);
    QCOMPARE(changes.size(), size_t(2));
    QVERIFY(changes[1].endsWith(QStringLiteral(".gif")) && QFileInfo::exists(changes[1]));
    QVERIFY2(window.gifStatus()->text().endsWith(QFileInfo(changes[1]).fileName()),
             qPrintable(window.gifStatus()->text()));
    QCOMPARE(shown.size(), size_t(1));
    window.showGifButton()->click();
    QCOMPARE(shown.back(), changes[1]);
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
  // nothing; during a take, in the controls panel, it stops and keeps the
  // take. Other programs keep their Escape.
  void escapeKey() {
    CaptureController controller(false, desktop_services_with_recorder());
    controller.addThumbnail = [](const CaptureResult&, const QRect&) {};
    auto choose = [&] { return dynamic_cast<CaptureRecorder*>(choose_area(controller, area_)); };
    std::optional<std::optional<QString>> clip;
    controller.recordClip([&](std::optional<QString> file) { clip = file; });
    CaptureRecorder* recorder = choose();
    QVERIFY(recorder && recorder->bar());
    QVERIFY(QTest::qWaitForWindowExposed(recorder->bar()));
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
    QVERIFY(recorder->recording());
    QVERIFY(QTest::qWaitForWindowExposed(recorder->controls()));
    QVERIFY2(capture_tests::escape_grab_free(), "the take holds Escape for the whole desktop");
    QTest::qWait(1000);
    QTest::keyClick(recorder->controls(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(clip.has_value(), 10000);
    QVERIFY(clip->has_value() && QFileInfo(**clip).size() > 0);
  }

  // What fails once the take's thread opens it (the display, the file's
  // folder) is told through `failed` and by `stop`, and leaves no file.
  void aStartThatFailsIsTold() {
    const struct {
      const char* display;
      const char* output;
      const char* told;
    } cases[] = {{":97531", "unreadable.mov", "the screen could not be read"},
                 {"", "no-folder/take.mov", "the movie file could not be written"}};
    for (const auto& c : cases) {
      ScreenRecording recording;
      RecordingSettings settings;
      settings.display = QString::fromLatin1(c.display);
      settings.area = area_;
      settings.fps = 30;
      settings.output = out_.filePath(QString::fromLatin1(c.output)).toStdString();
      std::atomic<bool> told{false};
      std::string why;
      settings.failed = [&](const std::string& text) {
        why = text;
        told = true;
      };
      QVERIFY(recording.start(settings).ok());
      QTRY_VERIFY_WITH_TIMEOUT(told.load(), 10000);
      QVERIFY2(why.rfind(c.told, 0) == 0, why.c_str());
      const auto stopped = recording.stop();
      QVERIFY(!stopped.ok());
      QCOMPARE(stopped.error(), why);
      QVERIFY(!std::filesystem::exists(settings.output));
    }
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
    // The take under way: its threads started and its streams connected to
    // the sound server, which may take a while on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(!before.contains(thread_ids()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        QString::fromStdString(zarp::testing_audio::pactl({"list", "short", "source-outputs"})).trimmed().size() > 0,
        10000);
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

  // The outline lets the pointer through everywhere and is drawn only
  // around the area: the grab of the area cannot see it. Without a
  // compositing manager it is only its line; with one the red form's band
  // shows too.
  void outlineShapes_data() {
    QTest::addColumn<bool>("dashed");
    QTest::addColumn<bool>("composited");
    QTest::newRow("white") << false << false;
    QTest::newRow("red") << true << false;
    QTest::newRow("white, composited") << false << true;
    QTest::newRow("red, composited") << true << true;
  }
  void outlineShapes() {
    QFETCH(bool, dashed);
    QFETCH(bool, composited);
    QProcess compositor;
    if (composited) {
      compositor.start(QStringLiteral("xcompmgr"), {});
      QVERIFY(compositor.waitForStarted());
      QTRY_VERIFY_WITH_TIMEOUT(zarp::native_island::compositing_manager_running(), 5000);
    }
    auto stop_compositor = qScopeGuard([&] {
      compositor.kill();
      compositor.waitForFinished();
    });
    CaptureOutline outline(area_, dashed);
    outline.show();
    QVERIFY(QTest::qWaitForWindowExposed(&outline));
    QCOMPARE(outline.geometry(), area_.adjusted(-10, -10, 10, 10));
    const auto input = capture_tests::window_shape(outline.winId(), capture_tests::ShapeKind::input);
    QVERIFY(input);
    QVERIFY(input->isEmpty());
    const auto bounding = capture_tests::window_shape(outline.winId(), capture_tests::ShapeKind::bounding);
    QVERIFY(bounding && !bounding->isEmpty());
    const QRect inside(QPoint(10, 10), area_.size());
    QVERIFY(bounding->intersected(inside).isEmpty());
    QCOMPARE(*bounding, outline_ring(area_.size(), dashed, composited));
    const int reach = dashed && composited ? 10 : 2;  // the band, else the line alone
    QCOMPARE(bounding->boundingRect(), inside.adjusted(-reach, -reach, reach, reach));
    // The screen inside the area shows what lies under the outline (a
    // compositing manager that has just started may take a moment to draw
    // the screen again).
    // One pixel at a time while waiting: grabs of the whole screen every few
    // milliseconds would keep a busy X server from drawing it.
    const auto screen_at = [](QPoint at) {
      return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    QTRY_COMPARE_WITH_TIMEOUT(screen_at(area_.topLeft() + QPoint(2, 2)), QColor(255, 0, 0), 20000);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QColor line = screen.pixelColor(area_.topLeft() + QPoint(-2, area_.height() / 2));
    QCOMPARE(line, dashed ? QColor(255, 59, 48) : QColor(Qt::white));
    // The band: a faint red over what lies under it where it is blended,
    // nothing of it where it cannot be.
    const QColor under = screen.pixelColor(area_.topLeft() + QPoint(-14, area_.height() / 2));
    const QColor band = screen.pixelColor(area_.topLeft() + QPoint(-6, area_.height() / 2));
    if (dashed && composited) {
      const QColor blended(qRound(0.2 * 255 + 0.8 * under.red()), qRound(0.2 * 59 + 0.8 * under.green()),
                           qRound(0.2 * 48 + 0.8 * under.blue()));
      QVERIFY2(colour_distance(band, blended) < 4, qPrintable(band.name() + " " + blended.name()));
    } else {
      QCOMPARE(band, under);
    }
  }

  // A take with the click rings, captions and pointer on: xdotool clicks
  // and types inside the area, and the movie's frames hold the ring in the
  // accent colour around the click, the caption's dark pill at the bottom
  // and the pointer at the click; with all three off, none of them.
  void clicksAndKeysInThePicture_data() {
    QTest::addColumn<bool>("on");
    QTest::newRow("clicks, keys and pointer on") << true;
    QTest::newRow("clicks, keys and pointer off") << false;
  }
  void clicksAndKeysInThePicture() {
    QFETCH(bool, on);
    QScreen* screen = QGuiApplication::primaryScreen();
    CaptureFrozen frozen{screen, screen->geometry(), QImage(screen->geometry().size(), QImage::Format_RGB32)};
    std::optional<std::optional<QString>> result;
    CaptureRecording::Hooks hooks;
    hooks.finished = [&](std::optional<QString> file, bool) { result = file; };
    CaptureRecorder recorder(area_, frozen, hooks);
    recorder.present();
    QVERIFY(QTest::qWaitForWindowExposed(recorder.bar()));
    QVERIFY(recorder.outline() && !recorder.outline()->dashed());
    recorder.options().setClicks(on);
    recorder.options().setKeys(on);
    recorder.options().setCursor(on);
    recorder.options().setCamera(true);  // no camera here: no bubble, and no failure
    const QStringList threads = threads_outside_the_pool();
    recorder.start(false);
    QVERIFY(recorder.recording());
    QVERIFY(recorder.outline() && recorder.outline()->dashed());
    QVERIFY(recorder.camera() == nullptr);
    QTest::qWait(600);
    // In the green quarter, away from the caption's place.
    const QPoint click(area_.width() * 3 / 4, area_.height() / 4);
    xdotool({"mousemove", QString::number(area_.x() + click.x()), QString::number(area_.y() + click.y())});
    xdotool({"click", "1"});
    QTest::qWait(500);
    xdotool({"key", "ctrl+c"});
    QTest::qWait(on ? 300 : 0);
    if (on) screenshot(QStringLiteral("capture-recording-keys"));
    QTest::qWait(700);
    recorder.stop();
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    QVERIFY(result->has_value());
    // The watch of clicks and keys ended with the take, as the encoder did.
    // (Threads of earlier tests' players may end meanwhile: none may be new.)
    auto new_threads = [&] {
      QStringList left = threads_outside_the_pool();
      for (const QString& name : threads) left.removeOne(name);
      return left;
    };
    QTRY_COMPARE_WITH_TIMEOUT(new_threads(), QStringList(), 5000);
    recorder.options().setClicks(true);
    recorder.options().setKeys(false);
    recorder.options().setCursor(true);
    recorder.options().setCamera(false);
    QVERIFY(recorder.outline() == nullptr);
    const std::vector<QImage> frames = movie_frames(**result, area_.size());
    QVERIFY2(frames.size() > 30, qPrintable(QString::number(frames.size())));
    const QColor accent = QGuiApplication::palette().color(QPalette::Highlight);
    // The pill's left padding over the blue quarter: 0.7 black darkens it.
    const QPoint pill(area_.width() / 2 - 30, area_.height() - 24 - 22);
    int ringed = 0, captioned = 0, pointed = 0;
    // The first recorded pictures with a ring and with the caption, for the docs.
    auto keep = [](const QImage& frame, const char* name) {
      const QString dir = qEnvironmentVariable("ZARP_SCREENSHOT_DIR");
      if (dir.isEmpty()) return;
      const QString lang = qEnvironmentVariable("LANGUAGE").startsWith(QLatin1String("zh")) ? "zh" : "en";
      frame.save(QStringLiteral("%1/%2-%3.png").arg(dir, QLatin1String(name), lang));
    };
    for (const QImage& frame : frames) {
      const bool ring = ring_around(frame, click, accent);
      if (ring && ringed++ == 0) keep(frame, "capture-recording-ring");
      const QColor c = frame.pixelColor(pill);
      if (std::max({c.red(), c.green(), c.blue()}) < 110 && captioned++ == 0) keep(frame, "capture-recording-caption");
      // The pointer's black middle at its place (the quarter is green, the bar white).
      const QColor p = frame.pixelColor(click);
      pointed += std::max({p.red(), p.green(), p.blue()}) < 80;
    }
    if (on) {
      QVERIFY2(ringed > 0, "no ring in the movie");
      QVERIFY2(captioned > 0, "no caption in the movie");
      QVERIFY2(pointed > 0, "no pointer in the movie");
    } else {
      QCOMPARE(ringed, 0);
      QCOMPARE(captioned, 0);
      QCOMPARE(pointed, 0);
    }
    // The frames before the click hold neither.
    QVERIFY(!ring_around(frames.front(), click, accent));
  }

  // The display's clicks and keys, whoever has the focus: a button press at
  // the pointer's place, a key with the modifiers held by the presses before
  // it and its symbol in the layout in use; events read but not yet handed
  // over when the watch goes are dropped.
  void globalClicksAndKeys() {
    std::vector<QPoint> clicks;
    std::vector<std::pair<unsigned, unsigned long>> keys;
    GlobalInputWatch::Hooks hooks;
    hooks.click = [&](QPoint at) { clicks.push_back(at); };
    hooks.key = [&](unsigned modifiers, unsigned long keysym) { keys.emplace_back(modifiers, keysym); };
    auto watch = std::make_unique<GlobalInputWatch>(hooks);
    QVERIFY(watch->running());
    xdotool({"mousemove", "40", "30"});
    xdotool({"click", "1"});
    xdotool({"click", "3"});
    xdotool({"click", "4"});  // a wheel step is no click
    QTRY_COMPARE(clicks.size(), size_t(2));
    QCOMPARE(clicks[0], QPoint(40, 30));
    xdotool({"key", "ctrl+shift+a", "super+Return", "alt+x", "z"});
    QTRY_COMPARE(keys.size(), size_t(4));
    const std::vector<std::pair<unsigned, unsigned long>> pressed = {
        {kModControl | kModShift, 'a'}, {kModSuper, 0xff0d}, {kModAlt, 'x'}, {0, 'z'}};
    QCOMPARE(keys, pressed);
    // The key's character in the layout in use: the second of two.
    QCOMPARE(QProcess::execute("setxkbmap", {"-layout", "us,ru"}), 0);
    auto one_layout = qScopeGuard([] { QProcess::execute("setxkbmap", {"-layout", "us"}); });
    QVERIFY(capture_tests::lock_keyboard_group(1));
    xdotool({"key", "ctrl+f"});
    QTRY_COMPARE(keys.size(), size_t(5));
    // F of the Russian layout: а (Cyrillic_a).
    QCOMPARE(keys.back(), (std::pair<unsigned, unsigned long>(kModControl, 0x6c1)));
    QCOMPARE(key_caption(keys.back().first, keys.back().second), QStringLiteral("⌃А"));
    QTest::qWait(200);
    QCOMPARE(clicks.size(), size_t(2));
    // Read, not yet handed over (the main thread sleeps): never delivered.
    xdotool({"click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    watch.reset();
    QTest::qWait(200);
    QCOMPARE(clicks.size(), size_t(2));
  }

  // The camera's bubble: 16 points in from the area's bottom-right corner,
  // a circle on the screen (its X shape) with the picture filling it inside
  // a white rim, and the user can drag it.
  void cameraBubble() {
    CameraBubble bubble(area_);
    bubble.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bubble));
    QCOMPARE(bubble.geometry(), QRect(area_.right() + 1 - 148, area_.bottom() + 1 - 148, 132, 132));
    const auto shape = capture_tests::window_shape(bubble.winId(), capture_tests::ShapeKind::bounding);
    QVERIFY(shape);
    QCOMPARE(*shape, QRegion(QRect(0, 0, 132, 132), QRegion::Ellipse));
    // A wide magenta picture, as a camera would send it.
    QVideoFrame frame(QVideoFrameFormat(QSize(160, 90), QVideoFrameFormat::Format_BGRX8888));
    QVERIFY(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < 90; ++y) {
      auto* row = reinterpret_cast<quint32*>(frame.bits(0) + y * frame.bytesPerLine(0));
      for (int x = 0; x < 160; ++x) row[x] = 0xffff00ff;
    }
    frame.unmap();
    bubble.sink()->setVideoFrame(frame);
    const QPoint at = bubble.pos();
    // One grab of the bubble's square that shows it all: the area's window
    // is another program's, which draws the corners again after the
    // bubble's shape is set and sweeps a white bar across itself once a
    // second. Only the square is read: grabs of the whole screen every few
    // milliseconds would keep a busy X server from drawing the rest.
    QImage bubble_square;
    const auto bubble_drawn = [&] {
      bubble_square = QGuiApplication::primaryScreen()
                          ->grabWindow(0, at.x(), at.y(), CameraBubble::kSize, CameraBubble::kSize)
                          .toImage();
      return bubble_square.pixelColor(66, 66) == QColor(255, 0, 255) &&
             bubble_square.pixelColor(2, 2) == QColor(0, 255, 0);
    };
    const auto seen = [&] {
      return QStringLiteral("inside %1, outside the circle %2")
          .arg(bubble_square.pixelColor(66, 66).name(), bubble_square.pixelColor(2, 2).name());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(bubble_drawn(), qPrintable(seen()), 20000);
    QCOMPARE(bubble_square.pixelColor(66, 20), QColor(255, 0, 255));  // filled to the top
    QCOMPARE(bubble_square.pixelColor(66, 1), QColor(Qt::white));     // the rim
    screenshot(QStringLiteral("capture-camera-bubble"));
    // Dragged by 40 points to the left.
    xdotool({"mousemove", QString::number(at.x() + 66), QString::number(at.y() + 66)});
    xdotool({"mousedown", "1"});
    xdotool({"mousemove", QString::number(at.x() + 46), QString::number(at.y() + 66)});
    xdotool({"mousemove", QString::number(at.x() + 26), QString::number(at.y() + 66)});
    xdotool({"mouseup", "1"});
    QTRY_COMPARE(bubble.pos(), at - QPoint(40, 0));
  }
};

QTEST_MAIN(RecordingX11Test)
#include "recording_x11_test.moc"
