// Keep-awake: the manual session and its stored form, the moment's inputs,
// the one pure decision, and what the island says about it (status, end
// notice, the panel's labels and lists). Dates are seconds since
// 2001-01-01 00:00:00 UTC, as the stored form keeps them. No Qt beyond Core.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform_power/power.h"
#include "shared/ages.h"

// Qt's `forever` loop macro would swallow the end condition of that name.
#ifdef forever
#undef forever
#endif

namespace zarp::native_island {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double kReferenceEpoch = 978307200.0;

struct CoffeeUntil {
  enum class Kind { time, forever, focusEnd, agentsDone };
  Kind kind = Kind::forever;
  double date = 0;  // time only
  bool operator==(const CoffeeUntil& o) const { return kind == o.kind && (kind != Kind::time || date == o.date); }
};

struct CoffeeSession {
  CoffeeUntil until;
  double started = 0;
  std::optional<QString> event;
  bool operator==(const CoffeeSession&) const = default;
};

struct AwakeInputs {
  double now = 0;
  bool aiRunning = false;
  bool focusRunning = false;
  QStringList appsRunning;
  bool onBattery = false;
  std::optional<int> batteryPercent;
};

// The preferences the decision reads (defaults: a fresh preference set).
struct AwakePrefs {
  bool agentKeepAwake = true;
  bool agentKeepDisplay = false;
  bool awakeDisplay = true;
  bool awakeLid = true;
  bool awakeFocus = false;
  QString awakeApps;
  bool awakePowerOnly = false;
  int awakeBatteryFloor = 10;
};

struct AwakeReason {
  enum class Kind { app, lowBattery, manual, ai, focus, none };
  Kind kind = Kind::none;
  QString app;
  int percent = 0;
  bool operator==(const AwakeReason& o) const {
    return kind == o.kind && (kind != Kind::app || app == o.app) && (kind != Kind::lowBattery || percent == o.percent);
  }
};

struct AwakeDecision {
  bool awake = false;
  bool display = false;
  AwakeReason reason;
  bool manualEnded = false;
  bool lid = false;
  bool operator==(const AwakeDecision&) const = default;
};

AwakeDecision decideAwake(const std::optional<CoffeeSession>& session, const AwakePrefs& prefs,
                          const AwakeInputs& inputs);

// The names an `awakeApps` text lists: split at ",", "，" and line breaks,
// trimmed, empty pieces dropped; order and repeats kept.
QStringList awakeAppNames(const QString& text);
// The listed names' running applications, given as (name, id) pairs in the
// system's order (on Linux the id is the desktop-file id): the names of
// those whose name or id matches case-insensitively, first appearance only.
QStringList runningAwakeApps(const QStringList& names, const std::vector<std::pair<QString, QString>>& running);

// The stored form: UTF-8 JSON {"until": {"<case>": {…}}, "started": date,
// "event"?: text}. The failure is the decoder's text.
std::string encodeCoffeeSession(const CoffeeSession& session);
std::optional<CoffeeSession> decodeCoffeeSession(const std::string& json, std::string* failure = nullptr);
inline constexpr const char* kCoffeeKey = "ZarpIsland.coffee";
inline constexpr const char* kInvalidUntilKeys = "Invalid number of keys found, expected one.";

// What the status says.
struct KeepAwakeStatus {
  QString title;
  QString detail;
  bool active = false;
};
// From what is asked (the session, the reason) and what is held: asked but
// without the sleep lock reads as not keeping awake.
KeepAwakeStatus keepAwakeStatus(const std::optional<CoffeeSession>& session, const AwakeReason& reason,
                                const PowerHolds& held, double now, bool english);
// The compact island's badge: kept awake for an application, a manual session or focus.
bool keepAwakeBadgeActive(bool keepingAwake, const AwakeReason& reason);
// The end notice of a manual session.
QString keepAwakeEndText(const AwakeReason& reason, bool english);
// "%02d:%02d" of a date in the local zone.
QString hourMinuteText(double date);
// The local start of the day that holds `date`.
double startOfLocalDay(double date);

// The panel's pieces.
inline constexpr int kCoffeePresets[] = {15, 30, 60, 120, 180};
inline constexpr double kCoffeePanelHeight = 230;
inline constexpr double kCoffeeBadgeWidth = 19.5;
QString coffeePresetLabel(int minutes, bool english);
// Today's half-hour marks after `now` through 23:30, as dates.
std::vector<double> halfHourMarks(double now);
QString awakeAutomaticSummary(const AwakePrefs& prefs, bool english);

}  // namespace zarp::native_island
