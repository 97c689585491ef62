/*
 * Joins the keep-awake service to the island model. Free functions read the model's preferences,
 * agent sessions, timer and events into the service's input types, and CoffeeTab shows the
 * service's status and starts or stops its manual sessions. view() is rebuilt whenever either of
 * the two changes, and every 15 seconds so that texts depending on the time keep up. The menu
 * functions at the end offer the same sessions as tagged entries. Times are seconds counted from
 * kReferenceEpoch, not from 1970, unless converted.
 */
#include "model/coffee_tab.h"

#include <QDateTime>

#include <cmath>

#include "agents/sessions/display_text.h"
#include "model/island_model.h"
#include "panels/keep_awake/keep_awake_inputs.h"
#include "panels/keep_awake/keep_awake_service.h"
#include "shared/ages.h"
#include "shared/desktop_motion.h"
#include "shared/language.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

// A session that waits or has a question open counts as busy too, so it goes on holding the
// computer awake while the user has yet to answer. A status not listed here counts as idle.
bool agentBusy(const QString& status) {
  return status == "working" || status == "runningTool" || status == "compacting" || status == "waiting" ||
         status == "question";
}

bool focusRunning(const IslandModel& model) {
  // Without a timer in the snapshot no focus round is running.
  const auto& timer = model.snapshot().timer;
  return timer && timer->status == "running";
}

bool anyAgentBusy(const IslandModel& model) {
  for (const CatSession& session : model.agentSessions())
    if (agentBusy(session.status)) return true;
  return false;
}

}  // namespace

// Current Unix seconds moved to the reference epoch; currentIslandEvent() adds the same offset
// back before it asks for the local time.
double referenceNow() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch; }

AwakePrefs awakePrefsOf(const IslandModel& model) {
  const auto& p = model.pref();
  AwakePrefs prefs;
  prefs.agentKeepAwake = p.flag("agentKeepAwake");
  prefs.agentKeepDisplay = p.flag("agentKeepDisplay");
  prefs.awakeDisplay = p.flag("awakeDisplay");
  prefs.awakeLid = p.flag("awakeLid");
  prefs.awakeFocus = p.flag("awakeFocus");
  prefs.awakeApps = QString::fromStdString(p.text("awakeApps"));
  prefs.awakePowerOnly = p.flag("awakePowerOnly");
  prefs.awakeBatteryFloor = static_cast<int>(p.integer("awakeBatteryFloor"));
  return prefs;
}

AwakeInputs islandAwakeInputs(const IslandModel& model, double now, const BatteryState& battery,
                              const std::vector<std::pair<QString, QString>>& programs) {
  AwakeInputs in;
  in.now = now;
  in.aiRunning = anyAgentBusy(model);
  in.focusRunning = focusRunning(model);
  const QStringList names = awakeAppNames(QString::fromStdString(model.pref().text("awakeApps")));
  // With no app names set the programs are not searched at all, and the field keeps its default.
  if (!names.isEmpty()) in.appsRunning = runningAwakeApps(names, programs);
  in.onBattery = battery.onBattery;
  // The decision and its texts speak of whole percents, truncated.
  if (battery.percent) in.batteryPercent = static_cast<int>(std::trunc(*battery.percent));
  return in;
}

// The result points into the model's snapshot, or is null when nothing is on. Use it at once and
// do not keep it, as a later snapshot may replace the events.
const IslandEvent* currentIslandEvent(const IslandModel& model, double now) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((now + kReferenceEpoch) * 1000.0));
  // Events are kept in minutes of the local day, so the seconds are dropped: 10:15:40 is minute
  // 615.
  const int minute = local.time().hour() * 60 + local.time().minute();
  const IslandEvent* best = nullptr;
  for (const IslandEvent& event : model.snapshot().events)
    if (event.startMin <= minute && minute < event.endMin && (!best || event.endMin < best->endMin)) best = &event;
  return best;
}

CoffeeTab::CoffeeTab(IslandModel& model, KeepAwakeService& service, QObject* parent)
    : QObject(parent), model_(model), service_(service) {
  connect(&service_, &KeepAwakeService::changed, this, &CoffeeTab::changed);
  connect(&model_, &IslandModel::changed, this, &CoffeeTab::changed);
  // The remaining time, the current event and the end times stay fresh.
  tick_.setInterval(15000);
  connect(&tick_, &QTimer::timeout, this, &CoffeeTab::changed);
  tick_.start();
}

