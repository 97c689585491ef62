// The keep-awake tab as its view reads it: the status, the buttons that
// start a session (for a while, until a time, until the event, the focus
// round or the AI sessions end), the switches and the summary line, and
// the refusal of the system when it keeps the computer from staying awake.
// Main thread only.
#pragma once

#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <optional>
#include <vector>

#include "panels/keep_awake/keep_awake.h"
#include "platform_power/power.h"

namespace zarp::native_island {

class IslandModel;
class KeepAwakeService;
struct IslandEvent;

class CoffeeTab : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)

 public:
  CoffeeTab(IslandModel& model, KeepAwakeService& service, QObject* parent = nullptr);

  QVariantMap view() const;

  Q_INVOKABLE void startMinutes(int minutes);
  Q_INVOKABLE void startAlways();
  Q_INVOKABLE void startUntil(double date);
  Q_INVOKABLE void untilEvent();
  Q_INVOKABLE void untilFocusEnds();
  Q_INVOKABLE void untilAgentsDone();
  Q_INVOKABLE void stop();
  // Flips one of the switches' preferences and decides again at once.
  Q_INVOKABLE void toggle(const QString& key);

 signals:
  void changed();

 private:
  IslandModel& model_;
  KeepAwakeService& service_;
  QTimer tick_;
};

// The preferences keep-awake reads, from the island's.
AwakePrefs awakePrefsOf(const IslandModel& model);
// The moment's inputs from the model: AI sessions, the focus timer; and
// what the system last said, as given (read off the GUI thread): the
// battery, and the running programs (name, desktop id) among which the
// listed ones are looked for.
AwakeInputs islandAwakeInputs(const IslandModel& model, double now, const BatteryState& battery,
                              const std::vector<std::pair<QString, QString>>& programs);
// The snapshot's event in progress at `now` (earliest end first).
const IslandEvent* currentIslandEvent(const IslandModel& model, double now);
// Seconds since 2001 now.
double referenceNow();

// The island menu's keep-awake items: 1 hour, 3 hours, until turned off
// (checked while the session has no end), and the turn-off item with the
// time left while a session runs. The tag is the choice: minutes, 0 for no
// end, −1 to stop.
struct AwakeMenuItem {
  QString label;
  int tag = 0;
  bool checked = false;
  bool separatorBefore = false;
};
std::vector<AwakeMenuItem> awakeMenuItems(const std::optional<CoffeeSession>& coffee, double now, bool english);
// What `keepAwakeUntilDate` takes for a tag: none (stop), the distant
// future (0) or now plus the minutes.
std::optional<double> awakeMenuDate(int tag, double now);

}  // namespace zarp::native_island
