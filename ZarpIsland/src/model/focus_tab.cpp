/*
 * Builds the map the view draws from the model's state and turns the view's calls into model
 * calls. view() picks one of five states, lets that state's method fill in its entries, then adds
 * the help and capture parts, except that the switching state returns before them. Nothing is
 * stored here but the reference to the model: the text fields read and write the model's own
 * strings, and the submit methods take their text from there. The model's change signal is passed
 * on, while the field setters write those strings directly and so announce the change themselves.
 */
#include "model/focus_tab.h"

#include <QVariantList>
#include <algorithm>

#include "model/island_model.h"
#include "shared/focus_texts.h"
#include "shared/operations.h"

namespace zarp::native_island {

namespace t = focus_texts;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The id stays the same in both languages; only the text is localized, so code that reacts to a
// button must go by the id.
QVariantMap button(const char* id, const QString& text, bool primary) {
  return {{"id", id}, {"text", text}, {"primary", primary}};
}

}  // namespace

FocusTab::FocusTab(IslandModel& model, QObject* parent) : QObject(parent), model_(model) {
  connect(&model_, &IslandModel::changed, this, &FocusTab::changed);
}

// The language is asked for on each call, so a switch of language shows at the next read of
// view().
QString FocusTab::text(const Localized& pair) const { return qs(pair.pick(model_.english())); }

// Looks at the mode only, so a paused focus round counts as well; a break or no timer does not.
bool FocusTab::focusRound() const { return model_.snapshot().timer && model_.snapshot().timer->mode == "focus"; }

// The user's choice alone is not enough: it stays set through breaks and idle time, when there is
// no focus round to attach a capture to.
bool FocusTab::captureGoesToTask() const { return model_.captureTask() && focusRound(); }

FocusState FocusTab::state() const {
  // addRunning dereferences the timer and addNextTask the selected task without a check, so both
  // count on focus_state answering Running only with a timer and NextTask only with a selected
  // task.
  return focus_state(model_.swapOpen(), model_.hasTimer(), model_.phase(), model_.ready(),
                     model_.selectedTask() != nullptr);
}

QVariantMap FocusTab::view() const {
  QVariantMap v;
  const FocusState s = state();
  // Indexed by the state's number, so the order must follow the enumerators and a new state needs
  // a name here too.
  static const char* names[] = {"switching", "running", "over", "next", "idle"};
  v["state"] = names[static_cast<int>(s)];
  v["presets"] = QVariantList(std::begin(kDurationPresets), std::end(kDurationPresets));
  v["customOpen"] = model_.customDuration();
  v["customText"] = text(t::kCustom);
  v["minutesPlaceholder"] = text(t::kMinutesPlaceholder);
  v["duration"] = model_.duration();
  switch (s) {
    case FocusState::Switching: addSwitching(v); return v;  // the switch panel stands alone
    case FocusState::Running: addRunning(v); break;
    case FocusState::RoundOver: addRoundOver(v); break;
    case FocusState::NextTask: addNextTask(v); break;
    case FocusState::Idle: addIdle(v); break;
  }
  addHelp(v);
  addCapture(v);
  return v;
}