QVariantMap CoffeeTab::view() const {
  const bool en = model_.english();
  const double now = referenceNow();
  const KeepAwakeStatus status = service_.status();
  const AwakePrefs prefs = awakePrefsOf(model_);
  // Holds a value only while a manual session runs, which is what shows the stop button.
  const auto& coffee = service_.coffee();
  QVariantMap v;
  v["title"] = status.title;
  v["detail"] = status.detail;
  v["active"] = status.active;
  v["problem"] = service_.powerProblem();
  v["orange"] = model_.orange();
  v["failure"] = model_.failureColor();
  // The cup moves only if animation is wanted and neither the island's own setting nor the desktop
  // asks for less motion.
  v["animateCup"] = model_.pref().flag("pixelAnim") && !model_.pref().flag("reduceMotion") && !desktop_reduces_motion();
  v["showStop"] = coffee.has_value();
  v["stop"] = pick(en, "Stop", "停止");
  v["forHowLong"] = pick(en, "For how long", "保持多久");
  v["lid"] = pick(en, "Awake with lid closed", "合盖也不睡");
  v["lidTip"] =
      pick(en, "Sessions started here keep running with the lid closed", "在这里手动开的一段，合上盖子电脑也照样运行");
  v["display"] = pick(en, "Display on", "屏幕也亮着");
  v["displayTip"] = pick(en, "Sessions started here keep the display on too", "在这里手动开的一段，屏幕也不变暗");
  v["always"] = pick(en, "Always", "一直");
  // Lit for a session without any end only; one that waits for the focus round or the agents does
  // not light it.
  v["alwaysPrimary"] = coffee && coffee->until.kind == CoffeeUntil::Kind::forever;
  v["until"] = pick(en, "Until…", "到几点…");
  v["untilThisEnds"] = pick(en, "Until this ends", "直到这件事结束");
  v["automatically"] = pick(en, "Automatically", "自动保持唤醒");
  v["summary"] = awakeAutomaticSummary(prefs, en);
  QVariantList presets;
  for (int minutes : kCoffeePresets)
    presets << QVariantMap{{"label", coffeePresetLabel(minutes, en)}, {"minutes", minutes}};
  v["presets"] = presets;
  QVariantList marks;
  // Each mark carries its exact date beside the label, so the click can give that number to
  // startUntil() and no text has to be parsed back.
  for (double date : halfHourMarks(now)) marks << QVariantMap{{"label", hourMinuteText(date)}, {"date", date}};
  v["marks"] = marks;
  const IslandEvent* event = currentIslandEvent(model_, now);
  // This general wording stays when no event is on; the button is then disabled and its tip says
  // why.
  QString eventLabel = pick(en, "This event ends", "当前日程结束");
  if (event) {
    const QString title = singleLine(QString::fromStdString(event->title), 12);
    eventLabel = en ? QStringLiteral("\u201C%1\u201D ends").arg(title) : QStringLiteral("「%1」结束").arg(title);
  }
  // The tip explains only why a button is disabled, so an enabled one gets an empty tip.
  auto button = [](const QString& label, bool enabled, const QString& tip) {
    return QVariantMap{{"label", label}, {"enabled", enabled}, {"tip", enabled ? QString() : tip}};
  };
  v["eventButton"] =
      button(eventLabel, event != nullptr, pick(en, "No event is happening now", "现在没有正在进行的日程"));
  v["focusButton"] = button(pick(en, "Focus round ends", "这一轮专注结束"), focusRunning(model_),
                            pick(en, "No focus round is running", "专注计时没在跑"));
  v["aiButton"] = button(pick(en, "AI sessions finish", "AI 会话都跑完"), anyAgentBusy(model_),
                         pick(en, "No AI session is running", "没有 AI 会话在跑"));
  // The key is the preference's own name and comes back through toggle(), so a switch added here
  // must also be listed in kSwitches there or its click does nothing.
  auto toggle = [&](const char* key, const char* enLabel, const char* zhLabel) {
    return QVariantMap{{"key", key}, {"label", pick(en, enLabel, zhLabel)}, {"on", model_.pref().flag(key)}};
  };
  v["manualSwitches"] = QVariantList{toggle("awakeLid", "Awake with lid closed", "合盖也不睡"),
                                     toggle("awakeDisplay", "Display on", "屏幕也亮着")};
  v["autoSwitches"] = QVariantList{toggle("agentKeepAwake", "While AI runs", "AI 在跑时"),
                                   toggle("awakeFocus", "While focusing", "专注计时时"),
                                   toggle("awakePowerOnly", "Only on power", "只在接电源时")};
  return v;
}

