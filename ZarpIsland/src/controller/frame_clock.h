// A clock for frame-by-frame pictures (the cats): `seconds` (since 1970) is
// renewed every `interval` ms while `running`. With a cat's `mood` it ticks
// on the same grid but wakes only when that mood's frame changes: a calm cat
// that blinks every few seconds is woken a few times in those seconds, not
// ten times each. A QML Timer would tick with the animation driver, which
// then wakes the main thread sixty times a second for as long as any such
// timer runs, even one of 30 s; this one wakes only at its own ticks.
#pragma once

#include <QObject>
#include <QTimer>

namespace zarp::native_island {

class FrameClock : public QObject {
  Q_OBJECT
  Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(double seconds READ seconds NOTIFY secondsChanged)
  Q_PROPERTY(int ticks READ ticks NOTIFY secondsChanged)
  // A cat's mood by name ("calm", "working", …); empty for a plain clock.
  Q_PROPERTY(QString mood READ mood WRITE setMood NOTIFY moodChanged)

 public:
  explicit FrameClock(QObject* parent = nullptr);
  int interval() const { return interval_; }
  void setInterval(int milliseconds);
  bool running() const { return running_; }
  void setRunning(bool on);
  double seconds() const { return seconds_; }
  int ticks() const { return ticks_; }
  QString mood() const { return mood_; }
  void setMood(const QString& mood);

 signals:
  void intervalChanged();
  void runningChanged();
  void secondsChanged();
  void moodChanged();

 private:
  void tick();
  void schedule();
  QTimer timer_;
  QString mood_;
  int interval_ = 100;
  bool running_ = false;
  double seconds_ = 0;
  int ticks_ = 0;
};

}  // namespace zarp::native_island
