// The island with the desktop's services stalled, under X (Xvfb): UPower
// on a private system bus takes 10 s to list its devices and logind 10 s
// to hand out an inhibitor lock (python3-dbusmock with sleeping
// EnumerateDevices and Inhibit), and the PulseAudio daemon that plays the
// cues is stopped with SIGSTOP while one plays. The island opens on its
// keep-awake tab, plays two sound previews (the second stops the first),
// is asked to keep awake for 15 minutes, and goes on drawing frames the
// whole time: no gap between two of them as long as one stalled call.
#include <signal.h>

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <optional>

#include "island_tab.h"
#include "pulse_daemon.h"
#include "stand_ins.h"
#include "zarp/island/zarp_island.h"

using namespace zarp::native_island::testing;

namespace {
void host(const char*) {}
}  // namespace

class StalledServicesTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;
  QProcess systemBus_, upower_, logind_;
  std::filesystem::path pulseRoot_;
  std::optional<zarp::ChildProcess> pulse_;

 private slots:
  void initTestCase() {
    // pactl's answer is read in English whatever the suite's language.
    const QByteArray language = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", "en");
    const std::string info = zarp::testing_audio::start_private_pulse(
        "/tmp/zarp-stalled-XXXXXX",
        "load-module module-native-protocol-unix\nload-module module-null-sink sink_name=speakers\n"
        "set-default-sink speakers\n",
        {"Default Sink: speakers"}, pulseRoot_, pulse_);
    qputenv("LANGUAGE", language);
    QVERIFY2(info.find("Default Sink: speakers") != std::string::npos, info.c_str());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    startBus(systemBus_, "DBUS_SYSTEM_BUS_ADDRESS");
    upower_.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "-t", "upower"});
    logind_.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "-t", "logind"});
    for (const char* name : {"org.freedesktop.UPower", "org.freedesktop.login1"})
      QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered(name), 20000);
    QVERIFY(mockCall(QDBusConnection::systemBus(), "org.freedesktop.login1", "/org/freedesktop/login1", "AddMethod",
                     {"org.freedesktop.login1.Manager", "Inhibit", "ssss", "h",
                      "time.sleep(10); ret = dbus.types.UnixFd(open('/dev/null'))"})
                .type() == QDBusMessage::ReplyMessage);
    QVERIFY(mockCall(QDBusConnection::systemBus(), "org.freedesktop.UPower", "/org/freedesktop/UPower", "AddMethod",
                     {"org.freedesktop.UPower", "EnumerateDevices", "", "ao",
                      "time.sleep(10); ret = dbus.Array([], signature='o')"})
                .type() == QDBusMessage::ReplyMessage);
  }

  void the_island_keeps_drawing_while_its_services_stall() {
    zarp_island_install(&host);
    OpenIsland island;
    open_on_tab(5, "coffee-page", island);
    QQuickWindow* window = island_window();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longestGap = 0;
    int frames = 0;
    connect(window, &QQuickWindow::frameSwapped, this, [&] {
      const qint64 at = clock.elapsed();
      longestGap = std::max(longestGap, at - last);
      last = at;
      ++frames;
    });
    QTimer redraw;
    connect(&redraw, &QTimer::timeout, window, &QQuickWindow::update);
    redraw.start(50);

    // A sound plays, the server stops answering, a second sound replaces
    // the first.
    char* answer = zarp_island_preferences(R"({"previewSound":true})");
    zarp_island_free_string(answer);
    QTest::qWait(300);
    QCOMPARE(::kill(pulse_->pid(), SIGSTOP), 0);
    answer = zarp_island_preferences(R"({"previewSound":true})");
    zarp_island_free_string(answer);
    // Keeping awake asks logind, which takes 10 s to answer.
    QTRY_VERIFY(control("coffee-preset-15") && control("coffee-preset-15")->isVisible());
    click("coffee-preset-15");
    // Over the keep-awake cycle's next turn (every 15 s, each asking
    // UPower, which answers after 10 s) the island draws on.
    QTest::qWait(20000);
    // The stretch since the last frame counts too: a wait that ended late.
    longestGap = std::max(longestGap, clock.elapsed() - last);
    redraw.stop();
    QCOMPARE(::kill(pulse_->pid(), SIGCONT), 0);
    QVERIFY2(frames > 50, qPrintable(QString::number(frames)));
    // A stalled call holds its thread 5 s (its time-out); a loaded machine
    // may be slow to draw, never that slow.
    QVERIFY2(longestGap < 4000, qPrintable(QString("the longest gap between two frames: %1 ms").arg(longestGap)));
    QVERIFY(!text_of("coffee-title").isEmpty());
    zarp_island_destroy();
  }

  void cleanupTestCase() {
    for (QProcess* p : {&logind_, &upower_, &systemBus_}) {
      p->kill();
      p->waitForFinished();
    }
    if (pulse_) {
      ::kill(pulse_->pid(), SIGCONT);
      (void)pulse_->kill_and_reap();
    }
    if (!pulseRoot_.empty()) std::filesystem::remove_all(pulseRoot_);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  StalledServicesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "stalled_services_test.moc"