// 90 minutes become an end 5400 seconds from the moment of the click.
void CoffeeTab::startMinutes(int minutes) { service_.keepAwakeUntilDate(referenceNow() + minutes * 60.0); }
void CoffeeTab::startAlways() { service_.setCoffee(CoffeeUntil{CoffeeUntil::Kind::forever, 0}); }
void CoffeeTab::startUntil(double date) { service_.keepAwakeUntilDate(date); }
void CoffeeTab::untilEvent() {
  // The event is looked up again at the click, since the view may be up to 15 seconds old. If it
  // has ended meanwhile, nothing starts.
  if (const IslandEvent* event = currentIslandEvent(model_, referenceNow()))
    service_.keepAwakeUntilEvent(event->endMin, QString::fromStdString(event->title));
}
void CoffeeTab::untilFocusEnds() {
  // Checked again here for the same reason: a session tied to a round that is no longer running
  // must not start.
  if (focusRunning(model_)) service_.setCoffee(CoffeeUntil{CoffeeUntil::Kind::focusEnd, 0});
}
void CoffeeTab::untilAgentsDone() {
  if (anyAgentBusy(model_)) service_.setCoffee(CoffeeUntil{CoffeeUntil::Kind::agentsDone, 0});
}
// An empty value ends the manual session; the automatic switches are preferences and stay as they
// are.
void CoffeeTab::stop() { service_.setCoffee(std::nullopt); }

void CoffeeTab::toggle(const QString& key) {
  static const QStringList kSwitches{"awakeLid", "awakeDisplay", "agentKeepAwake", "awakeFocus", "awakePowerOnly"};
  // The key comes from the view and names a preference, so only these five switches can be flipped
  // from here.
  if (!kSwitches.contains(key)) return;
  const std::string name = key.toStdString();
  // Flips the value the model holds now, not one the view remembers, so two quick clicks end where
  // they began.
  auto next = apply_preference_patch(model_.pref(), Json{{name, !model_.pref().flag(name)}});
  if (!next) return;
  model_.setPref(std::move(next).value());
  // Comes after setPref(), so that the service decides with the new switch in place.
  service_.refresh();
}

// The number in each entry is a tag for awakeMenuDate(): minutes above zero, 0 for no end, -1 to
// turn off. The last entry is added only while a session runs.
std::vector<AwakeMenuItem> awakeMenuItems(const std::optional<CoffeeSession>& coffee, double now, bool english) {
  // Every kind but a fixed time counts as endless here, including those ending with the focus
  // round or the agents, because none has a date to count down to.
  const bool endless = coffee && coffee->until.kind != CoffeeUntil::Kind::time;
  std::vector<AwakeMenuItem> items{{pick(english, "1 hour", "1 小时"), 60},
                                   {pick(english, "3 hours", "3 小时"), 180},
                                   {pick(english, "Until turned off", "直到关闭"), 0, endless}};
  if (coffee) {
    const QString left =
        endless ? pick(english, "no limit", "不限") : durationText(std::max(0.0, coffee->until.date - now), english);
    items.push_back(
        {english ? QStringLiteral("Turn off (%1 left)").arg(left) : QStringLiteral("关闭（剩 %1）").arg(left), -1,
         false, true});
  }
  return items;
}

// Turns a menu tag into an end date: 180 gives now plus 10800 seconds, and a negative tag gives no
// date, which stands for turning off.
std::optional<double> awakeMenuDate(int tag, double now) {
  if (tag < 0) return std::nullopt;
  // The platform's distant future: a session without an end.
  if (tag == 0) return 63113904000.0;
  return now + tag * 60.0;
}

}  // namespace zarp::native_island
