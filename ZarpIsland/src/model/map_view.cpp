// The map tab's side of the model: what its bar, banner and step overlay
// show, and what taps, buttons, the wheel, the drag and the arrows do.
#include <QVariantList>

#include <algorithm>

#include "map/map_camera.h"
#include "map/map_scene.h"
#include "map/map_tab.h"
#include "map/map_world.h"
#include "model/island_model.h"
#include "shared/desktop_motion.h"
#include "shared/operations.h"

namespace zarp::native_island {

namespace {
QString pick_text(bool english, const char* en, const char* zh) { return QString::fromUtf8(english ? en : zh); }
}  // namespace

// Either source is enough: motion is reduced when the model asks for it or when the desktop does.
bool IslandModel::reduceMotionEnabled() const { return reduceMotion() || desktop_reduces_motion(); }

void IslandModel::setShowsTabShortcuts(bool shows) {
  if (shows == showsTabShortcuts_) return;
  showsTabShortcuts_ = shows;
  notify();
}

void IslandModel::mapTap(const QString& id) {
  // A tap on the task already selected changes nothing, so it does not run the selection again.
  if (selected_ && *selected_ == id.toStdString()) return;
  selectTask(id.toStdString(), false);
}

// An unfinished task is selected with the second argument true, where a single tap passes false. A
// finished one leads to tab 2 filtered to that task, or does nothing while that tab is hidden.
void IslandModel::mapDoubleTap(const QString& id) {
  const IslandTask* task = snapshot_.task(id.toStdString());
  if (task == nullptr) return;
  if (!task->done) {
    selectTask(task->id, true);
    return;
  }
  if (!isTabVisible(2)) return;
  // The filter goes with setTab, not selectTab: selectTab clears filter_ and would drop the task
  // just chosen.
  filter_ = task->id;
  setTab(2);
  if (sizeChanged) sizeChanged();
}

void IslandModel::mapPickAgain() {
  // Emptied before the pick, so tasks turned down through mapShowAnother no longer count as
  // rejected.
  rejected_.clear();
  pickNextTask();
}

void IslandModel::mapShowAnother() {
  // The current task joins the rejected set before the next pick; the set keeps growing with each
  // call until it is cleared.
  if (selected_) rejected_.insert(*selected_);
  pickNextTask();
}

// One button with three outcomes: a finished task opens its filtered tab 2, an open step overlay
// sends the start action for the task, and otherwise startFocus takes over.
void IslandModel::mapMainAction() {
  const IslandTask* task = selectedTask();
  if (task == nullptr) return;
  if (task->done) {
    if (!isTabVisible(2)) return;
    filter_ = task->id;
    setTab(2);
    if (sizeChanged) sizeChanged();
    return;
  }
  if (entry_) sendAction("start", task, emptyText_, duration_, std::string("focus"));
  else startFocus();
}

// The null task makes this a focus session bound to no task; length and mode are the same as for a
// task.
void IslandModel::mapFreeFocus() { sendAction("start", nullptr, emptyText_, duration_, std::string("focus")); }

void IslandModel::mapUndoComplete() {
  if (!completedTask_) return;
  // Only the id is remembered, so the task is looked up again; if it has left the snapshot,
  // nothing is sent.
  if (const IslandTask* task = snapshot_.task(*completedTask_)) sendAction("undo-complete", task);
}

void IslandModel::stepClicked(int index) { setStep(index); }

void IslandModel::stepDoubleClicked(int index) {
  // The step is set first, so the session starts with the clicked step already chosen.
  setStep(index);
  if (const IslandTask* task = selectedTask()) sendAction("start", task, emptyText_, duration_, std::string("focus"));
}

void IslandModel::stepBack() { leaveEntry(); }

void IslandModel::zoomMapIn() {
  // Zoom and pan come back as a pair and are assigned together, since a zoom step may move the pan
  // too.
  std::tie(zoom_, pan_) = zoom_step(zoom_, pan_, true);
  notify();
}

void IslandModel::zoomMapOut() {
  std::tie(zoom_, pan_) = zoom_step(zoom_, pan_, false);
  notify();
}

void IslandModel::locateCurrentTask() {
  const IslandTask* active = activeTask();
  // The active task wins over the selected one; with neither, the view stays where it is.
  std::optional<std::string> target = active ? std::optional<std::string>(active->id) : selected_;
  if (!target) return;
  if (target != selected_) selectTask(*target, false);
  pan_ = {};
  // Zoom is only ever raised here: 0.6 becomes 1.0, while 2.0 stays.
  zoom_ = std::max(zoom_, 1.0);
  notify();
}

void IslandModel::setMapPan(QPointF pan) {
  // An unchanged pan sends no signal, which keeps a binding that writes its value back from
  // looping.
  if (pan == pan_) return;
  pan_ = pan;
  notify();
}

void IslandModel::mapScroll(double dx, double dy, bool zoomModifier) {
  // Counts wheel and pinch input; the zoom buttons leave it alone.
  ++mapDirectInputRevision_;
  // With the modifier only dy matters and the pan stays. Without it the pan is clamped to the
  // bounds of the world laid out from the current tasks, at the current zoom.
  if (zoomModifier) zoom_ = wheel_zoom(zoom_, dy);
  else pan_ = clamp_map_pan(pan_, dx, dy, world_bounds(build_world_layout(snapshot_.tasks)), zoom_);
  notify();
}

void IslandModel::mapMagnify(double magnification) {
  ++mapDirectInputRevision_;
  zoom_ = pinch_zoom(zoom_, magnification);
  notify();
}

void IslandModel::mapArrow(int dx, int dy) {
  // While the step overlay is open the arrows walk its steps instead of the map.
  if (entry_) {
    const IslandTask* task = selectedTask();
    const int last = task ? static_cast<int>(task_steps_or_starter(*task, english_).size()) - 1 : 0;
    const int delta = dy > 0 ? 1 : -1;  // Down moves forward; Up, Left and Right go back
    // Clamped at both ends: with four steps last is 3, so Down on step 3 stays at 3 and Up on step
    // 0 stays at 0.
    setStep(std::min(std::max(step_ + delta, 0), last));
    return;
  }
  if (!selected_) return;
  const auto layout = build_world_layout(snapshot_.tasks);
  const auto current = std::find_if(layout.nodes.begin(), layout.nodes.end(),
                                    [&](const WorldNode& n) { return n.task.id == *selected_; });
  // The selected task may have no node in the layout, and then there is no place to move from.
  if (current == layout.nodes.end()) return;
  // Takes and returns indices into layout.nodes, so the result is valid only for this same layout.
  const auto next = map_arrow_target(layout.nodes, static_cast<int>(current - layout.nodes.begin()), dx, dy);
  if (next) selectTask(layout.nodes[static_cast<std::size_t>(*next)].task.id, false);
}

QString IslandModel::mapBanner() const {
  if (!completedTask_) return {};
  // The banner vanishes by itself once the completed task is no longer in the snapshot.
  const IslandTask* task = snapshot_.task(*completedTask_);
  return task ? completed_banner(*task, english_) : QString();
}

// The two shapes of this map have different keys, so a reader must look at "present" before
// anything else.
QVariantMap IslandModel::mapBar() const {
  const IslandTask* task = selectedTask();
  if (task == nullptr) {
    return {{"present", false},
            {"title", pick_text(english_, "Not feeling any of these?", "都不想做？")},
            {"pickAgain", pick_text(english_, "Pick again", "重新挑")},
            {"freeFocus", pick_text(english_, "Free focus ", "自由专注 ") + QString::number(duration_) +
                              pick_text(english_, " min", " 分钟")}};
  }
  const QColor doneGray = light() ? QColor(0x63, 0x63, 0x66) : QColor(0xA1, 0xA1, 0xA6);
  return {{"present", true},
          {"title", QString::fromStdString(task->title)},
          {"titleColor", task->done ? doneGray : foreground()},
          {"subtitle", task_subtitle(*task, step_, english_,
                                     agentSecondsForTask ? agentSecondsForTask(QString::fromStdString(task->id)) : 0)},
          {"done", task->done},
          {"accent", task_accent_color(*task, colors_)},
          {"showSwap", !entry_ && !task->done},
          {"swapTip", pick_text(english_, "Show another", "换一个")},
          {"mainLabel", map_main_label(*task, entry_, isTabVisible(2), tabShortcutHint(2), english_)},
          {"primary", !task->done}};
}

QVariantMap IslandModel::stepOverlay() const {
  const IslandTask* task = selectedTask();
  if (task == nullptr || !entry_) return {{"present", false}};
  QVariantList steps;
  // mapArrow takes its last index from the same function, so the list, the counter and the
  // keyboard agree on the number of steps.
  const auto list = task_steps_or_starter(*task, english_);
  for (const auto& s : list) steps << QString::fromStdString(s);
  return {{"present", true},
          {"back", step_back_label(*task, english_)},
          {"counter", step_counter(step_, static_cast<int>(list.size()), english_)},
          {"title", QString::fromStdString(task->title)},
          {"facts", step_facts(*task, english_)},
          {"steps", steps},
          {"chosen", step_},
          {"accent", task_accent_color(*task, colors_)},
          {"sheet", light() ? QColor::fromRgbF(0xF4 / 255.f, 0xF5 / 255.f, 0xF7 / 255.f, 0.97f)
                            : QColor::fromRgbF(0x07 / 255.f, 0x0B / 255.f, 0x0D / 255.f, 0.96f)}};
}

}  // namespace zarp::native_island
