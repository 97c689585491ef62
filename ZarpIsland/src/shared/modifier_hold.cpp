/*
 * Turns the stream of key events into one shown state by way of a single-shot timer. A lone
 * Control press starts it, any other event stops it and hides the badges.
 */
#include "shared/modifier_hold.h"

namespace zarp::native_island {

ModifierHold::ModifierHold(QObject* parent) : QObject(parent) {
  hold_.setSingleShot(true);
  hold_.setInterval(kShortcutBadgeHoldMs);
  connect(&hold_, &QTimer::timeout, this, [this] {
    // Asked again, as the island may have closed during the hold.
    if (allowed()) set(true);
  });
}

void ModifierHold::keyEvent(int key, Qt::KeyboardModifiers modifiers, bool press) {
  const auto set_of = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (press && key == Qt::Key_Control && set_of == Qt::ControlModifier && allowed()) {
    // Repeated presses must not restart the wait.
    if (!shown_ && !hold_.isActive()) hold_.start();
    return;
  }
  reset();
}

void ModifierHold::reset() {
  hold_.stop();
  set(false);
}

void ModifierHold::set(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (changed) changed(shown);
}

}  // namespace zarp::native_island
