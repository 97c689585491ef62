/*
 * Takes in snapshots and preferences, keeps the island's state in step with them and derives the
 * texts and colours the views read. Stored and requested preferences both go through setPref,
 * whose hook stores them, corrects the tab and informs the host. A snapshot replaces the previous
 * one whole, after which the selection, the put-aside result and a finished round are settled
 * against the new data. Getters compute from the current state at each read, so a change reaches
 * the views only once notify() has run.
 */
#include "model/island_model.h"

#include "agents/hub/agent_sessions_model.h"

#include "shared/desktop_motion.h"
#include "shared/pixel_glyphs.h"

#include <QDateTime>
#include <QPointer>
#include <QTime>

#include <algorithm>
#include <cstdlib>

#include "git/git_paths.h"
#include "map/map_scene.h"
#include "model/island_host.h"
#include "model/settings_store.h"
#include "shared/texts.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

QColor to_qcolor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

}  // namespace

IslandModel::IslandModel(ZarpHostCallback callback, std::unique_ptr<SettingsStore> store, QObject* parent)
    : QObject(parent),
      callback_(callback),
      store_(std::move(store)),
      colors_(colors_from_tone(builtin_tone())),
      english_(islandEnglish()) {
  // The desktop's reduce-motion answer is cached; views hear of a change.
  on_desktop_motion_changed([self = QPointer<IslandModel>(this)] {
    // The callback can outlive the model; the QPointer is null by then and the call does nothing.
    if (self) self->notify();
  });
  // Both clocks must be set before loadStoredPreferences below, which reaches tick() through
  // setPref: calling an empty std::function throws.
  nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  minuteOfDay = [] {
    const QTime t = QTime::currentTime();
    return t.hour() * 60 + t.minute();
  };
  tabTipHide_.setSingleShot(true);
  connect(&tabTipHide_, &QTimer::timeout, this, [this] {
    tabTip_.reset();
    notify();
  });
  connect(&tickTimer_, &QTimer::timeout, this, [this] { tick(); });
  // Each timeout reveals one more character while the panel is open on tab 3. Leaving the tab or
  // closing the panel stops the timer at the next timeout and keeps the count reached. The length
  // is in UTF-16 units, the same unit finishQuote uses.
  connect(&typingTimer_, &QTimer::timeout, this, [this] {
    const int length = QString::fromStdString(quote_).size();
    if (open_ && tab_ == 3 && quoteCount_ < length) {
      ++quoteCount_;
      notify();
    } else {
      typingTimer_.stop();
    }
  });
  // host_ is still null here, so loading neither greets nor applies anything to the services.
  loadStoredPreferences();
  // Needed even after loading: prefDidChange copies the duration only when it differs from the old
  // one, and without stored preferences it may not run at all.
  duration_ = static_cast<int>(pref_.integer("duration"));
  if (store_)
    if (auto stored = store_->read(kTabTipStateKey))
      if (auto state = decode_tab_tip_state(*stored); state.ok()) tabTipState_ = *state;
  rescheduleTick();
}

IslandModel::~IslandModel() = default;

void IslandModel::notify() { emit changed(); }

std::string IslandModel::localized(const Localized& pair) const { return pair.pick(english_); }

std::int64_t IslandModel::now() const { return nowMs(); }

void IslandModel::loadStoredPreferences() {
  if (!store_) return;
  // An entry that is missing or cannot be decoded falls through to the legacy keys.
  if (auto data = store_->read(kPreferencesKey))
    if (auto pref = decode_stored_preferences(*data)) {
      setPref(*pref);
      return;
    }
  for (const char* key : legacy_preference_keys()) {
    auto data = store_->read(key);
    if (!data) continue;
    auto pref = decode_stored_preferences(*data);
    if (!pref) return;  // later keys are not tried
    setPref(migrate_preferences(*pref, key));
    store_->write(kPreferencesKey, dump_json(pref_.json()));
    return;
  }
}

// The new value is in place before the hook runs, so the hook can compare old with new and
// everything it calls sees the new one.
void IslandModel::setPref(IslandPreferences pref) {
  IslandPreferences old = std::move(pref_);
  pref_ = std::move(pref);
  prefDidChange(old);
}

