/*
 * Keeps the last decoded document and one clock reading, and builds from the two what the views
 * draw. applyText and refreshNow move that state on and emit changed, after which the views read
 * the getters again. The getters use the stored nowMs_ and not the clock itself, so the values of
 * one redraw agree with each other. Actions go the other way: the methods the views call check
 * their input or the current data where needed, then hand an action name to send.
 */
#include "tray/tray_model.h"

#include <QDateTime>

#include "tray/tray_texts.h"
#include "tray/tray_values.h"

namespace zarp::native_island {

namespace {

QString pick(const Localized& text, bool english) { return QString::fromUtf8(text.pick(english)); }

}  // namespace

// Reads the default clock once, so a clock set afterwards counts only from the next refreshNow or
// applyText.
TrayModel::TrayModel() : clock([] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()); }) {
  nowMs_ = clock();
}

bool TrayModel::applyText(std::string_view text) {
  auto decoded = decode_tray_data(text);
  // Returns before the clock is read, so a refused text emits no signal.
  if (!decoded.ok()) return false;
  // An equal document is not applied again, so the views are not rebuilt.
  if (!(*decoded == data_)) data_ = std::move(decoded).value();
  // Runs for an equal document too, so progress and time left still move on.
  refreshNow();
  return true;
}

void TrayModel::refreshNow() {
  nowMs_ = clock();
  emit changed();
}

// A counter and not a flag: a second request in a row still changes the value the views see.
void TrayModel::raiseFocusCapture() {
  ++focusCapture_;
  emit focusCaptureChanged();
}

double TrayModel::pluginRemainingMs() const { return tray_plugin_remaining_ms(data_.pluginFocus, nowMs_); }

bool TrayModel::english() const { return tray_is_english(data_); }

// The keys are plain strings the compiler cannot match with their readers, so a key renamed here
// must be renamed in the views too.
QVariantMap TrayModel::texts() const {
  using namespace tray_texts;
  const bool en = english();
  return {
      {"title", pick(kTitle, en)},
      {"upNext", pick(kUpNext, en)},
      {"inProgress", pick(kInProgress, en)},
      {"progress", pick(kProgress, en)},
      {"startFocus", pick(kStartFocus, en)},
      {"defer", pick(kDefer, en)},
      {"nothingElse", pick(kNothingElse, en)},
      {"nothingComing", pick(kNothingComing, en)},
      {"capturePlaceholder", pick(kCapturePlaceholder, en)},
      {"captureLabel", pick(kCaptureLabel, en)},
      {"openApp", pick(kOpenApp, en)},
      {"settings", pick(kSettings, en)},
      {"quit", pick(kQuit, en)},
      {"openPomodoro", pick(kOpenPomodoro, en)},
      {"finish", pick(kFinish, en)},
      {"returnKey", QString::fromUtf8(kReturnKey)},
      {"captureKey", QString::fromUtf8(kCaptureKey)},
  };
}

QString TrayModel::dateLabel() const { return tray_date_label(nowMs_, english()); }

QVariantMap TrayModel::focus() const {
  if (!data_.focus) return {};
  const TrayItem& item = *data_.focus;
  const bool en = english();
  const bool under_way = tray_in_progress(item, nowMs_);
  // Built in either case but used only while the item is under way; 5 minutes read "5 min left" in
  // English.
  const QString left = pick(tray_texts::kLeftBefore, en) + QString::number(tray_minutes_left(item, nowMs_)) +
                       pick(tray_texts::kLeftAfter, en);
  return {
      {"id", QString::fromStdString(item.id)},
      {"title", tray_display_title(item.title, en)},
      {"range", tray_time_range(item.startMin, item.endMin)},
      {"inProgress", under_way},
      {"status", pick(under_way ? tray_texts::kInProgress : tray_texts::kUpNext, en)},
      {"timeLeft", under_way ? left : QString()},
      {"progress", tray_item_progress(item, nowMs_)},
      {"color", tray_item_color(item)},
  };
}

QVariantList TrayModel::upcoming() const {
  QVariantList rows;
  const bool en = english();
  for (const TrayItem& item : data_.upcoming)
    rows.append(QVariantMap{
        {"id", QString::fromStdString(item.id)},
        {"title", tray_display_title(item.title, en)},
        {"start", tray_minute_clock(item.startMin)},
        {"color", tray_item_color(item)},
    });
  return rows;
}

QVariantMap TrayModel::timer() const {
  const double remaining = pluginRemainingMs();
  // Written as !(remaining > 0) so that NaN counts as no time left as well. A running timer past
  // its deadline goes away at the next changed signal, not at the deadline itself.
  if (!data_.pluginFocus || !(remaining > 0)) return {};
  const TrayTimer& t = *data_.pluginFocus;
  const bool en = english();
  const bool running = t.status == "running";
  return {
      {"title", t.title.empty() ? pick(tray_texts::kPomodoro, en) : QString::fromStdString(t.title)},
      {"status", pick(running ? tray_texts::kFocusing : tray_texts::kPaused, en)},
      {"running", running},
      {"clock", tray_clock_text(remaining)},
      {"pauseLabel", pick(running ? tray_texts::kPause : tray_texts::kResume, en)},
  };
}

void TrayModel::setIdea(const QString& idea) {
  // Stops a loop when a view writes back the text it has just been given.
  if (idea == idea_) return;
  idea_ = idea;
  emit ideaChanged();
}

void TrayModel::openEvent(const QString& id) { send("open-event", id.toStdString(), std::nullopt); }

void TrayModel::startFocus() {
  if (data_.focus) send("focus", data_.focus->id, std::nullopt);
}

void TrayModel::deferFocus() {
  if (data_.focus) send("defer", data_.focus->id, std::nullopt);
}

void TrayModel::submitCapture() {
  const QString trimmed = idea_.trimmed();
  if (trimmed.isEmpty()) return;
  // trimmed is a separate string, so the field can be cleared first; a send handler that reads
  // idea finds it already empty.
  setIdea(QString());
  send("capture", std::nullopt, trimmed.toStdString());
}

void TrayModel::pluginAction(const QString& kind) {
  if (!data_.pluginFocus) return;
  std::string action;
  // The first button follows the status: anything but "running" resumes.
  if (kind == "pause-resume") action = data_.pluginFocus->status == "running" ? "plugin-pause" : "plugin-resume";
  else if (kind == "open" || kind == "finish") action = "plugin-" + kind.toStdString();
  else return;
  // The timer's key travels in the text argument, and eventId stays empty.
  send(action, std::nullopt, tray_plugin_key(*data_.pluginFocus));
}

void TrayModel::footerAction(const QString& action) {
  // Other names are dropped without a send.
  if (action == "open" || action == "settings" || action == "quit")
    send(action.toStdString(), std::nullopt, std::nullopt);
}

}  // namespace zarp::native_island