// Serves breaks as well as focus rounds; the finder's texts and rows are left out of the map
// during a break.
void FocusTab::addRunning(QVariantMap& v) const {
  const IslandTimer& timer = *model_.snapshot().timer;
  const bool focus = timer.mode == "focus";
  const bool paused = timer.status == "paused";
  const IslandTask* task = model_.activeTask();
  // Part minutes are dropped and a negative length counts as zero: 1,500,000 ms gives 25.
  const int roundMinutes = static_cast<int>(std::max(timer.durationMs, 0.0) / 60000);
  // Time used so far, never below zero even if the remaining time exceeds the length. A 25-minute
  // round with 15 minutes left gives 600,000 ms, shown as 10 minutes.
  const double focusedMs = std::max(timer.durationMs - model_.remainingMs(), 0.0);
  v["focus"] = focus;
  v["paused"] = paused;
  v["clockLabel"] = text(paused ? t::kPaused : t::kRemaining);
  v["clockAccent"] = focus ? model_.orange() : model_.phaseColor();
  if (focus) {
    v["title"] = timer.title.empty() ? text(t::kFreeFocusTitle) : qs(timer.title);
    // front() needs at least one line, so this depends on task_steps_or_starter never returning an
    // empty list.
    QString step = task ? qs(task_steps_or_starter(*task, model_.english()).front()) : text(t::kNoTaskLine);
    v["secondLine"] = QStringLiteral("→ ") + step;
    v["lengthLine"] =
        text(t::kFocusedBefore) + QString::number(static_cast<int>(focusedMs / 60000)) + text(t::kFocusedAfter);
  } else {
    v["title"] = text(t::kTakeBreak);
    v["secondLine"] = text(t::kBreakLine);
    v["lengthLine"] = text(t::kThisRoundBefore) + QString::number(roundMinutes) + text(t::kThisRoundAfter);
  }
  v["roundMinutes"] = roundMinutes;
  // Judged by the length of the round under way, not by "duration", which is the length set for
  // the next one.
  v["roundCustom"] = !is_duration_preset(roundMinutes);
  v["focusedMs"] = focusedMs;
  QVariantList passed;
  // One flag for each preset, in the order of "presets", so the view can match the two lists by
  // index.
  for (int m : kDurationPresets) passed << preset_passed(m, focusedMs);
  v["presetPassed"] = passed;
  v["lengthTip"] = text(t::kChangeLength);
  v["filledSegments"] = filled_segments(model_.progress());
  v["segments"] = kProgressSegments;

  QVariantList buttons;
  // A break can only be ended. In a focus round, a status other than "running" gets the resume
  // buttons, whereas the "paused" flag above asks for exactly "paused".
  if (!focus) {
    buttons << button("end-break", text(t::kEndBreak), true);
  } else if (timer.status == "running") {
    buttons << button("pause", text(t::kPause), true) << button("stuck", text(t::kStuck), false);
  } else {
    buttons << button("resume", text(t::kResume), true) << button("just-five", text(t::kJustFive), false)
            << button("switch", text(t::kSwitchTask), false);
  }
  v["buttons"] = buttons;
  v["endEarly"] = text(t::kEndEarly);

  v["finder"] = focus;
  if (focus) {
    v["findPlaceholder"] = text(t::kFindPlaceholder);
    const QString q = qs(model_.taskQuery()).trimmed();
    QVariantList rows;
    if (!q.isEmpty())
      for (const auto& match : model_.searchTasks())
        rows << QVariantMap{{"id", qs(match.id)}, {"title", qs(match.title)}, {"color", model_.taskAccent(match)}};
    v["matches"] = rows;
    v["switchToIt"] = text(t::kSwitchToIt);
    // An empty string means there is no row to offer. The query is trimmed as in addTaskFromQuery,
    // so the title shown is the one that gets added.
    v["newTaskRow"] = q.isEmpty() ? QString() : text(t::kNewTaskBefore) + q + text(t::kNewTaskAfter);
    v["returnKey"] = text(t::kReturnKey);
  }
}

void FocusTab::addRoundOver(QVariantMap& v) const {
  const auto& snap = model_.snapshot();
  // Two tests because the timer may still be in the snapshot when the round is over: until it
  // goes, its mode tells; afterwards the phase "end", which tick() sets for a focus result, does.
  const bool focusEnded = model_.phase() == "end" || (snap.timer && snap.timer->mode == "focus");
  v["heading"] = text(focusEnded ? t::kRoundComplete : t::kBreakOver);
  const auto title = round_over_title(snap);
  v["title"] = title ? qs(*title) : text(t::kFreeFocusTitle);
  v["minutesLine"] = text(t::kNotDoneBefore) + QString::number(round_over_minutes(snap)) + text(t::kNotDoneAfter);
  // The link stays empty when tab 2 is hidden, since openJournal() selects that tab.
  v["journalLink"] =
      model_.isTabVisible(2) ? text(t::kJournalLink) + QStringLiteral("  ") + qs(model_.tabShortcutHint(2)) : QString();
  const IslandTask* task = model_.activeTask();
  QVariantList buttons;
  if (task && !task->done) buttons << button("complete", text(t::kCompleteTask), true);
  // These two are offered even without a task. The break label shows the "rest" preference, the
  // same number startRound sends for a break.
  buttons << button("another", text(t::kAnotherRound), false)
          << button("break",
                    text(t::kBreakBefore) + QString::number(model_.pref().integer("rest")) + text(t::kMinAfter), false);
  v["buttons"] = buttons;
  v["endFocus"] = text(t::kEndFocus);
}

