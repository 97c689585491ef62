// The focus timer display, task choice and the companion line.
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "model/island_host.h"
#include "model/island_model.h"

#include "cat/cat_lines.h"
#include "shared/texts.h"
#include "zarp/base/json.h"
#include "zarp/calendar/island/island_projection.h"

namespace zarp::native_island {

namespace {

// Casting NaN, an infinity or a value out of range to an integer is undefined behaviour, so these
// give nothing instead. The bounds lie just inside the 64-bit limits of about 9.22e18. Fractions
// are cut: 1500.9 becomes 1500.
std::optional<std::int64_t> as_int64(double value) {
  if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// The calendar library's projection, through its JSON form.
std::optional<IslandProjection> project(const IslandTimer& timer, std::int64_t now) {
  const auto remaining = as_int64(timer.remainingMs);
  const auto duration = as_int64(timer.durationMs);
  const auto deadline = timer.deadline ? as_int64(*timer.deadline) : std::optional<std::int64_t>{};
  // A timer without a deadline is fine and is sent as null; a deadline that is there but can't be
  // converted fails the whole projection.
  if (!remaining || !duration || (timer.deadline && !deadline)) return std::nullopt;
  Json request = {{"nowMs", now},
                  {"deadline", deadline ? Json(*deadline) : Json(nullptr)},
                  {"remainingMs", *remaining},
                  {"durationMs", *duration},
                  {"status", timer.status},
                  {"breakMode", timer.mode != "focus"}};
  auto parsed = calendar::projection_request_from_json(request);
  if (!parsed.ok()) return std::nullopt;
  auto projected = calendar::project_island(*parsed);
  if (!projected.ok()) return std::nullopt;
  auto decoded = decode_projection(dump_json(calendar::island_projection_json(*projected)));
  if (!decoded.ok()) return std::nullopt;
  return std::move(decoded).value();
}

}  // namespace

// Order matters: a held-back completion is delivered first, then the meeting flag is settled, and
// last the clock and phase come either from the timer or, without one, from the ready flag and the
// last result.
void IslandModel::tick() {
  if (!pref_.flag("enabled")) return;
  // The exchange empties the slot before the call, so a completion is delivered once, yet
  // timerCompleted can still put it back if the screen locks in between.
  if (!host_ || !host_->screenAsleepOrLocked()) {
    if (auto deferred = std::exchange(deferredCompletion_, std::nullopt)) timerCompleted(*deferred);
  }
  if (!eventPeekWork_.isActive()) refreshEventPeek();
  const int minute = minuteOfDay();
  bool soon = false;
  // Events that have begun don't count. With a lead of 5 at minute 600, starts from 601 to 605 do;
  // 600 and 606 don't.
  if (pref_.flag("nMeet"))
    for (const auto& e : snapshot_.events)
      if (e.startMin > minute && e.startMin - minute <= static_cast<double>(pref_.integer("lead"))) soon = true;
  if (soon != meetingSoon_) {
    meetingSoon_ = soon;
    if (sizeChanged) sizeChanged();
    notify();
  }
  if (snapshot_.timer) {
    auto p = project(*snapshot_.timer, now());
    // If the projection fails, the last clock, progress and phase stay on show.
    if (!p) return;
    // Gathers the changes so that listeners are told at most once here, and not at all on a tick
    // that changes nothing.
    bool any = false;
    if (clock_ != p->clock) clock_ = p->clock, any = true;
    if (remainingMs_ != p->remainingMs) remainingMs_ = p->remainingMs, any = true;
    if (progress_ != p->progress) progress_ = p->progress, any = true;
    // The companion gets a new line only when the phase changes; otherwise it would change with
    // every tick.
    if (p->phase != phase_) {
      phase_ = p->phase;
      refreshQuote();
      if (sizeChanged) sizeChanged();
      any = true;
    }
    if (any) notify();
    // Reached on every tick while the phase is complete; timerCompleted itself sees to it that a
    // timer is announced once. Coming after notify(), it finds listeners already up to date.
    if (p->phase == "complete") timerCompleted(*snapshot_.timer);
    return;
  }
  std::string phase = ready_ ? "ready" : "pick";
  // A result not yet dismissed wins over the ready flag, which is why startFocus() dismisses it
  // before readying a task.
  if (snapshot_.lastResult && snapshot_.lastResult->id != dismissedResult_)
    phase = snapshot_.lastResult->mode == "focus" ? "end" : "breakEnd";
  bool any = false;
  if (phase != phase_) {
    phase_ = phase;
    refreshQuote();
    any = true;
  }
  char text[32];
  // Two digits at least: 5 gives "05:00", 90 gives "90:00".
  std::snprintf(text, sizeof text, "%02d:00", duration_);
  if (clock_ != text) clock_ = text, any = true;
  if (progress_ != 0) progress_ = 0, any = true;
  if (any) notify();
}

void IslandModel::rescheduleTick() {
  tickTimer_.stop();
  if (!pref_.flag("enabled")) return;
  int interval = 0;
  // Half a second keeps the seconds on the clock close to true. Without a running round, 30
  // seconds is enough for the meeting flag, which works in minutes. In all other cases no timer
  // runs and the display changes only through direct calls of tick().
  if (snapshot_.timer && snapshot_.timer->status == "running") interval = 500;
  else if (pref_.flag("nMeet") && !snapshot_.events.empty()) interval = 30000;
  if (interval > 0) tickTimer_.start(interval);
}

void IslandModel::timerCompleted(const IslandTimer& timer) {
  if (!pref_.flag("enabled")) return;
  if (notifiedTimer_ == timer.id) return;
  // The timer is kept without being marked as announced, so tick() can deliver it once the screen
  // is back. Only the latest one is held.
  if (host_ && host_->screenAsleepOrLocked()) {
    deferredCompletion_ = timer;
    return;
  }
  // Marked before the island opens, so a call that comes back here during that is turned away. The
  // mark is set even if pop-ups are paused, and the tone plays regardless of the pop-up
  // preferences.
  notifiedTimer_ = timer.id;
  const bool focus = timer.mode == "focus";
  if (pref_.flag(focus ? "nRound" : "nBreak") && !popUpsPaused()) expandIsland(false);
  if (host_) host_->playTone(false, focus ? 880 : 660);
}

void IslandModel::startFocus() {
  // With the focus tab hidden there is no place to show a readied task, so the round starts at
  // once. Otherwise nothing is sent yet: the task is only readied and the tab opened.
  if (!isTabVisible(1)) {
    sendAction("start", selectedTask(), emptyText_, duration_, std::string("focus"));
    return;
  }
  dismissedResult_ = snapshot_.lastResult ? snapshot_.lastResult->id : std::nullopt;
  ready_ = true;
  entry_ = false;
  setTab(1);
  tick();
  if (sizeChanged) sizeChanged();
  notify();
}

// A break ignores the task and takes its length from the "rest" preference instead of the duration
// setting.
void IslandModel::startRound(const IslandTask* task, bool breakRound) {
  if (breakRound) sendAction("start", nullptr, emptyText_, pref_.integer("rest"), std::string("short-break"));
  else sendAction("start", task, emptyText_, duration_, std::string("focus"));
}

void IslandModel::pickNextTask() {
  std::vector<const IslandTask*> candidates;
  for (const auto& t : snapshot_.tasks)
    if (!t.done && !rejected_.contains(t.id)) candidates.push_back(&t);
  // As soon as one open task is marked for today, the others drop out, whatever their score.
  if (std::any_of(candidates.begin(), candidates.end(), [](const IslandTask* t) { return t->today; }))
    std::erase_if(candidates, [](const IslandTask* t) { return !t->today; });
  auto score = [](const IslandTask* t) {
    // Priority 2 with a due date and 30 minutes scores 20 + 12 − 2 = 30 and beats priority 3
    // without a date and 15 minutes, at 30 − 1 = 29.
    return static_cast<double>(t->priority) * 10 + (t->due.empty() ? 0 : 12) - static_cast<double>(t->estimate) / 15;
  };
  // Stable, so tasks with equal scores keep the snapshot's order and the choice doesn't jump
  // about.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const IslandTask* a, const IslandTask* b) { return score(a) > score(b); });
  selected_ = candidates.empty() ? std::nullopt : std::optional<std::string>(candidates.front()->id);
  step_ = 0;
  notify();
}

void IslandModel::selectTask(const std::string& id, bool entering) {
  selected_ = id;
  step_ = 0;
  // The remembered step is found by its id, so it survives reordering; if it is gone, the first
  // step is used.
  if (const IslandTask* task = snapshot_.task(id); task && task->stepIds && task->rememberedStep) {
    auto it = std::find(task->stepIds->begin(), task->stepIds->end(), *task->rememberedStep);
    if (it != task->stepIds->end()) step_ = static_cast<int>(it - task->stepIds->begin());
  }
  entry_ = entering;
  // Choosing a rejected task by hand makes it a candidate for pickNextTask() again.
  rejected_.erase(id);
  pan_ = {};
  if (entering) zoom_ = 2.8;
  refreshQuote();
  if (sizeChanged) sizeChanged();
  notify();
}

void IslandModel::resetMap() {
  const std::optional<std::string> resultId = snapshot_.lastResult ? snapshot_.lastResult->id : std::nullopt;
  if ((snapshot_.timer || resultId != dismissedResult_) && activeTask()) selectTask(activeTask()->id, false);
  pan_ = {};
  zoom_ = 1.0;
}

std::vector<IslandTask> IslandModel::searchTasks() const {
  const QString query = QString::fromStdString(taskQuery_).trimmed();
  // Every title contains the empty string, so without this a blank query would match all open
  // tasks.
  if (query.isEmpty()) return {};
  const IslandTask* active = activeTask();
  std::vector<IslandTask> found;
  for (const auto& t : snapshot_.tasks) {
    if (t.done || (active && active->id == t.id)) continue;
    if (!QString::fromStdString(t.title).contains(query, Qt::CaseInsensitive)) continue;
    found.push_back(t);
    // The first five in snapshot order; there is no ranking.
    if (found.size() == 5) break;
  }
  return found;
}

void IslandModel::addTaskFromQuery() {
  const std::string text = QString::fromStdString(taskQuery_).trimmed().toStdString();
  if (!text.empty()) sendAction("new-task", nullptr, text, duration_, std::string("add"));
}

void IslandModel::refreshQuote() {
  const std::string persona = pref_.text("persona");
  // Keeps the line before its blanks are filled, because the next choice is given it as the
  // previous line; only the filled text reaches quote_.
  lastQuote_ = chooseCatLine(catLineTable(english_), persona, catLineState(phase_), lastQuote_, english_,
                             [](unsigned n) { return QRandomGenerator::system()->bounded(n); });
  setQuote(fillCatLine(lastQuote_, selectedTask(), step_, english_));
}

void IslandModel::setQuote(const std::string& line) {
  quote_ = line;
  typingTimer_.stop();
  // Counted in QString units, not bytes: two Chinese characters count as 2, though they take 6
  // bytes in UTF-8.
  const int length = QString::fromStdString(quote_).size();
  quoteCount_ = reduceMotion() ? length : 0;
  if (open_ && tab_ == 3 && !reduceMotion()) typingTimer_.start(40);
  notify();
}

void IslandModel::sendCatChat() {
  const std::string text = QString::fromStdString(catDraft_).trimmed().toStdString();
  // The draft is left as it is when nothing is sent.
  if (text.empty() || pending_) return;
  sendAction("cat-chat", selectedTask(), text, std::nullopt, pref_.text("persona"));
}

}  // namespace zarp::native_island
