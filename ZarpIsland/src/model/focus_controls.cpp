// The focus tab's switches on the model: the help card, the switch-task
// panel, the readied task, where a capture goes, the next round's length and
// the duration picker's minutes field.
#include <algorithm>

#include "model/island_model.h"

namespace zarp::native_island {

void IslandModel::setHelp(bool help) {
  if (help_ == help) return;
  help_ = help;
  if (sizeChanged) sizeChanged();
  notify();
}

void IslandModel::setSwap(bool swap) {
  if (swap_ == swap) return;
  swap_ = swap;
  if (sizeChanged) sizeChanged();
  notify();
}

void IslandModel::setReady(bool ready) {
  if (ready_ == ready) return;
  ready_ = ready;
  tick();
  notify();
}

void IslandModel::setCaptureTask(bool toTask) {
  if (captureTask_ == toTask) return;
  captureTask_ = toTask;
  notify();
}

void IslandModel::setDuration(int minutes) {
  if (duration_ == minutes) return;
  duration_ = minutes;
  tick();
  notify();
}

void IslandModel::dismissResult() {
  dismissedResult_ = snapshot_.lastResult ? snapshot_.lastResult->id : std::nullopt;
  ready_ = false;
  tick();
  if (sizeChanged) sizeChanged();
  notify();
}

void IslandModel::setCustomDuration(bool open) {
  if (customDuration_ == open) return;
  customDuration_ = open;
  notify();
}

}  // namespace zarp::native_island

namespace zarp::native_island {

double IslandModel::focusLevel() const {
  const auto& timer = snapshot_.timer;
  if (!timer || timer->mode != "focus" || !(timer->durationMs > 0)) return -1;
  return std::clamp(remainingMs_ / timer->durationMs, 0.0, 1.0);
}

}  // namespace zarp::native_island
