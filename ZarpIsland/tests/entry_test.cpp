// The module's C entry points in a Qt process without a display: nothing
// happens before install or after destroy, and an installed island answers
// for its model.
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/island/zarp_island.h"

using namespace zarp;

namespace {
std::vector<std::string> received;
void host(const char* json) { received.emplace_back(json); }

const char* kSnapshot =
    R"({"revision":1,"tasks":[],"notes":[],"ideas":[],"enabled":true,"calendarGranted":false,"rounds":0,)"
    R"("focusMs":0,"events":[],"locale":"en"})";
}  // namespace

class EntryTest : public QObject {
  Q_OBJECT
  QTemporaryDir config_;

 private slots:
  void initTestCase() { qputenv("XDG_CONFIG_HOME", config_.path().toUtf8()); }

  void nothing_happens_without_an_island() {
    zarp_island_update(kSnapshot);
    zarp_island_ack(R"({"requestId":"x"})");
    zarp_island_open_agent(R"({"session":"s"})");
    QCOMPARE(zarp_island_preferences("{}"), nullptr);
    zarp_island_destroy();
    QVERIFY(received.empty());
  }

  void an_installed_island_answers_and_goes_away() {
    zarp_island_install(&host);
    QCOMPARE(received.size(), std::size_t(1));
    QCOMPARE(received[0], std::string(R"({"action":"dock","menuBar":false})"));
    zarp_island_update(kSnapshot);

    char* answer = zarp_island_preferences(R"({"preferences":{"duration":45}})");
    QVERIFY(answer != nullptr);
    Json preferences = parse_json(answer).value();
    zarp_island_free_string(answer);
    QCOMPARE(preferences["duration"], Json(45));
    QCOMPARE(preferences["available"], Json(true));
    QCOMPARE(zarp_island_preferences(R"({"preferences":{"duration":30}})"), nullptr);
    // The main window's own change is not echoed back.
    QCOMPARE(received.size(), std::size_t(1));
    QVERIFY(QFile::exists(config_.filePath("app.zarp.calendar/native-settings.ini")));

    zarp_island_destroy();
    zarp_island_destroy();
    QCOMPARE(zarp_island_preferences("{}"), nullptr);
    // A fresh island reads what the first one stored.
    zarp_island_install(&host);
    answer = zarp_island_preferences("{}");
    QCOMPARE(parse_json(answer).value()["duration"], Json(45));
    zarp_island_free_string(answer);
    zarp_island_destroy();
  }
};

QTEST_MAIN(EntryTest)
#include "entry_test.moc"
