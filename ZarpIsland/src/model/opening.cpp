// Opening and collapsing, tabs, the tab-shortcut tip and the compact layout.
#include <QMetaObject>

#include <algorithm>
#include <cmath>

#include "git/git_paths.h"
#include "model/island_host.h"
#include "model/island_model.h"

#include "model/settings_store.h"
#include "panels/keep_awake/keep_awake.h"

namespace zarp::native_island {

bool IslandModel::isTabVisible(int tab) const {
  const auto tabs = visibleTabs();
  return std::find(tabs.begin(), tabs.end(), tab) != tabs.end();
}

std::vector<int> IslandModel::tabStripTabs() const {
  const auto layout = this->layout();
  auto order = split_tab_order(visibleTabs(), layout.left, layout.right);
  // A strip with a single tab offers no choice, so it comes back empty. shortcutTabOrder keeps
  // that single tab.
  return order.size() >= 2 ? order : std::vector<int>{};
}

std::vector<int> IslandModel::shortcutTabOrder() const {
  const auto layout = this->layout();
  return split_tab_order(visibleTabs(), layout.left, layout.right);
}

// Control performs the tab shortcuts on this desktop (⌘ names Super here).
std::string IslandModel::tabShortcutHint(int tab) const {
  const auto order = shortcutTabOrder();
  auto it = std::find(order.begin(), order.end(), tab);
  if (it == order.end()) return {};
  // Positions count from 1 in strip order, not by tab number: with the order 0, 4, 5 the hint for
  // tab 4 is "⌃2". A tab outside the order has an empty hint.
  return "⌃" + std::to_string(it - order.begin() + 1);
}

std::optional<IslandCompactTabs> IslandModel::compactTabs() const {
  const auto layout = this->layout();
  return group_compact_tabs(visibleTabs(), layout.left, layout.right);
}

std::string IslandModel::compactGlyph() const {
  const auto tabs = compactTabs();
  const bool focusListed = tabs && (std::find(tabs->left.begin(), tabs->left.end(), 1) != tabs->left.end() ||
                                    std::find(tabs->right.begin(), tabs->right.end(), 1) != tabs->right.end());
  // The phase glyphs need a timer or a meeting soon, and give way when tab 1 is itself among the
  // compact tabs.
  if ((!snapshot_.timer && !meetingSoon_) || focusListed) return "bot";
  if (phase_ == "rest") return "cup";
  if (phase_ == "interrupted") return "pause";
  if (phase_ == "focus") return "clock";
  if (phase_ == "end") return "check";
  return "bot";
}

// Of the extras (attention, usage, count, awake) only the keep-awake cup is
// drawn yet; the agents' come with the agents and take no width until then.
bool IslandModel::compactUsageShown() const {
  // The callback is tested before it is called, so an unset one simply means no usage display.
  const auto& extras = layout().extras;
  return compactGlyphText() == "bot" && std::find(extras.begin(), extras.end(), "usage") != extras.end() &&
         lowQuotaWidth && lowQuotaWidth() > 0;
}

// lowQuotaWidth can be called without a test here, because compactUsageShown is true only when it
// is set. A quota 40 wide adds 46.
double IslandModel::compactSideWidth() const {
  // The extras beside the cat: the low quota's batteries and 6 points, the
  // keep-awake cup.
  const double extras =
      (keepAwakeBadgeShown() ? kCoffeeBadgeWidth : 0) + (compactUsageShown() ? lowQuotaWidth() + 6 : 0);
  return compact_width_for_tabs(compactTabs(), pref_.text("compactMode") == "detailed", extras);
}

void IslandModel::setKeepAwakeBadge(bool active) {
  if (keepAwakeBadge_ == active) return;
  keepAwakeBadge_ = active;
  if (sizeChanged) sizeChanged();
  notify();
}

bool IslandModel::keepAwakeBadgeShown() const {
  const auto& extras = layout().extras;
  return keepAwakeBadge_ && compactGlyphText() == "bot" &&
         std::find(extras.begin(), extras.end(), "awake") != extras.end();
}

// Corrects a tab that is not visible by falling back to the first visible one; with none visible
// the tab stays as set. It runs after tab_ has been assigned, and old is the value from before.
void IslandModel::tabDidChange(int old) {
  if (!isTabVisible(tab_)) {
    const auto visible = visibleTabs();
    if (!visible.empty()) tab_ = visible.front();
  }
  // A message survives while an action is pending, and also when the fallback lands on the tab
  // shown before.
  if (tab_ != old && !pending_) message_.clear(), messageAction_ = nullptr;
}

void IslandModel::setTab(int tab) {
  const int old = tab_;
  tab_ = tab;
  tabDidChange(old);
  notify();
}

// Switching by hand starts the tab afresh: meters, step overlay and filter are all cleared.
// Callers that want to arrive with a filter use setTab instead.
void IslandModel::selectTab(int tab) {
  if (tab == 0) resetMap();
  metersShown_ = false;
  setTab(tab);
  entry_ = false;
  filter_.reset();
  if (tab != 3) catChatOpen_ = catPersonaPickerOpen_ = false;
  // An open island keeps its pin, while a closed one opens unpinned.
  expandIsland(open_ && pinned_);
  // The map and the git board's message editor take the keyboard.
  if ((tab == 0 || tab == gitTabIndex) && host_) host_->focusIslandWindow();
  if (tab == 3) refreshQuote();
  if (sizeChanged) sizeChanged();
  notify();
}

namespace {
constexpr int kAgentsTabIndex = 4;
}  // namespace

void IslandModel::tabClicked(int tab) {
  const int before = tab_;
  // With the meters kept behind the agents tab, its click slides them out,
  // and a second click on the tab already shown slides them back (the tab
  // change itself folds them).
  const bool meters = tab == kAgentsTabIndex && pref_.flag("agentUsage") && pref_.text("agentUsageMeters") == "cat" &&
                      hasMeterQuotas && hasMeterQuotas();
  // Must be worked out before selectTab, which clears metersShown_. Coming from another tab always
  // shows the meters; a click on the agents tab itself flips them.
  const bool shown = before == kAgentsTabIndex ? !metersShown_ : true;
  selectTab(tab);
  if (meters) {
    metersShown_ = shown;
    if (!shown && clearQuotaDetail) clearQuotaDetail();
    if (sizeChanged) sizeChanged();
    notify();
  }
  // Clicks that leave the tab unchanged do not count towards the tip.
  if (tab_ == before) return;
  if (tabTipState_.learned || tabTipState_.shown > 2) return;
  bool show = false;
  // Every second counted click shows the tip: clicks 2, 4 and 6 bring shown to 3, and the test
  // above then ends the tips for good.
  if (++tabTipState_.clicks >= 2) {
    tabTipState_.clicks = 0;
    ++tabTipState_.shown;
    show = true;
  }
  // Written on each counted click, not just when a tip appears, so a half-finished count is stored
  // too.
  storeTabTipState();
  if (show) {
    tabTip_ = tab;
    tabTipHide_.start(3000);
    notify();
  }
}

void IslandModel::tabShortcutUsed() {
  tabTipHide_.stop();
  tabTip_.reset();
  if (!tabTipState_.learned) {
    // Once set, tabClicked never offers the tip again.
    tabTipState_.learned = true;
    storeTabTipState();
  }
  notify();
}

void IslandModel::storeTabTipState() {
  if (store_) store_->write(kTabTipStateKey, encode_tab_tip_state(tabTipState_));
}

// Picks the tab before opening. A shown reminder beats the compact tab under the pointer, and both
// apply only when the island is closed and not set to keep its last tab. On an open island this
// merely changes the pin.
void IslandModel::openIsland(bool pinned) {
  // Opening over a shown reminder brings up the calendar.
  if (!open_ && !pref_.flag("alwaysOpenLastTab") && eventPeek_ && isTabVisible(7)) {
    setTab(7);
    entry_ = false;
    clearEventPeek();
    expandIsland(pinned);
    return;
  }
  if (!open_ && !pref_.flag("alwaysOpenLastTab") && compactHoverTab_ && isTabVisible(*compactHoverTab_) &&
      *compactHoverTab_ != tab_) {
    setTab(*compactHoverTab_);
    entry_ = false;
    filter_.reset();
    if (tab_ == 3) refreshQuote();
  }
  expandIsland(pinned);
}

void IslandModel::expandIsland(bool pinned) {
  if (pinned && host_) host_->cancelHoverWork();
  // Tested before open_ is set, so pinning an island that is already open leaves the map's view
  // alone.
  if (!open_ && tab_ == 0) resetMap();
  open_ = true;
  pinned_ = pinned;
  notify();
  if (sizeChanged) sizeChanged();
  if (pinned && (tab_ == 0 || tab_ == gitTabIndex) && host_) host_->focusIslandWindow();
}

void IslandModel::collapseIsland() {
  // The host is told only if the island was open, while the resets below run in any case.
  if (open_ && host_) host_->collapsePanel();
  open_ = pinned_ = metersShown_ = entry_ = help_ = swap_ = false;
  agentPopupUntouched_ = false;
  catChatOpen_ = catPersonaPickerOpen_ = showsTabShortcuts_ = false;
  notify();
  if (sizeChanged) sizeChanged();
}

void IslandModel::reportContentHeight(double height) {
  // Queued, so a report made in the middle of a layout pass cannot resize the island within that
  // same pass.
  QMetaObject::invokeMethod(
      this,
      [this, height] {
        if (height <= 0) return;
        // Differences up to half a point are ignored: after 300, a report of 300.4 is dropped and
        // 300.6 is taken. The tab is compared too, so an equal height on another tab is still
        // recorded.
        if (contentHeightTab_ && *contentHeightTab_ == tab_ && std::abs(contentHeight_ - height) <= 0.5) return;
        contentHeight_ = height;
        contentHeightTab_ = tab_;
        if (open_ && sizeChanged) sizeChanged();
      },
      Qt::QueuedConnection);
}

void IslandModel::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  notify();
}

void IslandModel::setCompactHoverTab(std::optional<int> tab) {
  if (compactHoverTab_ == tab) return;
  compactHoverTab_ = tab;
  notify();
}

// The latest frame for a key replaces the earlier one; dropTab finds its target from these frames.
void IslandModel::reportIconFrame(const QString& key, const QRectF& frame) { iconFrames_[key.toStdString()] = frame; }

bool IslandModel::dropTab(int tab, bool compact, double x, double y) {
  const auto drop = drop_tab(iconFrames_, layout_from_preferences(pref_), visibleTabs(), tab, compact, x, y);
  if (!drop) return false;
  // A refused drop rings the bell, while a drop that yields no result fails silently; both return
  // false and leave the layout as it was.
  if (drop->refused) {
    if (host_) host_->ringBell();
    return false;
  }
  // Both sides go into one patch, so a tab moved from left to right is never stored on both or on
  // neither.
  auto next = apply_preference_patch(pref_, Json{{"layoutCompactLeft", layout_list_text(drop->left)},
                                                 {"layoutCompactRight", layout_list_text(drop->right)}});
  if (!next) return false;
  setPref(std::move(next).value());
  if (sizeChanged) sizeChanged();
  return true;
}

}  // namespace zarp::native_island