void IslandModel::prefDidChange(const IslandPreferences& old) {
  if (old.flag("light") != pref_.flag("light")) colors_ = colors_from_tone(current_tone(snapshot_.theme, light()));
  // A timer in progress keeps duration_ as it is; the new preference is not copied over it.
  if (old.integer("duration") != pref_.integer("duration") && !snapshot_.timer)
    duration_ = static_cast<int>(pref_.integer("duration"));
  if (store_) store_->write(kPreferencesKey, dump_json(pref_.json()));
  if (!pref_.flag("enabled")) deferredCompletion_.reset();
  // The shown tab may just have been hidden. With tab 3 gone and 1, 2, 5 visible, the island moves
  // to 1; with none visible it falls back to 0.
  if (!isTabVisible(tab_)) {
    const int previous = tab_;
    const auto visible = visibleTabs();
    tab_ = visible.empty() ? 0 : visible.front();
    tabDidChange(previous);
    catChatOpen_ = catPersonaPickerOpen_ = false;
    if (sizeChanged) sizeChanged();
  }
  tick();
  // Only the switch from off to on greets; other changes while enabled do not.
  if (!old.flag("enabled") && pref_.flag("enabled") && host_) host_->greetOnStartup(false);
  if (host_) host_->applyPreferencesToServices();
  rescheduleTick();
  // A change that came through preferencesRequest is not sent back, since that request already
  // returns the resulting preferences.
  if (!desktopPatching_) sendPreferencesChanged();
  notify();
}

void IslandModel::setEnglish(bool english) {
  // The shared language is set even when the model's own flag already matches, because the other
  // surfaces read the shared one.
  setIslandEnglish(english);
  if (english_ == english) return;
  english_ = english;
  refreshQuote();
  notify();
}

void IslandModel::applySnapshotText(std::string_view text) {
  auto decoded = decode_snapshot(text);
  // Text that cannot be decoded leaves the current snapshot and all state untouched.
  if (!decoded.ok()) return;
  IslandSnapshot next = std::move(decoded).value();
  // Copied before snapshot_ is replaced, because the end of a round shows only as a timer that was
  // there and now is not.
  const std::optional<IslandTimer> oldTimer = snapshot_.timer;
  // Going from revision 0 to 7 counts as the first real snapshot and may greet; going from 7 to 8
  // does not.
  const bool firstReal = snapshot_.revision == 0 && next.revision > 0;

  bool languageChanged = false;
  if (next.locale) {
    // One language for every surface: the agents hub, keep-awake, the shelf,
    // capture and the float box read it from here too.
    const bool english = locale_is_english(QString::fromStdString(*next.locale));
    languageChanged = english != english_;
    english_ = english;
    setIslandEnglish(english);
  }
  // Has to read next.theme before next is moved into snapshot_.
  colors_ = colors_from_tone(current_tone(next.theme, light()));
  snapshot_ = std::move(next);
  if (languageChanged) refreshQuote();
  if (firstReal && pref_.flag("enabled") && host_) host_->greetOnStartup(true);
  // The selected task may be absent from the new snapshot, in which case another is picked.
  if (!selected_ || snapshot_.task(*selected_) == nullptr) pickNextTask();

  // The outer optional says a switch is waiting, the inner one holds the result id at that time,
  // possibly none. If it was "r1" and "r2" arrives, "r2" is put aside and the wait ends; while
  // "r1" remains, the wait goes on. This must precede the completion check below, which skips a
  // put-aside result.
  if (switchedFromResult_ && !snapshot_.timer) {
    const std::optional<std::string> resultId =
        snapshot_.lastResult ? snapshot_.lastResult->id : std::optional<std::string>{};
    if (resultId != *switchedFromResult_) {
      dismissedResult_ = resultId;
      switchedFromResult_.reset();
    }
  }
  if (oldTimer && !snapshot_.timer) {
    const std::optional<std::string> resultId =
        snapshot_.lastResult ? snapshot_.lastResult->id : std::optional<std::string>{};
    // A timer without a deadline never ends by itself.
    const bool ended = oldTimer->deadline && *oldTimer->deadline <= static_cast<double>(now());
    // A round counts as completed only if it was running and its deadline has passed, so one
    // stopped early does not. When there is neither a result nor a put-aside id, the two compare
    // equal and nothing completes.
    if (resultId != dismissedResult_ && oldTimer->status == "running" && ended) timerCompleted(*oldTimer);
  }
  tick();
  rescheduleTick();
  refreshEventPeek();
  if (sizeChanged) sizeChanged();
  notify();
}

