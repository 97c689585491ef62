// The permission guide under X11 (run with xvfb-run; openbox lists the
// clients): with a stand-in for GNOME's settings on PATH the panel hangs 10
// under its window, follows it when it moves, and after it closes ends on
// its own and reports the status once; without the program the guide cannot
// be formed.
#include <QApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <string>
#include <vector>

#include "window_manager.h"
#include "zarp/checkout/paths.h"
#include "zarp/island/zarp_island.h"

namespace {

std::vector<std::string> reports;
void report(const char* json) { reports.emplace_back(json); }

const char* kTexts = R"({"title":"Turn on Location for Zarp Calendar","hint":"Drag me","appName":"Zarp Calendar",)"
                     R"("permission":"Location","done":"Done","granted":"Location is on","close":"Back"})";

QWindow* guide_window() {
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->title() == "Permission guide" && window->isVisible()) return window;
  return nullptr;
}

QString xdotool(const QStringList& args) {
  QProcess p;
  p.start("xdotool", args);
  p.waitForFinished(5000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The settings window's client area on the root window.
QRect settings_place() {
  const QString id = xdotool({"search", "--onlyvisible", "--class", "gnome-control-center"}).section('\n', 0, 0);
  if (id.isEmpty()) return {};
  // xwininfo tells the client area's absolute place (xdotool's answer may
  // be the window manager's frame).
  QProcess info;
  info.start("xwininfo", {"-id", id});
  info.waitForFinished(5000);
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  auto value = [&](const char* key) {
    return QRegularExpression(QString(key) + ":\\s+(-?\\d+)").match(text).captured(1).toInt();
  };
  return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

}  // namespace

class GuideTest : public QObject {
  Q_OBJECT
  QProcess openbox_;
  QTemporaryDir config_;

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    openbox_.start("openbox", {"--sm-disable"});
    QVERIFY(openbox_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(zarp::island_tests::window_manager_running(), 20000);
    zarp_permission_install(&report);
  }

  void without_the_settings_program_no_guide() {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    QVERIFY(!zarp_permission_guide("location", kTexts));
    qputenv("PATH", path);
    QVERIFY(!zarp_permission_guide("accessibility", kTexts));
    QVERIFY(!zarp_permission_guide("location", R"({"title":"t"})"));
    QVERIFY(guide_window() == nullptr);
  }

  void the_panel_follows_the_settings_window_and_reports_once() {
    const std::string stand_in = zarp::checkout::source_path("ZarpIsland/tests/guide_settings").string();
    qputenv("PATH", QByteArray::fromStdString(stand_in) + ":" + qgetenv("PATH"));
    QVERIFY(zarp_permission_guide("location", kTexts));
    QTRY_VERIFY_WITH_TIMEOUT(guide_window() != nullptr, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!settings_place().isEmpty(), 15000);
    QRect settings = settings_place();
    QTRY_COMPARE_WITH_TIMEOUT(guide_window()->geometry().top(), settings.bottom() + 1 + 10, 5000);
    QCOMPARE(guide_window()->geometry().right() + 1, settings.right() + 1 - 10);
    QCOMPARE(guide_window()->width(), 537);
    if (const QString folder = qEnvironmentVariable("ZARP_E2E_SCREENSHOTS"); !folder.isEmpty()) {
      QTest::qWait(300);
      QVERIFY(static_cast<QQuickWindow*>(guide_window())->grabWindow().save(folder + "/permission-guide.png"));
    }

    const QString id = xdotool({"search", "--onlyvisible", "--class", "gnome-control-center"}).section('\n', 0, 0);
    xdotool({"windowmove", id, "100", "50"});
    QTRY_VERIFY_WITH_TIMEOUT(settings_place().topLeft() != settings.topLeft(), 5000);
    settings = settings_place();
    QTRY_COMPARE_WITH_TIMEOUT(guide_window()->geometry().top(), settings.bottom() + 1 + 10, 5000);
    QCOMPARE(guide_window()->geometry().right() + 1, settings.right() + 1 - 10);
    QVERIFY(reports.empty());

    // The settings close: about 13 polls later the guide ends and reports.
    const qint64 settingsPid = xdotool({"getwindowpid", id}).toLongLong();
    QVERIFY(settingsPid > 0);
    ::kill(static_cast<pid_t>(settingsPid), SIGTERM);
    QElapsedTimer closed;
    closed.start();
    QTRY_VERIFY_WITH_TIMEOUT(!reports.empty(), 10000);
    // Not at once: the guide waits for 13 polls (150 ms apart) without the
    // window; the first may fall just after the kill, and the window goes a
    // little after the signal, so the bound leaves room below 13 × 150.
    QVERIFY2(closed.elapsed() >= 1500, qPrintable(QString::number(closed.elapsed())));
    QVERIFY(guide_window() == nullptr);
    QTest::qWait(1000);
    QCOMPARE(reports.size(), std::size_t(1));
    QVERIFY(QString::fromStdString(reports[0]).startsWith(R"({"kind":"location","status":)"));
  }

  // The back button ends a guide the core opened and brings the program's
  // main window (its largest) back to the front; another program's window had
  // the keyboard meanwhile.
  void the_back_button_brings_the_program_back() {
    QWidget main;
    main.setWindowTitle("Zarp main");
    main.resize(900, 600);
    main.show();
    QTRY_VERIFY_WITH_TIMEOUT(!xdotool({"search", "--onlyvisible", "--name", "Zarp main"}).isEmpty(), 10000);
    const QString mainId = xdotool({"search", "--onlyvisible", "--name", "Zarp main"}).section('\n', 0, 0);
    QVERIFY(zarp_permission_guide("location", kTexts));
    QTRY_VERIFY_WITH_TIMEOUT(guide_window() != nullptr, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!settings_place().isEmpty(), 15000);
    const QString settingsId =
        xdotool({"search", "--onlyvisible", "--class", "gnome-control-center"}).section('\n', 0, 0);
    xdotool({"windowactivate", "--sync", settingsId});
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({"getactivewindow"}), settingsId, 5000);

    const QRect guide = guide_window()->geometry();
    const size_t before = reports.size();
    xdotool({"mousemove", QString::number(guide.x() + 33), QString::number(guide.y() + 70)});
    xdotool({"click", "1"});
    QTRY_VERIFY_WITH_TIMEOUT(reports.size() == before + 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({"getactivewindow"}), mainId, 5000);
    QVERIFY(guide_window() == nullptr);
    const qint64 settingsPid = xdotool({"getwindowpid", settingsId}).toLongLong();
    if (settingsPid > 0) ::kill(static_cast<pid_t>(settingsPid), SIGTERM);
  }

  void cleanupTestCase() {
    openbox_.kill();
    openbox_.waitForFinished();
  }
};

QTEST_MAIN(GuideTest)
#include "guide_test.moc"