void FocusTab::addNextTask(QVariantMap& v) const {
  const IslandTask& task = *model_.selectedTask();
  const bool english = model_.english();
  const auto steps = task_steps_or_starter(task, english);
  // The remembered index can lie past the end if the list got shorter: index 4 with three steps
  // shows index 2. The list must not be empty, or the upper bound of clamp would fall below the
  // lower one. The model's own step is left unchanged.
  const int step = std::clamp(model_.step(), 0, static_cast<int>(steps.size()) - 1);
  v["title"] = qs(task.title);
  v["stepLine"] = QStringLiteral("→ ") + qs(steps[static_cast<std::size_t>(step)]);
  v["helpPick"] = text(t::kHelpPick);
  v["subtitle"] = text(t::kFromBefore) + (task.project.empty() ? text(t::kTasksProject) : qs(task.project)) +
                  text(t::kEstimateBefore) + QString::number(task.estimate) + text(t::kMinAfter);
  v["startText"] = text(t::kStartBefore) + QString::number(model_.duration()) + text(t::kMinAfter);
  v["noTask"] = text(t::kNoTask);
  v["noTaskTip"] = text(t::kNoTaskTipBefore) + QString::number(model_.duration()) + text(t::kNoTaskTipAfter);
  // Empty when tab 0 is hidden, because showMap() has nowhere to go then.
  v["switchText"] = model_.isTabVisible(0) ? text(t::kSwitchTask) : QString();
}

void FocusTab::addIdle(QVariantMap& v) const {
  const auto& snap = model_.snapshot();
  v["noTasks"] = snap.tasks.empty();
  v["emptyPlaceholder"] = text(t::kEmptyPlaceholder);
  v["emptyHint"] = text(t::kEmptyHint);
  v["clockAccent"] = model_.orange();
  if (snap.focusMs > 0) {
    // Only exactly one round takes the singular; 0 and 2 take the plural.
    const bool one = snap.rounds == 1;
    v["todaySummary"] = text(t::kTodayBefore) + QString::number(static_cast<int>(snap.focusMs / 60000)) +
                        text(t::kTodayMiddle) + QString::number(snap.rounds) + QStringLiteral(" ") +
                        text(one ? t::kRound : t::kRounds);
  } else {
    v["todaySummary"] = text(t::kNoFocusYet);
  }
  // At most twelve squares: 15 rounds give 12, while the summary line still says 15. Clamping in
  // 64 bits before the cast keeps a huge count from overflowing int.
  v["squares"] = static_cast<int>(std::clamp<std::int64_t>(snap.rounds, 0, 12));
  v["freeFocusText"] = text(t::kFreeFocusBefore) + QString::number(model_.duration()) + text(t::kMinAfter);
  // Without a selected task the "target" entry is missing altogether, so the view has to test for
  // it.
  if (const IslandTask* task = model_.selectedTask()) {
    v["target"] =
        QVariantMap{{"title", qs(task->title)},
                    {"step", QStringLiteral("→ ") + qs(task_steps_or_starter(*task, model_.english()).front())},
                    {"hint", text(t::kFocusOnIt)},
                    {"color", model_.taskAccent(*task)}};
  }
}

void FocusTab::addSwitching(QVariantMap& v) const {
  v["header"] = text(t::kSwitchTask);
  v["back"] = text(t::kBack);
  v["hint"] = text(t::kFinishHint);
  QVariantList rows;
  for (const IslandTask* task : finish_candidates(model_.snapshot(), model_.activeTask()))
    rows << QVariantMap{{"id", qs(task->id)}, {"title", qs(task->title)}};
  v["candidates"] = rows;
  // Names the same length that swapToFreeFocus() sends.
  v["freeFocusText"] = text(t::kSwapFreeBefore) + QString::number(model_.duration()) + text(t::kMinAfter);
  v["newTaskPlaceholder"] = text(t::kNewTaskPlaceholder);
}