std::optional<std::string> IslandModel::preferencesRequest(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed.ok()) return std::nullopt;
  // Valid JSON that is not an object acts as an empty request and just returns the current
  // preferences.
  const Json request = parsed->is_object() ? *parsed : Json::object();
  // Clears the flag on every way out, including the early returns below; left set, it would
  // silence later changes made on the island.
  struct Patching {
    bool& flag;
    explicit Patching(bool& f) : flag(f) { flag = true; }
    ~Patching() { flag = false; }
  } patching(desktopPatching_);

  // Handled first, so a refused patch returns before the reset, the sound, the hooks or the
  // command can run.
  if (auto it = request.find("preferences"); it != request.end()) {
    if (!it->is_object()) return std::nullopt;
    auto next = apply_preference_patch(pref_, *it);
    if (!next.ok()) return std::nullopt;
    // An empty patch skips setPref and with it the store write and the notification.
    if (!it->empty()) {
      setPref(std::move(next).value());
      if (!pref_.flag("enabled")) {
        if (host_) host_->cancelHoverWork();
        collapseIsland();
      }
    }
  }
  // Runs after the patch, so a request carrying both ends with the defaults. Only a JSON true
  // counts, not 1.
  if (auto it = request.find("reset"); it != request.end() && it->is_boolean() && it->get<bool>())
    setPref(IslandPreferences());
  if (auto it = request.find("previewSound"); it != request.end() && it->is_boolean() && it->get<bool>() && host_)
    host_->playTone(true, 784);
  if (auto it = request.find("agentHooks"); it != request.end() && it->is_boolean() && agents_)
    agents_->setAgentHooks(it->get<bool>());
  if (auto it = request.find("command"); it != request.end() && it->is_string() && host_)
    host_->runAgentServicesCommand(it->get<std::string>());
  // Built last so that the answer reflects the changes made above.
  return dump_json(preferencesWithIntegration());
}

void IslandModel::setMessage(const std::string& text) {
  // Repeating the shown text keeps its action; the same text shown as a failure is still replaced,
  // because its colour changes.
  if (text == message_ && !messageFailure_) return;
  message_ = text;
  messageFailure_ = false;
  messageAction_ = nullptr;
  notify();
}

void IslandModel::setFailure(const std::string& text) {
  if (text == message_ && messageFailure_) return;
  message_ = text;
  messageFailure_ = true;
  messageAction_ = nullptr;
  notify();
}

void IslandModel::setStep(int step) {
  // Only the lower bound is held here; stepText limits the upper one to the task's steps.
  step = std::max(step, 0);
  if (step == step_) return;
  step_ = step;
  notify();
}

void IslandModel::setCatChatOpen(bool open) {
  if (catChatOpen_ == open) return;
  catChatOpen_ = open;
  notify();
}

void IslandModel::finishQuote() {
  typingTimer_.stop();
  quoteCount_ = static_cast<int>(QString::fromStdString(quote_).size());
  notify();
}

void IslandModel::setCatPersonaPickerOpen(bool open) {
  if (catPersonaPickerOpen_ == open) return;
  catPersonaPickerOpen_ = open;
  notify();
}

void IslandModel::closeSubStates() {
  help_ = swap_ = false;
  notify();
}

void IslandModel::leaveEntry() {
  entry_ = false;
  zoom_ = 1.0;
  notify();
}

void IslandModel::setPopUpsPausedUntil(std::optional<QDateTime> until) {
  popUpsPausedUntil_ = std::move(until);
  notify();
}

bool IslandModel::popUpsPaused() const {
  // Compared at each call, so a pause lapses by itself once now() reaches its end.
  return popUpsPausedUntil_ && *popUpsPausedUntil_ > QDateTime::fromMSecsSinceEpoch(now());
}

// The pointer comes from the current snapshot; do not keep it across applySnapshotText, which
// replaces that snapshot.
const IslandTask* IslandModel::selectedTask() const { return selected_ ? snapshot_.task(*selected_) : nullptr; }

