// The keep-awake refresh cycle: the live manual session and its stored copy,
// the decision every 15 seconds (and after every change), the power holds
// it asks for, the grace delay before an automatic reason lets go, and the
// end notice of a manual session. The one owner of the island's keep-awake
// locks: a manual session, working agents, focus and the chosen programs all
// decide here. Main thread only; the locks themselves are taken on a
// worker, never waited for here.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

#include "panels/keep_awake/keep_awake.h"
#include "platform_power/power.h"
#include "platform_power/power_holds_worker.h"

namespace zarp::native_island {

struct KeepAwakeHooks {
  std::function<double()> now;  // seconds since 2001
  std::function<AwakePrefs()> prefs;
  std::function<AwakeInputs(double now)> inputs;  // the moment's inputs
  // The stored session's text (none: no key), its writer (none: remove).
  std::function<std::optional<std::string>()> readStored;
  std::function<void(const std::optional<std::string>&)> writeStored;
  // The end of a manual session: its notice text.
  std::function<void(const QString& text)> announceEnd;
  // The island's language (default: the environment's).
  std::function<bool()> english;
  bool preview = false;  // never stores, never holds the lid
};

class KeepAwakeService : public QObject {
  Q_OBJECT

 public:
  KeepAwakeService(PowerBackend& power, KeepAwakeHooks hooks, QObject* parent = nullptr);

  // Loads the stored session (one whose time has passed is dropped and its
  // key removed), decides once and starts the 15-second cycle.
  void start();
  void refresh();

  void setCoffee(std::optional<CoffeeUntil> until, std::optional<QString> event = std::nullopt);
  // No date: stop. Otherwise a session until then.
  void keepAwakeUntilDate(std::optional<double> date);
  // Until today's `endMin` (minutes after local midnight, fractions kept: an
  // event ending half-way through a minute is kept awake to its end) with
  // the event's title.
  void keepAwakeUntilEvent(double endMin, const QString& title);

  const std::optional<CoffeeSession>& coffee() const { return coffee_; }
  const AwakeReason& awakeReason() const { return reason_; }
  // What the system last reported held: the locks are taken and given
  // back on a worker of their own (platform_power/power_holds_worker.h),
  // so these follow a change a moment later, with changed().
  bool keepingAwake() const { return locks_.held().sleep; }
  bool keepingDisplay() const { return locks_.held().display; }
  bool keepingLid() const { return locks_.held().lid; }
  PowerHolds held() const { return locks_.held(); }
  // True while an automatic reason's locks wait out the grace delay.
  bool releasePending() const { return release_.isActive(); }
  KeepAwakeStatus status() const;
  bool badgeActive() const { return keepAwakeBadgeActive(keepingAwake(), reason_); }
  // The last refusal of the system, empty while every wanted hold is held.
  const QString& powerProblem() const { return problem_; }

  // The delay before an automatic reason's holds go (120 s).
  void setGraceDelay(int milliseconds) { graceMs_ = milliseconds; }

 signals:
  void changed();

 private:
  void save();
  void apply(const PowerHolds& holds);

  PowerHoldsWorker locks_;
  KeepAwakeHooks hooks_;
  std::optional<CoffeeSession> coffee_;
  AwakeReason reason_;
  QString problem_;
  QTimer cycle_;
  QTimer release_;
  int graceMs_ = 120000;
};

// The stored session as loading finds it at `now`: none for unreadable data
// (left in place) and for a timed session that has ended (`dropKey` set).
std::optional<CoffeeSession> loadCoffeeSession(const std::optional<std::string>& stored, double now, bool* dropKey);

}  // namespace zarp::native_island
