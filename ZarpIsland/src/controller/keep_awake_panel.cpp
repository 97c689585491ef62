// Keep-awake in the island: the desktop's power holds, the refresh cycle
// over the model and the settings file, the end notice, and the tab's view.
#include <QDeadlineTimer>
#include <QMenu>
#include <QQmlContext>
#include <QQuickView>
#include <QTimer>

#include <cmath>
#include <memory>
#include <utility>

#include "controller/island_controller.h"
#include "model/island_model.h"
#include "model/settings_store.h"
#include "panels/keep_awake/keep_awake_button.h"
#include "panels/keep_awake/keep_awake_inputs.h"
#include "shared/off_thread.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

// Builds the keep-awake parts in order of need: the power backend, the hooks, the service that
// uses both, then the tab and button views that take the service. The service is started last,
// once the views and the badge connection are there.
void IslandController::setUpKeepAwake() {
  power_ = systemPowerBackend(QStringLiteral("Zarp Calendar"));
  KeepAwakeHooks hooks;
  hooks.now = referenceNow;
  hooks.english = [this] { return model_->english(); };
  hooks.prefs = [this] { return awakePrefsOf(*model_); };
  // Every hook event decides again, on what the system said last: the
  // battery (UPower over the system bus, whose calls may each wait 5 s)
  // and the running programs (/proc) are read on a worker of their own at
  // most every 10 s, and their answer decides again when it comes. The
  // island's thread never waits for either.
  hooks.inputs = [this](double now) {
    // A list of programs set since the last read is looked for at once.
    const bool programsWanted = !awakeAppNames(QString::fromStdString(model_->pref().text("awakeApps"))).isEmpty();
    // One read runs at a time. With the last one asked at 100, a call at 105 starts none, unless
    // programs are now wanted and that read left them out; a call at 110 does. The absolute
    // difference also lets a clock set back by 10 s or more start a read.
    if (!awakeFacts_.reading &&
        (std::abs(now - awakeFacts_.askedAt) >= 10 || (programsWanted && !awakeFacts_.programsRead)))
      readAwakeFacts(now, programsWanted);
    // Answers at once with the facts of the last finished read, even when a new one has just been
    // started.
    return islandAwakeInputs(*model_, now, awakeFacts_.battery, awakeFacts_.programs);
  };
  hooks.readStored = [this]() -> std::optional<std::string> {
    SettingsStore* store = model_->settingsStore();
    return store ? store->read(kCoffeeKey) : std::nullopt;
  };
  // No value removes the key instead of storing an empty one; without a settings store nothing is
  // kept.
  hooks.writeStored = [this](const std::optional<std::string>& value) {
    SettingsStore* store = model_->settingsStore();
    if (!store) return;
    if (value) store->write(kCoffeeKey, *value);
    else store->remove(kCoffeeKey);
  };
  hooks.announceEnd = [this](const QString& text) {
    // The message inside the island needs it open; the notice below is sent either way.
    if (model_->isOpen()) model_->setMessage(text.toStdString());
    const Json notice{{"action", "agent-notify"},
                      {"title", model_->english() ? "Coffee" : "咖啡"},
                      {"body", text.toStdString()},
                      {"session", ""}};
    model_->sendRaw(dump_json(notice));
  };
  keepAwake_ = std::make_unique<KeepAwakeService>(*power_, std::move(hooks));
  coffeeTab_ = std::make_unique<CoffeeTab>(*model_, *keepAwake_);
  view_->rootContext()->setContextProperty("coffeeTab", coffeeTab_.get());
  keepAwakeButton_ = std::make_unique<KeepAwakeButtonView>(*model_, *keepAwake_);
  view_->rootContext()->setContextProperty("keepAwakeButton", keepAwakeButton_.get());
  connect(keepAwake_.get(), &KeepAwakeService::changed, this,
          [this] { model_->setKeepAwakeBadge(keepAwake_->badgeActive()); });
  keepAwake_->start();
  // Set once by hand, so the badge is right even if start() signals no change.
  model_->setKeepAwakeBadge(keepAwake_->badgeActive());
}