const IslandTask* IslandModel::activeTask() const {
  const auto& s = snapshot_;
  // While a timer exists the last result is not consulted: a break, or a focus round without a
  // task, gives null.
  if (s.timer) {
    if (s.timer->mode == "focus" && s.timer->target && s.timer->target->taskId) return s.task(*s.timer->target->taskId);
    return nullptr;
  }
  if (!s.lastResult || s.lastResult->mode != "focus") return nullptr;
  if (s.lastResult->target && s.lastResult->target->taskId) return s.task(*s.lastResult->target->taskId);
  // A result without its own task borrows the last record's, but only when the ids match;
  // otherwise the record belongs to another round.
  if (s.lastResult->id && s.lastRecord && s.lastRecord->id == s.lastResult->id && s.lastRecord->target &&
      s.lastRecord->target->taskId)
    return s.task(*s.lastRecord->target->taskId);
  return nullptr;
}

// --- QML getters -----------------------------------------------------------

namespace {
QVariantList to_variant(const std::vector<int>& tabs) {
  QVariantList list;
  for (int t : tabs) list.push_back(t);
  return list;
}
}  // namespace

QVariantList IslandModel::tabStripVariant() const { return to_variant(tabStripTabs()); }

QVariantList IslandModel::compactLeftVariant() const {
  auto tabs = compactTabs();
  return tabs ? to_variant(tabs->left) : QVariantList{};
}

QVariantList IslandModel::compactRightVariant() const {
  auto tabs = compactTabs();
  return tabs ? to_variant(tabs->right) : QVariantList{};
}

QString IslandModel::tabLabel(int tab) const {
  // Guards the index into the label table, which is read for 0 to 8.
  if (tab < 0 || tab > 8) return {};
  return QString::fromStdString(localized(texts::kTabLabels[tab]));
}

QString IslandModel::tabName(int tab) const {
  if (tab == 4) return "agents";
  return QString::fromStdString(tab_name_for_index(tab).value_or(""));
}

// The compact bar's line: the running round's title, else the calendar item
// in progress now.
QString IslandModel::compactTitle() const {
  if (snapshot_.timer) return QString::fromStdString(snapshot_.timer->title);
  const int minute = minuteOfDay();
  // The first match wins. The end is exclusive: an item from 540 to 600 shows at 540 but no longer
  // at 600. Items spanning 0 to 1440 are skipped, as they would fill the line all day.
  for (const auto& e : snapshot_.events)
    if (e.startMin <= minute && minute < e.endMin && !(e.startMin == 0 && e.endMin == 1440))
      return QString::fromStdString(e.title);
  return {};
}

QString IslandModel::taskTitle() const {
  if (const IslandTask* task = activeTask()) return QString::fromStdString(task->title);
  if (const IslandTask* task = selectedTask()) return QString::fromStdString(task->title);
  return {};
}

QString IslandModel::stepText() const {
  const IslandTask* task = selectedTask();
  if (task == nullptr) return {};
  // step_ may exceed the list: with three steps, step 5 shows index 2. The list must hold at least
  // one step, or the index would be -1.
  const auto steps = task_steps_or_starter(*task, english_);
  return QString::fromStdString(
      steps[static_cast<std::size_t>(std::min<int>(step_, static_cast<int>(steps.size()) - 1))]);
}

QColor IslandModel::foreground() const {
  // A colour set by the tone wins over the light or dark default.
  if (colors_.fg) return to_qcolor(*colors_.fg);
  return light() ? QColor(28, 28, 30) : QColor(245, 245, 247);
}

QColor IslandModel::surface() const {
  if (colors_.surface) return to_qcolor(*colors_.surface);
  return light() ? QColor(239, 239, 241) : QColor(28, 28, 30);
}

QColor IslandModel::phaseColor() const {
  if (phase_ == "rest" || phase_ == "breakEnd") return to_qcolor(colors_.cyan);
  if (phase_ == "interrupted") return QColor(Qt::gray);
  return to_qcolor(colors_.green);
}

QColor IslandModel::accent() const {
  const IslandTask* task = selectedTask();
  if (task == nullptr) return to_qcolor(colors_.green);
  return taskAccent(*task);
}

QColor IslandModel::taskAccent(const IslandTask& task) const { return task_accent_color(task, colors_); }

QColor IslandModel::orange() const { return to_qcolor(colors_.orange); }
QColor IslandModel::failureColor() const { return to_qcolor(colors_.red); }

QStringList IslandModel::glyphRows(const QString& name) const { return glyph_rows(name); }

QStringList IslandModel::hourglassRows(double level, bool grain) const {
  return hourglass_rows(level < 0 ? std::nullopt : std::optional<double>(level), grain);
}

}  // namespace zarp::native_island
