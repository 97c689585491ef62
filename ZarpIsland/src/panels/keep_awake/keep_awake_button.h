// The header's keep-awake button and its menu as data: the end of the
// running session, the one-line status, the look of the cup and the
// menu's items (built anew for every click). No Qt beyond Core.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "panels/keep_awake/keep_awake.h"

namespace zarp::native_island {

// The platform's distant future (year 4001): a session with no clock end.
inline constexpr double kDistantFuture = 63113904000.0;

// None without a session; its date for a timed one; the distant future for
// one that lasts until turned off, the focus round's or the agents' end.
std::optional<double> coffeeEnd(const std::optional<CoffeeSession>& session);

// The tip, accessibility value and menu header.
QString keepAwakeStatusLine(const KeepAwakeStatus& status, bool agentKeepAwake, bool english);

// The cup: filled while the computer is held awake; orange while a session
// exists, else the island's text colour at 0.7 while held awake, else gray.
struct KeepAwakeCup {
  enum class Tint { orange, foreground, gray };
  bool filled = false;
  Tint tint = Tint::gray;
  bool operator==(const KeepAwakeCup&) const = default;
};
KeepAwakeCup keepAwakeCup(bool keepingAwake, const std::optional<double>& end);

struct KeepAwakeMenuItem {
  enum class Action { none, separator, oneHour, threeHours, untilOff, turnOff, flipLid, flipAgents };
  Action action = Action::none;
  QString title;
  bool enabled = true;
  bool checked = false;
  bool operator==(const KeepAwakeMenuItem&) const = default;
};
// The status (disabled), the durations, "Turn off" only while a session
// exists, and the two switches with their check marks.
std::vector<KeepAwakeMenuItem> keepAwakeMenu(const QString& statusLine, const std::optional<double>& end, bool awakeLid,
                                             bool agentKeepAwake, bool english);
// The minutes a duration item keeps awake for (0: until turned off), none
// for the other items.
std::optional<int> keepAwakeMenuMinutes(KeepAwakeMenuItem::Action action);

}  // namespace zarp::native_island
