// The pointer over the island: open after a resting delay, collapse after
// leaving, and a gate that keeps a just-collapsed island from reopening
// under the pointer that still rests on it.
#include <QCursor>
#include <QQuickView>

#include <cmath>

#include "controller/island_controller.h"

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

void IslandController::bodyClicked() {
  if (!model_->isOpen()) {
    cancelHoverWork();
    model_->openIsland(true);
  }
}

void IslandController::bodyRightClicked() { showContextMenu(); }

void IslandController::cancelHoverWork() {
  hoverWork_.stop();
  leaveWork_.stop();
}

void IslandController::collapsePanel() {
  hoverWork_.stop();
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