void FocusTab::addHelp(QVariantMap& v) const {
  const IslandTask* task = model_.selectedTask();
  // The help flag can stay on after the selection is gone, so both are needed. This entry is
  // written before the early return, which lets the view rely on it when the other help entries
  // are absent.
  v["help"] = model_.help() && task;
  if (!model_.help() || !task) return;
  v["helpTitle"] = text(t::kHelpTitle);
  QVariantList steps;
  for (const auto& step : task_steps_or_starter(*task, model_.english())) steps << qs(step);
  v["helpSteps"] = steps;
  const auto slot = suggested_focus_slot(*task, model_.snapshot().events, model_.minuteOfDay());
  // An empty slot text tells the view that nothing was found, the case "noSlot" has the words for.
  v["slotText"] = slot ? qs(*slot) : QString();
  v["noSlot"] = text(t::kNoSlot);
  v["slotNote"] = text(t::kSlotNote);
  v["noThanks"] = text(t::kNoThanks);
  v["addToCalendar"] = text(t::kAddToCalendar);
  // Offered only while the model holds an entity, the same one undoSchedule() sends back.
  v["undoScheduling"] = model_.scheduleEntity() ? text(t::kUndoScheduling) : QString();
}

void FocusTab::addCapture(QVariantMap& v) const {
  // With this marker and the model's choice both set, the capture goes to the task; this matches
  // the case in which submitCapture() passes one, so the placeholder and the target agree.
  const bool marker = model_.activeTask() && focusRound();
  v["captureMarker"] = marker ? text(model_.captureTask() ? t::kTargetTask : t::kTargetIdea) : QString();
  v["captureToTask"] = marker && model_.captureTask();
  v["capturePlaceholder"] = text(marker && model_.captureTask() ? t::kTaskPlaceholder : t::kIdeaPlaceholder);
  v["undo"] = model_.captureEntity() ? text(t::kUndo) : QString();
}

// --- text fields -----------------------------------------------------------

QString FocusTab::taskQuery() const { return qs(model_.taskQuery()); }
// Writing through the reference bypasses the model's notification, hence the signal here. The
// comparison ends the loop in which a bound field writes back the text it was just given.
void FocusTab::setTaskQuery(const QString& text) {
  if (qs(model_.taskQuery()) == text) return;
  model_.taskQuery() = text.toStdString();
  emit changed();
}
QString FocusTab::capture() const { return qs(model_.capture()); }
void FocusTab::setCapture(const QString& text) {
  if (qs(model_.capture()) == text) return;
  model_.capture() = text.toStdString();
  emit changed();
}
QString FocusTab::emptyText() const { return qs(model_.emptyText()); }
// This one string is shared: submitEmptyText() and submitNewTask() both send it as the new task's
// line, and the model's startRound passes it along too.
void FocusTab::setEmptyText(const QString& text) {
  if (qs(model_.emptyText()) == text) return;
  model_.emptyText() = text.toStdString();
  emit changed();
}
QString FocusTab::customMinutes() const { return qs(model_.customMinutes()); }
void FocusTab::setCustomMinutes(const QString& text) {
  if (qs(model_.customMinutes()) == text) return;
  model_.customMinutes() = text.toStdString();
  emit changed();
}

// --- controls ----------------------------------------------------------------

void FocusTab::pause() { model_.sendAction("pause"); }
void FocusTab::resume() { model_.sendAction("resume"); }
void FocusTab::justFive() { model_.sendAction("short", model_.activeTask()); }
void FocusTab::openSwap() { model_.setSwap(true); }
void FocusTab::finish() { model_.sendAction("finish"); }

// The new length must be strictly greater than the time used: 20 minutes into a round, 20 is
// refused and 21 is sent. The factor 60000.0 makes the product a double, so a large number of
// minutes can't overflow int.
void FocusTab::pickRoundLength(int minutes) {
  const auto& timer = model_.snapshot().timer;
  if (!timer) return;
  if (minutes * 60000.0 > timer->durationMs - model_.remainingMs()) {
    model_.sendAction("duration", nullptr, std::nullopt, minutes);
  } else {
    model_.setMessage(errors::kDurationTooShort.pick(model_.english()));
  }
}

