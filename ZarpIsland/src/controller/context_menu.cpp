// The island's context menu: settings, the always-open-last-tab switch, the
// pause of automatic pop-ups and "Hide Island". While it shows, the island
// neither collapses nor lets the pointer through.
#include <QCursor>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QQuickView>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

#include "controller/island_controller.h"
#include "controller/probe.h"
#include "model/coffee_tab.h"
#include "panels/keep_awake/keep_awake_service.h"
#include "shared/texts.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

QString pill_label(int minutes, bool english) {
  if (minutes < 60) return QString::number(minutes) + QString::fromStdString(texts::kMinutes.pick(english));
  return QString::number(minutes / 60) + QString::fromStdString(texts::kHours.pick(english));
}

// The time left, rounded up to whole minutes.
QString remaining_text(qint64 seconds, bool english) {
  // Adding 59 before the integer division rounds up: 60 seconds give 119 / 60 = 1, 61 give 120 /
  // 60 = 2.
  return QString::number((seconds + 59) / 60) + QString::fromStdString(texts::kMinutes.pick(english));
}

}  // namespace

// The menu is built afresh on the stack for each call, so check marks and the remaining pause
// reflect the current state. runMenu blocks until it closes, which keeps the menu alive for the
// handlers that refer to it.
void IslandController::showContextMenu() {
  if (!model_->pref().flag("enabled")) return;
  const bool english = model_->english();
  auto text = [english](const Localized& pair) { return QString::fromStdString(pair.pick(english)); };

  QMenu menu;
  menu.setTitle("Zarp Calendar");
  menu.addAction(text(texts::kMenuSettings), this, [this] { openSettings(); });
  menu.addSeparator();
  QAction* lastTab = menu.addAction(text(texts::kMenuAlwaysLastTab));
  lastTab->setObjectName("island-always-last-tab");
  lastTab->setCheckable(true);
  lastTab->setChecked(model_->pref().flag("alwaysOpenLastTab"));
  // triggered comes from the user's choice and not from setChecked above, so filling in the
  // initial state writes no preference.
  connect(lastTab, &QAction::triggered, this, [this](bool on) {
    auto next = apply_preference_patch(model_->pref(), Json{{"alwaysOpenLastTab", on}});
    if (next.ok()) model_->setPref(std::move(next).value());
  });
  menu.addSeparator();

  if (keepAwake_) {
    QMenu* awake = menu.addMenu(english ? QStringLiteral("Keep Awake") : QStringLiteral("保持唤醒"));
    awake->setObjectName("island-keep-awake");
    // This time serves only to build the items. The handler reads referenceNow again, so the end
    // date is worked out from the moment of the click, however long the menu stood open.
    const double now = referenceNow();
    for (const AwakeMenuItem& item : awakeMenuItems(keepAwake_->coffee(), now, english)) {
      if (item.separatorBefore) awake->addSeparator();
      QAction* action = awake->addAction(item.label);
      action->setObjectName(QStringLiteral("island-keep-awake-%1").arg(item.tag));
      // Only an item that is already checked is made checkable; the others act as plain commands.
      action->setCheckable(item.checked);
      action->setChecked(item.checked);
      connect(action, &QAction::triggered, this,
              [this, tag = item.tag] { keepAwake_->keepAwakeUntilDate(awakeMenuDate(tag, referenceNow())); });
    }
  }

  // The row starts without a parent; setDefaultWidget below hands it to the action, which the menu
  // owns, so both go when the menu does.
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 4, 16, 4);
  layout->setSpacing(4);
  layout->addWidget(new QLabel(text(texts::kMenuPausePopUps)));
  layout->addStretch();
  for (int minutes : {5, 10, 30, 60}) {
    auto* pill = new QPushButton(pill_label(minutes, english));
    pill->setFlat(true);
    // A button inside a widget action does not close the menu by itself, hence the explicit close
    // before the pause is set.
    connect(pill, &QPushButton::clicked, &menu, [this, &menu, minutes] {
      menu.close();
      pausePopUps(minutes);
    });
    layout->addWidget(pill);
  }
  auto* pauseRow = new QWidgetAction(&menu);
  pauseRow->setDefaultWidget(row);
  menu.addAction(pauseRow);
  if (model_->popUpsPaused()) {
    const qint64 left = QDateTime::currentDateTime().secsTo(*model_->popUpsPausedUntil());
    menu.addAction(text(texts::kMenuResumeBefore) + remaining_text(left, english) + text(texts::kMenuResumeAfter), this,
                   [this] { model_->setPopUpsPausedUntil(std::nullopt); });
  }
  menu.addSeparator();
  menu.addAction(text(texts::kMenuHide), this, [this] { hideIsland(); });

  runMenu(menu);
}

// exec runs a nested event loop, so other handlers still run while the menu is up;
// contextMenuOpen_ is true for exactly that span.
void IslandController::runMenu(QMenu& menu) {
  cancelHoverWork();
  contextMenuOpen_ = true;
  if (probe_) connect(&menu, &QMenu::aboutToShow, probe_.get(), &StateProbe::writeSoon);
  menu.exec(QCursor::pos());
  contextMenuOpen_ = false;
  // Monotonic milliseconds, kept at 1 or more so that a recorded closing time is never 0.
  menuClosedAtMs_ = std::max<qint64>(1, QDeadlineTimer::current().deadline());
  if (probe_) probe_->writeSoon();
  // The pointer may have left the body while the menu was open, so the leave is reported now.
  if (!pointerOverBody()) hoverChanged(false);
}

// Five minutes become 300 seconds from now; zero or a negative count ends the pause.
void IslandController::pausePopUps(int minutes) {
  if (minutes >= 1) model_->setPopUpsPausedUntil(QDateTime::currentDateTime().addSecs(minutes * 60));
  else model_->setPopUpsPausedUntil(std::nullopt);
}

// Once enabled is false, showContextMenu returns at its first check, so this menu cannot turn the
// island back on.
void IslandController::hideIsland() {
  cancelHoverWork();
  model_->collapseIsland();
  auto next = apply_preference_patch(model_->pref(), Json{{"enabled", false}});
  if (next.ok()) model_->setPref(std::move(next).value());
}

}  // namespace zarp::native_island
