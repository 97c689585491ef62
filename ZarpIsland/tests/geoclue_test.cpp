// The location permission against a GeoClue stand-in (python3-dbusmock) on a
// private system bus: no service, granted, refused, and an answer that comes
// after the prompt's 10 s.
#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include "permissions/permission_prompts.h"
#include "zarp/checkout/paths.h"
#include "zarp/places/location_permission.h"

using namespace zarp;
using namespace zarp::native_island;
using namespace std::chrono_literals;

// Runs the location calls against a private message bus that initTestCase starts. The status codes
// seen here are 0 for not asked yet, 1 for granted, 2 for refused and 3 for unsupported.
class GeoClueTest : public QObject {
  Q_OBJECT
  QProcess bus_;
  QProcess standIn_;

  void startStandIn(const QStringList& args) {
    standIn_.start("/usr/bin/python3",
                   QStringList{QString::fromStdString(
                       zarp::checkout::source_path("ZarpIsland/tests/geoclue_standin.py").string())} +
                       args);
    QVERIFY(standIn_.waitForReadyRead(20000));
    QVERIFY(standIn_.readAll().contains("ready"));
  }
  // Waits for the process to end after killing it, because the same QProcess object is started
  // again by the next call.
  void stopStandIn() {
    standIn_.kill();
    standIn_.waitForFinished();
  }

 private slots:
  void initTestCase() {
    // GIO keeps the first system bus it connects to: the private one, set
    // before any use.
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    // The daemon prints its address on standard output, descriptor 1, and that line is what the
    // environment variable needs.
    QVERIFY(bus_.waitForReadyRead(10000));
    const QByteArray address = bus_.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
  }

  void without_the_service_the_status_is_unsupported() {
    QCOMPARE(places::location_permission_status(), 3);
    QCOMPARE(places::location_permission_request("app.zarp.test", 2s), 3);
  }

  void granted_and_refused() {
    startStandIn({"grant"});
    QCOMPARE(places::location_permission_status(), 0);  // not asked yet
    QCOMPARE(places::location_permission_request("app.zarp.test", 5s), 1);
    QCOMPARE(places::location_permission_status(), 1);
    stopStandIn();
    startStandIn({"deny"});
    QCOMPARE(places::location_permission_request("app.zarp.test", 5s), 2);
    QCOMPARE(places::location_permission_status(), 2);
    stopStandIn();
  }

  void an_unanswered_prompt_completes_at_ten_seconds_then_reports_the_answer() {
    // The earlier test left an answer behind. Resetting it to 0 makes the reply after ten seconds
    // recognisable as "no answer yet".
    places::remember_location_answer(0);
    startStandIn({"late", "12"});
    std::vector<std::string> reports;
    // The request itself may take 60 s, so the prompt's own limit ends the wait first while the
    // request goes on and can still report.
    PermissionPrompts prompts({[] { return places::location_permission_request("app.zarp.test", 60s); },
                               [] { return places::remembered_location_answer(); }, [] { return 3; },
                               [&reports](const std::string& r) { reports.push_back(r); }});
    std::vector<int32_t> replies;
    QElapsedTimer clock;
    clock.start();
    prompts.prompt("location", [&](int32_t s) { replies.push_back(s); });
    QTRY_VERIFY_WITH_TIMEOUT(!replies.empty(), 11000);
    QCOMPARE(replies, std::vector<int32_t>{0});
    QVERIFY(clock.elapsed() >= 9900);
    QTRY_VERIFY_WITH_TIMEOUT(!reports.empty(), 8000);
    QCOMPARE(reports, std::vector<std::string>{R"({"kind":"location","status":1})"});
    // The late answer arrives as a report; the reply callback must not run a second time.
    QCOMPARE(replies.size(), 1u);
    stopStandIn();
  }

  void cleanupTestCase() {
    stopStandIn();
    bus_.kill();
    bus_.waitForFinished();
  }
};

QTEST_GUILESS_MAIN(GeoClueTest)
#include "geoclue_test.moc"
