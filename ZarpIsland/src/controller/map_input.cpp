// The keyboard for the open map and the held-Control badges.
#include <QQuickView>

#include "controller/island_controller.h"

namespace zarp::native_island {

void IslandController::keyReleased(int key, int modifiers) {
  modifierHold_.keyEvent(key, Qt::KeyboardModifiers(modifiers), false);
}

void IslandController::focusMapIfNeeded() {
  if (!model_->isOpen() || !model_->pref().flag("enabled") || model_->tab() != 0 || model_->entry()) return;
  if (view_ && view_->isActive()) return;
  focusIslandWindow();
}

}  // namespace zarp::native_island
