#include "controller/frame_clock.h"

#include <QDateTime>

#include <cmath>

#include "shared/agent_cat.h"

namespace zarp::native_island {

namespace {

double nowSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }
// How far ahead a cat's next frame is looked for; a frame that stays longer
// is looked at again then.
constexpr double kLookAhead = 30;

}  // namespace

FrameClock::FrameClock(QObject* parent) : QObject(parent) {
  timer_.setInterval(100);
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);  // the frame timings are the art's
  connect(&timer_, &QTimer::timeout, this, [this] {
    tick();
    schedule();
  });
  seconds_ = nowSeconds();
}

void FrameClock::setInterval(int milliseconds) {
  milliseconds = std::max(1, milliseconds);
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  if (running_) schedule();
  emit intervalChanged();
}

void FrameClock::setMood(const QString& mood) {
  if (mood == mood_) return;
  mood_ = mood;
  if (running_) {
    tick();  // the new mood's frame of now, at once
    schedule();
  }
  emit moodChanged();
}

void FrameClock::setRunning(bool on) {
  if (on == running_) return;
  running_ = on;
  if (on) {
    tick();
    schedule();
  } else {
    timer_.stop();
  }
  emit runningChanged();
}

void FrameClock::schedule() {
  if (!running_) return;
  double wait = interval_ / 1000.0;
  if (const auto mood = agent_cat_mood_from_name(mood_)) {
    // The ticks stay on the interval's grid; the clock sleeps through those
    // that would show the same frame.
    const double step = interval_ / 1000.0;
    const double onGrid = std::floor(seconds_ / step) * step;
    wait = agent_cat_next_change(*mood, onGrid, step, kLookAhead) - (seconds_ - onGrid);
  }
  timer_.start(std::max(1, static_cast<int>(std::lround(wait * 1000))));
}

void FrameClock::tick() {
  seconds_ = nowSeconds();
  ++ticks_;
  emit secondsChanged();
}

}  // namespace zarp::native_island
