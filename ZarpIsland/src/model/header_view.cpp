// What the expanded header row and the compact bar's right wing read of the
// model: the fit of the row, the right-wing slots, the tab hint, the focus
// tab's hourglass and the header buttons.
#include <algorithm>
#include <cmath>

#include "model/island_model.h"
#include "shared/header_fit.h"

namespace zarp::native_island {

namespace {

QVariantList int_list(const std::vector<int>& tabs) {
  QVariantList out;
  for (int t : tabs) out << t;
  return out;
}

}  // namespace

HeaderFitInput IslandModel::headerFitInput() const {
  HeaderFitInput in;
  const auto visible = visibleTabs();
  // With fewer than two visible tabs, headerTabs keeps its default, since a lone tab leaves
  // nothing to switch between.
  if (visible.size() >= 2) in.headerTabs = visible;
  in.layout = layout();
  in.notch = notchWidth_;
  in.panelWidth = static_cast<double>(pref_.integer("width"));
  // The bar is the gap plus two equal wings, but never narrower than the minimum: a gap of 200
  // with wings of 60 asks for 320.
  in.compactWidth = std::max(kCompactMinWidth, notchWidth_ + 2 * compactSideWidth());
  in.coffeeVisible = isTabVisible(5);
  in.tab = tab_;
  return in;
}

HeaderFit IslandModel::headerFit() const { return expanded_header_fit(headerFitInput()); }

QVariantMap IslandModel::headerFitVariant() const {
  const HeaderFit fit = headerFit();
  return {{"left", int_list(fit.left)}, {"right", int_list(fit.right)},
          {"spacing", fit.spacing},     {"rightLead", fit.rightLead},
          {"base", fit.base},           {"side", fit.side},
          {"narrow", fit.narrow},       {"notch", notchWidth_}};
}

// Built from the same input as headerFit, so the slots and the row agree on layout and widths.
// Tabs become text because QVariantMap keys are strings.
QVariantMap IslandModel::rightTabSlots() const {
  const HeaderFitInput in = headerFitInput();
  QVariantMap out;
  for (const auto& [tab, places] : right_tab_slots(in, compactTabs(), kCompactHeight))
    out.insert(QString::number(tab),
               QVariantList{places.first.x(), places.first.y(), places.second.x(), places.second.y()});
  return out;
}

// The badge is the tab's position in the shortcut order, counted from 1: in an order of 0, 3, 5,
// tab 3 gets 2. A tab outside the order gets 0, as when the badges are off.
int IslandModel::shortcutBadge(int tab) const {
  if (!showsTabShortcuts_) return 0;
  const auto order = shortcutTabOrder();
  const auto it = std::find(order.begin(), order.end(), tab);
  return it == order.end() ? 0 : static_cast<int>(it - order.begin()) + 1;
}

QString IslandModel::tabTipText(int tab) const { return tabLabel(tab); }

void IslandModel::toggleSound() {
  // A refused patch leaves the preferences as they were; an accepted one is stored and announced
  // by setPref.
  auto next = apply_preference_patch(pref_, Json{{"sound", !pref_.flag("sound")}});
  if (next) setPref(std::move(next).value());
}

void IslandModel::toggleCatChat() {
  setCatChatOpen(!catChatOpen_);
  if (sizeChanged) sizeChanged();
}

QString IslandModel::tabHint() const {
  if (!tabTip_) return {};
  return tab_hint_text(QString::fromStdString(tabShortcutHint(*tabTip_)), english_);
}

QString IslandModel::focusTabSymbol() const {
  std::optional<double> fraction;
  // The check for a positive duration keeps the division from dividing by zero. With 6 of 25
  // minutes left the fraction is 0.24; a break or no timer leaves it empty.
  if (snapshot_.timer && snapshot_.timer->mode == "focus" && snapshot_.timer->durationMs > 0)
    fraction = std::clamp(remainingMs_ / snapshot_.timer->durationMs, 0.0, 1.0);
  return hourglass_symbol(fraction);
}

QString IslandModel::compactTrailing() const {
  const auto tabs = compactTabs();
  const bool focusInRow = tabs && (std::count(tabs->left.begin(), tabs->left.end(), 1) > 0 ||
                                   std::count(tabs->right.begin(), tabs->right.end(), 1) > 0);
  // A timer's minutes win over a near meeting, unless tab 1 is already in the compact row; then
  // only the meeting can show.
  if (!snapshot_.timer || focusInRow) return meetingSoon_ ? QStringLiteral("meeting") : QString();
  return QString::number(compact_minutes_left(remainingMs_));
}

}  // namespace zarp::native_island
