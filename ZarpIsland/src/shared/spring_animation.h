// An animation of 0 → 1 that follows a spring of the given response and
// damping fraction over the spring's settle time: its value overshoots and
// rings like the spring itself. (Qt's easing curves have no spring, and a
// spline through the spring's samples is fragile on Qt 6.4.)
#pragma once

#include <QVariantAnimation>

namespace zarp::native_island {

class SpringAnimation : public QVariantAnimation {
 public:
  explicit SpringAnimation(QObject* parent = nullptr);

  // Sets the spring and the duration (its settle time); call while stopped.
  void setSpring(double response, double damping);

 protected:
  QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;

 private:
  double response_ = 0.42, damping_ = 0.8, settle_ = 0;
};

}  // namespace zarp::native_island