// Marks the read as begun before handing it over, so a hook event during the wait doesn't start a
// second one. The work on the worker takes only the backend pointer and the flag, not the
// controller; the backend must therefore outlive a read in progress. The second callback stores
// the answer.
void IslandController::readAwakeFacts(double now, bool programsWanted) {
  awakeFacts_.askedAt = now;
  awakeFacts_.reading = true;
  PowerBackend* power = power_.get();
  run_off_thread(
      awakeFactsReader_, this,
      [power, programsWanted] {
        std::pair<BatteryState, std::vector<std::pair<QString, QString>>> facts{power->battery(), {}};
        // When no programs are wanted the list stays empty, and that empty list replaces the one
        // from the last read.
        if (programsWanted) facts.second = runningApplications();
        return facts;
      },
      [this, programsWanted](std::pair<BatteryState, std::vector<std::pair<QString, QString>>> facts) {
        awakeFacts_.reading = false;
        // Remembers whether this read covered the programs, so that a list set later is looked for
        // without the 10 s wait.
        awakeFacts_.programsRead = programsWanted;
        // Compared before the new facts are stored and the list is moved from. Storing comes
        // before refresh(), so the new decision rests on the new facts, and an unchanged answer
        // causes no refresh.
        const bool changed = facts.first.onBattery != awakeFacts_.battery.onBattery ||
                             facts.first.percent != awakeFacts_.battery.percent || facts.second != awakeFacts_.programs;
        awakeFacts_.battery = facts.first;
        awakeFacts_.programs = std::move(facts.second);
        if (changed && keepAwake_) keepAwake_->refresh();
      });
}

void IslandController::showCoffeeUntilMenu() {
  const QVariantList marks = coffeeTab_->view().value("marks").toList();
  if (marks.isEmpty()) return;
  // Opened after the click's handler returns (the git menus' reason).
  QTimer::singleShot(0, this, [this, marks] {
    QMenu menu;
    for (const QVariant& mark : marks) {
      const QVariantMap entry = mark.toMap();
      const double date = entry.value("date").toDouble();
      // The date is captured by value, as the entry is gone by the time the action is chosen.
      menu.addAction(entry.value("label").toString(), this, [this, date] { coffeeTab_->startUntil(date); });
    }
    runMenu(menu);
  });
}

void IslandController::showKeepAwakeMenu() {
  if (!keepAwake_ || !coffeeTab_) return;
  // A click less than 350 ms after a menu closed is dropped, so the click that closed it can't
  // open it again at once. Closed at 10000, a click at 10200 does nothing and one at 10400 opens
  // the menu.
  if (menuClosedAtMs_ > 0 && QDeadlineTimer::current().deadline() - menuClosedAtMs_ < 350) return;
  QTimer::singleShot(0, this, [this] {
    // Checked again, because this runs in a later turn of the event loop.
    if (!keepAwake_) return;
    const bool english = model_->english();
    const auto end = coffeeEnd(keepAwake_->coffee());
    QMenu menu;
    for (const KeepAwakeMenuItem& item :
         keepAwakeMenu(keepAwakeButton_->statusLine(), end, model_->pref().flag("awakeLid"),
                       model_->pref().flag("agentKeepAwake"), english)) {
      if (item.action == KeepAwakeMenuItem::Action::separator) {
        menu.addSeparator();
        continue;
      }
      QAction* action = menu.addAction(item.title);
      action->setEnabled(item.enabled);
      // Only a ticked item is made checkable, and this must come first, since setChecked has no
      // effect on an action that is not checkable.
      action->setCheckable(item.checked);
      action->setChecked(item.checked);
      const auto what = item.action;
      connect(action, &QAction::triggered, this, [this, what] {
        if (!keepAwake_) return;
        using Action = KeepAwakeMenuItem::Action;
        // A 30-minute item ends 30 * 60 = 1800 s from the moment it is chosen; zero or less means
        // no set end, held as kDistantFuture. Actions without minutes go on to the branches below.
        if (const auto minutes = keepAwakeMenuMinutes(what))
          keepAwake_->keepAwakeUntilDate(*minutes > 0 ? referenceNow() + *minutes * 60.0 : kDistantFuture);
        else if (what == Action::turnOff) keepAwake_->keepAwakeUntilDate(std::nullopt);
        else if (what == Action::flipLid) coffeeTab_->toggle(QStringLiteral("awakeLid"));
        else if (what == Action::flipAgents) coffeeTab_->toggle(QStringLiteral("agentKeepAwake"));
      });
    }
    runMenu(menu);
  });
}

}  // namespace zarp::native_island
