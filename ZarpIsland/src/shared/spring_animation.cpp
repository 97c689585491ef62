/*
 * Plays a spring as a QVariantAnimation: setSpring derives the duration from the settle time, and
 * interpolated turns progress back into seconds for spring_position. This relies on the default
 * linear easing.
 */
#include "shared/spring_animation.h"

#include <cmath>

#include "shared/operations.h"
#include "shared/shell_motion.h"

namespace zarp::native_island {

SpringAnimation::SpringAnimation(QObject* parent) : QVariantAnimation(parent) {
  setStartValue(0.0);
  setEndValue(1.0);
  setSpring(response_, damping_);
}

void SpringAnimation::setSpring(double response, double damping) {
  response_ = response, damping_ = damping;
  settle_ = spring_settle_time(response, damping);
  // Keeps at least 1 ms when the settle time rounds to zero.
  setDuration(std::max(1, static_cast<int>(std::lround(1000 * settle_))));
}

QVariant SpringAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const {
  // The last frame lands exactly on the target.
  const double s = progress >= 1 ? 1.0 : spring_position(response_, damping_, progress * settle_);
  const double a = from.toDouble(), b = to.toDouble();
  return a + (b - a) * s;
}

}  // namespace zarp::native_island
