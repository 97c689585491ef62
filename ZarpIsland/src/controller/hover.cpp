// The pointer over the island: open after a resting delay, collapse after
// leaving, and a gate that keeps a just-collapsed island from reopening
// under the pointer that still rests on it.
#include <QCursor>
#include <QQuickView>

#include <algorithm>
#include <cmath>

#include "agents/hub/agent_sessions_model.h"
#include "controller/island_controller.h"
#include "shared/operations.h"
#include "shared/shell_motion.h"

namespace zarp::native_island {

bool IslandController::pointerOverBody() const {
  return view_ != nullptr && view_->isVisible() && bodyTarget_.contains(QCursor::pos());
}

void IslandController::pointerEntered() {
  if (!model_->isOpen()) hoverChanged(true);
}

void IslandController::pointerExited() {
  if (model_->isOpen() || model_->isHovering()) hoverChanged(false);
}

// x from the body's left edge: which compact tab the pointer is over.
void IslandController::pointerMoved(double x) {
  if (model_->isOpen()) return;
  auto tabs = model_->compactTabs();
  if (!tabs) {
    model_->setCompactHoverTab(std::nullopt);
    return;
  }
  model_->setCompactHoverTab(
      compact_tab_hit(tabs->glyph, tabs->left, tabs->right, x, bodyTarget_.width(), notchWidth_, 0));
}

void IslandController::hoverChanged(bool entering) {
  if (contextMenuOpen_) return;
  const auto& pref = model_->pref();
  if (entering) {
    model_->setHovering(true);
    leaveWork_.stop();
    if (!model_->isOpen() && pref.flag("hover")) {
      if (hoverWork_.isActive()) return;
      if (hoverGate_ || uptime_.elapsed() < hoverCooldownUntil_) return;
      hoverWork_.start(static_cast<int>(std::lround(pref.number("delay") * 1000)));
    }
    return;
  }
  if (model_->isOpen() && pointerOverBody()) return;
  model_->setHovering(false);
  hoverWork_.stop();
  hoverGate_ = false;
  if (model_->isOpen() && !model_->isPinned() && pref.flag("autoCollapse") && !leaveWork_.isActive() &&
      !model_->agentPopupUntouched())
    leaveWork_.start(static_cast<int>(std::lround(pref.number("leaveDelay") * 1000)));
}

// The compact body grows under the pointer and shrinks back on the shell's
// springs: growing (and opening) on the opening one, shrinking on the
// closing one. The window's shapes take the larger body at once and give
// it back when the spring has settled.
void IslandController::updateHoverScale() {
  const bool hovering = model_->isHovering() && !expanded_;
  const double target =
      hovering ? shell_hover_scale(model_->pref().number("hoverScale"), true, false, reduceMotion()) : 1;
  if (target == hoverTarget_) return;
  hoverSpring_.stop();
  hoverScaleFrom_ = hoverScale_;
  hoverTarget_ = target;
  if (!shellLaidOut_ || reduceMotion()) {
    hoverScale_ = hoverScaleFrom_ = target;
    emit hoverMotionChanged();
  } else {
    const auto& pref = model_->pref();
    const bool opening = target > hoverScale_ || expanded_;
    hoverSpring_.setSpring(pref.number(opening ? "openSpring" : "closeSpring"),
                           pref.number(opening ? "openDamping" : "closeDamping"));
    hoverSpring_.start();
  }
  updateMask();
}

// The largest the body will be drawn on the way to the hover scale: where
// it is now, or the target with the spring's overshoot past it.
double IslandController::maskHoverScale() const {
  const double g = spring_overshoot(model_->pref().number("openDamping"));
  return std::max(hoverScale_, hoverTarget_ + g * std::max(0.0, hoverTarget_ - hoverScaleFrom_));
}

void IslandController::bodyClicked() {
  if (!model_->isOpen()) {
    cancelHoverWork();
    model_->openIsland(true);
  }
}

void IslandController::bodyRightClicked() {
  // The same click already asked for a git row's menu, which opens next.
  if (gitMenuPending_) return;
  showContextMenu();
}

void IslandController::cancelHoverWork() {
  hoverWork_.stop();
  leaveWork_.stop();
}

void IslandController::collapsePanel() {
  hoverWork_.stop();
  if (agents_) agents_->islandCollapsed(model_->pref().flag("agentKeepExpanded"));
  if (view_) view_->setFlag(Qt::WindowDoesNotAcceptFocus, true);
  // The compact body that will be there once the island has collapsed.
  const double width = std::max(kCompactMinWidth, notchWidth_ + 2 * sideWidth());
  const QRect compact(bodyTarget_.center().x() - static_cast<int>(width / 2), bodyTarget_.y(), static_cast<int>(width),
                      static_cast<int>(compactHeight_));
  if (compact.contains(QCursor::pos())) {
    hoverGate_ = true;
    hoverCooldownUntil_ = uptime_.elapsed() + std::lround(model_->pref().number("hoverCooldown") * 1000);
  } else {
    hoverGate_ = false;
    hoverCooldownUntil_ = 0;
    model_->setHovering(false);
  }
}

}  // namespace zarp::native_island
