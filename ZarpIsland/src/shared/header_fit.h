// The expanded header row: which tabs sit left and right of the notch gap,
// the spacing that lets the right group and its buttons fit (20 points down
// to 12), and where each right-wing tab travels between the compact bar and
// the row. Also the small texts and symbols of the header's pieces.
#pragma once

#include <QPointF>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "shared/operations.h"

namespace zarp::native_island {

struct HeaderFitInput {
  std::vector<int> headerTabs;  // the visible tabs, empty when fewer than two
  IslandLayout layout;
  double notch = 0;
  double panelWidth = 670;
  double compactWidth = kCompactMinWidth;  // max(246, notch + 2 × wing)
  bool coffeeVisible = true;
  int tab = 0;
};

struct HeaderFit {
  std::vector<int> left, right;
  double spacing = 20;
  double rightLead = 0;
  double base = 20;
  double side = 0;  // the width of each side of the notch
  bool narrow = false;
  int buttons = 2;  // sound, settings, keep-awake, cat chat
};
HeaderFit expanded_header_fit(const HeaderFitInput& in);

// Tab → (compact place, expanded place), offsets from the body's top centre.
using TabSlots = std::map<int, std::pair<QPointF, QPointF>>;
TabSlots right_tab_slots(const HeaderFitInput& in, const std::optional<IslandCompactTabs>& compact,
                         double compactHeight);

// "⌃Tab to cycle · ⌃3 to jump here" / "⌃Tab 轮换 · ⌃3 直达".
QString tab_hint_text(const QString& hint, bool english);
// The focus tab's hourglass by the part of the timer left.
QString hourglass_symbol(std::optional<double> fraction);
// The compact bar's whole minutes left, never below 0.
long long compact_minutes_left(double remainingMs);

}  // namespace zarp::native_island
