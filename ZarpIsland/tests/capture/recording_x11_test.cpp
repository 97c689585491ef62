// A real screen recording under Xvfb with a private PulseAudio daemon (a
// null sink playing a sine, its monitor recorded): three seconds of an
// animated window become a movie that ffprobe reads as H.264 of about three
// seconds with an AAC stream holding the sine; a cancelled recording leaves
// no file, no thread of ours and no stream in the sound server.
#include <QtTest>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>

#include "../pulse_daemon.h"
#include "capture/capture_recorder.h"
#include "capture/movie_exports.h"
#include "capture/screen_recording.h"
#include "capture/selection_view.h"
#include "zarp/checkout/paths.h"

using namespace zarp::capture;

namespace {

int thread_count() {
  return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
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
    const std::string info =
        zarp::testing_audio::start_private_pulse("/tmp/zarp-capture-pulse-XXXXXX",
                                                 "load-module module-native-protocol-unix\n"
                                                 "load-module module-null-sink sink_name=speakers\n"
                                                 "load-module module-sine sink=speakers frequency=440\n"
                                                 "set-default-sink speakers\n",
                                                 {"Default Sink: speakers"}, pulseRoot_, pulse_);
    QVERIFY2(info.find("Default Sink: speakers") != std::string::npos, info.c_str());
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
    settings.audio_source = monitor;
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
  }

  void recordKeyFlows() {
    CaptureController controller(false, desktop_services_with_recorder());
    std::vector<CaptureResult> delivered;
    int thumbnails = 0;
    controller.deliver = [&](const CaptureResult& r) { delivered.push_back(r); };
    controller.addThumbnail = [&](const CaptureResult&, const QRect&) { ++thumbnails; };
    auto choose = [&] {
      QTRY_VERIFY(controller.selectionOpen());
      SelectionState& s = controller.selectionPanels().front()->state();
      s.mouseDown(QPointF(area_.topLeft()));
      s.mouseDragged(QPointF(area_.bottomRight()));
      s.mouseUp(QPointF(area_.bottomRight()));
    };
    controller.toggleRecording();
    choose();
    QVERIFY(controller.recorder() && controller.recorder()->recording());
    QTest::qWait(1500);
    controller.toggleRecording();  // the record key again: stop
    QTRY_COMPARE(delivered.size(), size_t(1));
    QVERIFY(!delivered[0].isImage());
    QVERIFY(QFileInfo(delivered[0].video).size() > 0);
    QVERIFY(delivered[0].video.contains(QStringLiteral("/capture/")));
    QCOMPARE(thumbnails, 1);
    // The float box's clip: its completion gets the movie, nothing else.
    std::optional<QString> clip;
    controller.recordClip([&](std::optional<QString> file) { clip = file.value_or(QString()); });
    choose();
    QTest::qWait(1000);
    controller.toggleRecording();
    QTRY_VERIFY(clip.has_value());
    QVERIFY(QFileInfo(*clip).size() > 0);
    QCOMPARE(delivered.size(), size_t(1));
    QCOMPARE(thumbnails, 1);
  }

  void cancelLeavesNothing() {
    const int before = thread_count();
    ScreenRecording recording;
    RecordingSettings settings;
    settings.area = area_;
    settings.fps = 30;
    settings.audio_source = default_monitor_source();
    settings.output = out_.filePath("cancelled.mov").toStdString();
    QVERIFY(recording.start(settings).ok());
    QTest::qWait(800);
    QVERIFY(thread_count() > before);
    QVERIFY(QString::fromStdString(zarp::testing_audio::pactl({"list", "short", "source-outputs"})).trimmed().size() >
            0);
    recording.cancel();
    QVERIFY(!std::filesystem::exists(settings.output));
    // x264's and the sound server's helper threads end with their contexts.
    QTRY_COMPARE_WITH_TIMEOUT(thread_count(), before, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(
        QString::fromStdString(zarp::testing_audio::pactl({"list", "short", "source-outputs"})).trimmed(), QString(),
        5000);
  }
};

QTEST_MAIN(RecordingX11Test)
#include "recording_x11_test.moc"
