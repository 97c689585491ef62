// The header's keep-awake cup in the installed island under X (Xvfb), with
// logind's and UPower's stand-ins on a private system bus and a screen saver
// on a private session bus: with the keep-awake tab hidden the cup is in
// the header, its menu keeps the computer awake for an hour (logind's lock,
// the orange filled cup, "Turn off" offered) and turns it off, and flips
// the AI switch. With ZARP_E2E_SCREENSHOTS naming a folder it saves the
// screen with the menu open (island-keep-awake-menu.png, or -zh in Chinese).
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "island_tab.h"
#include "stand_ins.h"
#include "zarp/island/zarp_island.h"

using namespace zarp::native_island::testing;

namespace {
void cupHost(const char*) {}

std::string cupSnapshot(bool english) {
  return std::string(
             R"({"revision":1,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":true,"rounds":0,)"
             R"("focusMs":0,"events":[],"locale":")") +
         (english ? "en" : "zh-CN") + "\"}";
}

void setPreferences(const char* json) {
  if (char* answer = zarp_island_preferences(json)) zarp_island_free_string(answer);
}

QStringList titles(QMenu* menu) {
  QStringList out;
  for (QAction* action : menu->actions())
    out << (action->isSeparator() ? QString("-") : action->text() + (action->isChecked() ? " ✓" : ""));
  return out;
}

QAction* actionTitled(QMenu* menu, const QString& title) {
  for (QAction* action : menu->actions())
    if (action->text() == title) return action;
  return nullptr;
}

// Clicks the cup and, once its menu is up (its own event loop runs then),
// notes the items, runs `whileOpen` and clicks the item titled `choice` as a
// user does. Answers the items as the menu showed them.
QStringList useMenu(const QString& choice, const std::function<void(QMenu*)>& whileOpen = {}) {
  QStringList seen;
  bool done = false;
  QTimer picker;
  picker.setInterval(20);
  QObject::connect(&picker, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || done) return;
    done = true;
    seen = titles(menu);
    if (!menu->actions().isEmpty() && menu->actions().first()->isEnabled()) seen << "(status enabled)";
    if (whileOpen) whileOpen(menu);
    QAction* action = actionTitled(menu, choice);
    if (action == nullptr) {
      seen << "(no item " + choice + ")";
      menu->close();
      return;
    }
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
  });
  picker.start();
  // The menu opens at the pointer, which a user's click leaves on the cup.
  QQuickItem* cup = control("header-keep-awake");
  QCursor::setPos(island_window()->mapToGlobal(cup->mapToScene(QPointF(cup->width() / 2, cup->height())).toPoint()));
  click("header-keep-awake");
  if (!QTest::qWaitFor([&] { return done && QApplication::activePopupWidget() == nullptr; }, 10000))
    seen << "(menu never closed)";
  return seen;
}
}  // namespace

class KeepAwakeButtonTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;
  PowerStandIns peers_;

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    startPowerStandIns(peers_);
  }

  void the_cup_keeps_the_computer_awake_from_its_menu() {
    const bool english = !qEnvironmentVariable("LANGUAGE").startsWith("zh");
    auto t = [english](const char* en, const char* zh) { return QString::fromUtf8(english ? en : zh); };
    zarp_island_install(&cupHost);
    zarp_island_update(cupSnapshot(english).c_str());
    OpenIsland island;
    open_on_tab(5, "coffee-page", island);
    QVERIFY(!control("header-keep-awake")->isVisible());  // the tab is there: no cup
    setPreferences(R"({"preferences":{"showCoffee":false}})");
    QTRY_VERIFY(control("header-keep-awake") && control("header-keep-awake")->isVisible());
    QTRY_VERIFY(settled(island.controller));
    QQuickItem* cup = control("header-keep-awake");
    QCOMPARE(cup->property("symbol").toString(), QString("cup.and.saucer"));
    QCOMPARE(cup->property("tint").value<QColor>(), QColor("gray"));
    QCOMPARE(cup->property("tip").toString(),
             t("Not keeping awake; turns on when an AI session runs", "没有保持唤醒；AI 会话一跑就自动开"));

    const QStringList first = useMenu(t("Keep awake for 1 hour", "保持唤醒 1 小时"));
    QCOMPARE(first, english
                        ? (QStringList{"Not keeping awake; turns on when an AI session runs", "-",
                                       "Keep awake for 1 hour", "Keep awake for 3 hours", "Keep awake until turned off",
                                       "-", "Stay awake with the lid closed ✓", "Keep awake while AI runs ✓"})
                        : (QStringList{"没有保持唤醒；AI 会话一跑就自动开", "-", "保持唤醒 1 小时", "保持唤醒 3 小时",
                                       "一直保持唤醒", "-", "手动保持时合盖也不睡 ✓", "AI 在跑时自动保持唤醒 ✓"}));
    QTRY_COMPARE(inhibitors(),
                 (QStringList{"handle-lid-switch|Zarp Calendar|block", "idle:sleep|Zarp Calendar|block"}));
    QTRY_COMPARE(cup->property("symbol").toString(), QString("cup.and.saucer.fill"));
    const QColor orange = cup->property("tint").value<QColor>();
    QVERIFY2(orange.hsvHue() >= 15 && orange.hsvHue() <= 45 && orange.hsvSaturation() > 128, qPrintable(orange.name()));

    QTest::qWait(400);  // past the 0.35 s after the last menu closed
    const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS");
    const QStringList during = useMenu(t("Turn off", "关闭"), [&](QMenu* menu) {
      if (folder.isEmpty()) return;
      QTest::qWait(300);
      const QRect area = island_window()->geometry().united(menu->geometry()).adjusted(-20, -10, 20, 20);
      QGuiApplication::primaryScreen()
          ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
          .save(folder + (english ? "/island-keep-awake-menu.png" : "/island-keep-awake-menu-zh.png"));
    });
    QVERIFY2(during.first().startsWith(t("Keeping awake: ", "保持唤醒中：")), qPrintable(during.first()));
    QVERIFY(during.contains(t("Turn off", "关闭")));
    QVERIFY(during.contains(t("Keep awake for 1 hour", "保持唤醒 1 小时")));  // never checked
    QTRY_COMPARE(inhibitors(), QStringList());
    QTRY_COMPARE(cup->property("tint").value<QColor>(), QColor("gray"));
    QCOMPARE(cup->property("symbol").toString(), QString("cup.and.saucer"));

    // The AI switch flips the preference.
    QTest::qWait(400);
    useMenu(t("Keep awake while AI runs", "AI 在跑时自动保持唤醒"));
    QTRY_COMPARE(cup->property("tip").toString(), t("Not keeping awake", "没有保持唤醒"));
    zarp_island_destroy();
  }

  void cleanupTestCase() { stopPowerStandIns(peers_); }
};

QTEST_MAIN(KeepAwakeButtonTest)
#include "keep_awake_button_ui_test.moc"
