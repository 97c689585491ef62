// How late a recording's first frame is after "Record Video": the time the
// movie's first picture was on the screen, counted from the click, against
// `ffmpeg -f x11grab` started the same way. A window of our own shows a
// clock on the screen: from the click on, its colour changes every 10 ms
// (the step count in its red and green), so a movie's first frame tells
// when it was grabbed, whatever either recorder reports. Ours goes the
// product's way: the recorder's bar shown for 2 s (its sound sources
// opening meanwhile), then its start, as the button calls it; the time the
// start held the GUI thread is given too. With a sound server (PULSE_SERVER)
// both sound switches are on, for us and for ffmpeg. Run under Xvfb:
// `capture_start_bench [runs]`.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "capture/capture_recorder.h"
#include "capture/screen_recording.h"

// Last: X's macros would break the headers above.
#include <X11/Xlib.h>

using namespace zarp::capture;

namespace {

constexpr int kSide = 160;

// Runs the event loop until `done` holds or `ms` have passed.
template <typename Done>
bool wait_for(Done done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}
void wait(int ms) {
  wait_for([] { return false; }, ms);
}
constexpr int kStepMs = 10;

// The clock: a window at the screen's top-left corner, on its own X
// connection and thread, showing step 0 until `run` and then step k from
// k × 10 ms on. Each colour is drawn and synced before its time counts.
class ScreenClock {
 public:
  ScreenClock() {
    display_ = XOpenDisplay(nullptr);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, kSide, kSide, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect, &attributes);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XMapRaised(display_, window_);
    paint(0);
  }
  ~ScreenClock() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  // Step 0 again, then the clock runs from now.
  std::chrono::steady_clock::time_point run() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    paint(0);
    stop_ = false;
    const auto zero = std::chrono::steady_clock::now();
    thread_ = std::thread([this, zero] {
      for (int step = 1; step < 256 && !stop_; ++step) {
        std::this_thread::sleep_until(zero + std::chrono::milliseconds(step * kStepMs));
        paint(step);
      }
    });
    return zero;
  }
  static QColor colour(int step) { return QColor((step % 16) * 17, (step / 16) * 17, 128); }
  static int step_of(QColor c) { return qRound(c.red() / 17.0) + 16 * qRound(c.green() / 17.0); }

 private:
  void paint(int step) {
    const QColor c = colour(step);
    XSetForeground(display_, gc_, (unsigned long)(c.red() << 16 | c.green() << 8 | c.blue()));
    XFillRectangle(display_, window_, gc_, 0, 0, kSide, kSide);
    XSync(display_, False);
  }
  Display* display_ = nullptr;
  Window window_ = 0;
  GC gc_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{true};
};

// The clock's step in the movie's first frame.
int first_step(const QString& movie) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-i", movie, "-frames:v", "1", "-vf", "crop=16:16:72:72", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"});
  ffmpeg.waitForFinished(30000);
  const QByteArray bytes = ffmpeg.readAllStandardOutput();
  if (bytes.size() < 3) return -1;
  return ScreenClock::step_of(QColor(uchar(bytes[0]), uchar(bytes[1]), uchar(bytes[2])));
}

struct Start {
  int first_ms = -1;    // the first frame's time after the click
  double held_ms = -1;  // the GUI thread's time in the start
};

Start ours(ScreenClock& clock, const QTemporaryDir& dir, bool sound) {
  QScreen* screen = QGuiApplication::primaryScreen();
  CaptureFrozen frozen{screen, screen->geometry(), QImage(screen->geometry().size(), QImage::Format_RGB32)};
  std::optional<std::optional<QString>> result;
  CaptureRecording::Hooks hooks;
  hooks.finished = [&](std::optional<QString> file, bool) { result = file; };
  Start start;
  {
    CaptureRecorder recorder(QRect(0, 0, kSide, kSide), frozen, hooks);
    recorder.options().setSystemAudio(sound);
    recorder.options().setMicrophone(sound);
    recorder.options().setClicks(false);
    recorder.options().setKeys(false);
    recorder.options().setCamera(false);
    recorder.present();
    wait(2000);  // the person reads the bar
    clock.run();
    QElapsedTimer held;
    held.start();
    recorder.start(false);
    start.held_ms = held.nsecsElapsed() / 1e6;
    wait(3000);
    recorder.stop();
    if (!wait_for([&] { return result.has_value(); }, 20000) || !result->has_value()) return start;
  }
  start.first_ms = first_step(**result) * kStepMs;
  (void)dir;
  return start;
}

int theirs(ScreenClock& clock, const QTemporaryDir& dir, const std::vector<std::string>& sounds) {
  const QString movie = dir.filePath("theirs.mov");
  QStringList args{"-hide_banner", "-loglevel",
                   "error",        "-y",
                   "-f",           "x11grab",
                   "-framerate",   "30",
                   "-video_size",  QStringLiteral("%1x%1").arg(kSide),
                   "-t",           "3",
                   "-i",           qEnvironmentVariable("DISPLAY") + "+0,0"};
  for (const std::string& source : sounds)
    args << "-f"
         << "pulse"
         << "-t"
         << "3"
         << "-i" << QString::fromStdString(source);
  if (sounds.size() > 1)
    args << "-filter_complex"
         << "[1:a][2:a]amix=inputs=2[a]"
         << "-map"
         << "0:v"
         << "-map"
         << "[a]";
  args << "-c:v"
       << "libx264"
       << "-preset"
       << "veryfast"
       << "-pix_fmt"
       << "yuv420p" << movie;
  clock.run();
  QProcess::execute("ffmpeg", args);
  return first_step(movie) * kStepMs;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const bool sound = !qEnvironmentVariable("PULSE_SERVER").isEmpty();
  QTemporaryDir dir;
  ScreenClock clock;
  std::vector<int> our_first, their_first;
  std::vector<double> held;
  const std::vector<std::string> sources = sound ? recording_sound_sources(true, true) : std::vector<std::string>{};
  for (int run = 0; run < runs; ++run) {
    const Start start = ours(clock, dir, sound);
    our_first.push_back(start.first_ms);
    held.push_back(start.held_ms);
    their_first.push_back(theirs(clock, dir, sources));
    std::printf("run %d: ours first frame %d ms after the click (start held the GUI thread %.1f ms), ffmpeg %d ms\n",
                run + 1, start.first_ms, start.held_ms, their_first.back());
  }
  auto median = [](auto values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf("median of %d%s: ours %d ms (GUI thread held %.1f ms), ffmpeg -f x11grab %d ms\n", runs,
              sound ? " with two sound sources" : "", median(our_first), median(held), median(their_first));
  return 0;
}
