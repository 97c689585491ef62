// Screen recording and GIF conversion against the ffmpeg program doing the
// same: 10 s of a 1280 × 720 area of the X display (x11grab, libx264
// veryfast, crf 23, 30 fps) as CPU seconds, ours against `ffmpeg -f
// x11grab`; a 10 s 1280 × 720 movie made into a GIF through the palette
// filters (15 fps, within 800 × 800), ours against `ffmpeg` with the same
// filters; the same recording with click rings and a caption drawn into
// every frame against it without; the same recording with the system's
// sound and the microphone mixed into its AAC track, ours against `ffmpeg`
// with two PulseAudio inputs and amix (needs a sound server with a default
// sink and source). Run under Xvfb:
// `capture_media_bench record|gif|overlays|sound`.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "capture/movie_exports.h"
#include "capture/recording_layer.h"
#include "capture/screen_recording.h"

using namespace zarp::capture;

namespace {

double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU seconds of 10 s recorded with `sounds` as PulseAudio sources
// (mixed when there are two), with the click layer drawn into every frame
// when there is one (a ring every 100 ms and a caption all along).
double record_cpu(const QTemporaryDir& dir, const std::shared_ptr<ClickLayer>& layer,
                  const std::vector<std::string>& sounds = {}) {
  const double before = cpu_seconds(RUSAGE_SELF);
  ScreenRecording recording;
  RecordingSettings settings;
  settings.area = QRect(0, 0, 1280, 720);
  settings.fps = 30;
  settings.audio_sources = sounds;
  settings.output = dir.filePath(layer ? "drawn.mov" : "ours.mov").toStdString();
  if (layer) {
    layer->setKeyText(QStringLiteral("⌃⇧C"));
    settings.draw_over = [layer](QImage& frame) { layer->drawInto(frame, 1); };
  }
  if (!recording.start(settings).ok()) return -1;
  for (int i = 0; i < 100; ++i) {
    if (layer) layer->addRing(QPointF(100 + 10 * i, 360));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!recording.stop().ok()) return -1;
  return cpu_seconds(RUSAGE_SELF) - before;
}

int overlays(const QTemporaryDir& dir) {
  const double plain = record_cpu(dir, nullptr);
  const double drawn = record_cpu(dir, std::make_shared<ClickLayer>(QColor(0, 122, 255)));
  if (plain < 0 || drawn < 0) return 1;
  std::printf("record 10 s: with rings and a caption %.2f s CPU, without %.2f s CPU, ratio %.2f\n", drawn, plain,
              drawn / plain);
  return 0;
}

// 10 s recorded by us and by the ffmpeg program, with the same sources.
int record(const QTemporaryDir& dir, const std::vector<std::string>& sounds) {
  const double ours = record_cpu(dir, nullptr, sounds);
  if (ours < 0) return 1;
  const double children = cpu_seconds(RUSAGE_CHILDREN);
  QStringList args{"-hide_banner", "-loglevel", "error",       "-y",
                   "-f",           "x11grab",   "-framerate",  "30",
                   "-video_size",  "1280x720",  "-draw_mouse", "1",
                   "-t",           "10",        "-i",          qEnvironmentVariable("DISPLAY") + "+0,0"};
  for (const std::string& source : sounds)
    args << "-f"
         << "pulse"
         << "-sample_rate"
         << "48000"
         << "-channels"
         << "2"
         << "-t"
         << "10"
         << "-i" << QString::fromStdString(source);
  if (sounds.size() > 1)
    args << "-filter_complex"
         << "[1:a][2:a]amix=inputs=2:duration=longest[a]"
         << "-map"
         << "0:v"
         << "-map"
         << "[a]";
  args << "-c:v"
       << "libx264"
       << "-preset"
       << "veryfast"
       << "-crf"
       << "23"
       << "-pix_fmt"
       << "yuv420p";
  if (!sounds.empty())
    args << "-c:a"
         << "aac"
         << "-b:a"
         << "128k";
  args << dir.filePath("theirs.mov");
  QProcess::execute("ffmpeg", args);
  const double theirs = cpu_seconds(RUSAGE_CHILDREN) - children;
  std::printf("record 10 s%s: ours %.2f s CPU, ffmpeg %.2f s CPU, ratio %.2f\n",
              sounds.size() > 1 ? " with two sound sources mixed" : "", ours, theirs, ours / theirs);
  return 0;
}

int gif(const QTemporaryDir& dir) {
  const QString movie = dir.filePath("movie.mov");
  QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=1280x720:rate=30:duration=10", "-c:v", "libx264", "-preset", "veryfast",
                               "-pix_fmt", "yuv420p", movie});
  QElapsedTimer timer;
  timer.start();
  const double before = cpu_seconds(RUSAGE_SELF);
  if (!makeGIF(movie.toStdString())) return 1;
  const double ours_wall = timer.nsecsElapsed() / 1e9, ours = cpu_seconds(RUSAGE_SELF) - before;
  timer.restart();
  const double children = cpu_seconds(RUSAGE_CHILDREN);
  QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", movie, "-vf",
                               "fps=15,scale=w=800:h=800:force_original_aspect_ratio=decrease:flags=lanczos,"
                               "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse",
                               "-loop", "0", dir.filePath("theirs.gif")});
  const double theirs_wall = timer.nsecsElapsed() / 1e9, theirs = cpu_seconds(RUSAGE_CHILDREN) - children;
  std::printf("gif of 10 s: ours %.2f s (%.2f s CPU), ffmpeg %.2f s (%.2f s CPU), ratio %.2f wall\n", ours_wall, ours,
              theirs_wall, theirs, ours_wall / theirs_wall);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const QString what = argc > 1 ? argv[1] : "gif";
  // The caption's font needs the GUI application.
  std::unique_ptr<QCoreApplication> app = what == "overlays" ? std::make_unique<QGuiApplication>(argc, argv)
                                                             : std::make_unique<QCoreApplication>(argc, argv);
  QTemporaryDir dir;
  if (what == "overlays") return overlays(dir);
  if (what == "record") return record(dir, {});
  if (what == "sound") return record(dir, recording_sound_sources(true, true));
  return gif(dir);
}