// The id is looked up in the current snapshot, so a row whose task has since disappeared does
// nothing.
void FocusTab::swapTo(const QString& taskId) {
  if (const IslandTask* task = model_.snapshot().task(taskId.toStdString())) model_.sendAction("swap", task);
}

void FocusTab::submitTaskQuery() { model_.addTaskFromQuery(); }

void FocusTab::pickDuration(int minutes) { model_.setDuration(minutes); }

// The field is overwritten on closing as well as on opening, so digits typed but not submitted are
// lost.
void FocusTab::toggleCustom(int current) {
  model_.customMinutes() = std::to_string(current);
  model_.setCustomDuration(!model_.customDuration());
  emit changed();
}

// The field closes first, even if the length is then refused. For a running round the value goes
// through pickRoundLength, so the check against the time already used holds for typed minutes too.
void FocusTab::submitCustom(int current, bool running) {
  model_.setCustomDuration(false);
  const int minutes = custom_minutes(model_.customMinutes(), current);
  if (running) pickRoundLength(minutes);
  else pickDuration(minutes);
}

void FocusTab::complete() {
  if (const IslandTask* task = model_.activeTask()) model_.sendAction("complete", task);
}

// Without an active task this starts a free round. The length is the model's duration setting, not
// that of the round just finished.
void FocusTab::anotherRound() { model_.startRound(model_.activeTask(), false); }
void FocusTab::takeBreak() { model_.startRound(nullptr, true); }
// Dismissing remembers the result's id, which is what stops tick() from choosing the end phase
// again.
void FocusTab::endFocus() { model_.dismissResult(); }
void FocusTab::openJournal() { model_.selectTab(2); }
void FocusTab::toggleHelp() { model_.setHelp(!model_.help()); }

void FocusTab::startReady() {
  if (const IslandTask* task = model_.selectedTask()) model_.startRound(task, false);
}

void FocusTab::startWithoutTask() {
  // Leaves the readied task first, so a refused round still lands on idle.
  model_.setReady(false);
  model_.startRound(nullptr, false);
}

void FocusTab::showMap() { model_.selectTab(0); }
void FocusTab::freeFocus() { model_.startRound(nullptr, false); }

void FocusTab::startSelected() {
  if (const IslandTask* task = model_.selectedTask()) model_.startRound(task, false);
}

// An empty line starts a free round. The "new-task" action goes out from three places, told apart
// by its last word: "start" here, "swap" from the switch panel, "add" from the finder.
void FocusTab::submitEmptyText() {
  const std::string& line = model_.emptyText();
  if (line.empty()) model_.startRound(nullptr, false);
  else model_.sendAction("new-task", nullptr, line, model_.duration(), std::string("start"));
}

// The index counts in the order of "helpSteps", the list addNextTask reads its step line from.
void FocusTab::chooseStep(int index) {
  model_.setStep(index);
  model_.setHelp(false);
}

void FocusTab::declineSlot() { model_.setHelp(false); }

void FocusTab::schedule() {
  if (const IslandTask* task = model_.selectedTask()) model_.sendAction("schedule", task);
}

void FocusTab::undoSchedule() {
  if (const auto& entity = model_.scheduleEntity())
    model_.sendAction("undo-schedule", nullptr, std::nullopt, std::nullopt, std::nullopt, *entity);
}

void FocusTab::toggleCaptureTarget() { model_.setCaptureTask(!model_.captureTask()); }

void FocusTab::submitCapture() {
  model_.sendAction("capture", captureGoesToTask() ? model_.activeTask() : nullptr, model_.capture());
}

void FocusTab::undoCapture() {
  if (const auto& entity = model_.captureEntity())
    model_.sendAction("undo-capture", nullptr, std::nullopt, std::nullopt, std::nullopt, *entity);
}

void FocusTab::closeSwap() { model_.setSwap(false); }
// A swap without a task means free focus, and it carries a length, which swapTo() does not.
void FocusTab::swapToFreeFocus() { model_.sendAction("swap", nullptr, std::nullopt, model_.duration()); }

void FocusTab::submitNewTask() {
  model_.sendAction("new-task", nullptr, model_.emptyText(), model_.duration(), std::string("swap"));
}

}  // namespace zarp::native_island
