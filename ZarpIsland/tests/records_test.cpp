// The snapshot's strict decoding and the palette's fallbacks.
#include <QtTest>

#include "records/palette.h"
#include "records/snapshot.h"
#include "test_support.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;
using zarp::native_island::testing::base_snapshot;

class RecordsTest : public QObject {
  Q_OBJECT
 private slots:
  void optional_members_absent_or_null_decode_alike() {
    const char* optional[] = {"timer", "lastResult", "lastRecord", "locale", "imageDirs", "theme", "agenda"};
    Json withNulls = base_snapshot();
    for (const char* key : optional) withNulls[key] = nullptr;
    auto absent = decode_snapshot(dump_json(base_snapshot()));
    auto nulls = decode_snapshot(dump_json(withNulls));
    QVERIFY(absent.ok());
    QVERIFY(nulls.ok());
    QVERIFY(!nulls->timer && !nulls->theme && !nulls->locale && !nulls->agenda && !nulls->imageDirs);
    QCOMPARE(nulls->tasks.size(), std::size_t(1));
  }

  void one_bad_member_rejects_the_whole_snapshot_data() {
    QTest::addColumn<QString>("json");
    auto with = [](auto change) {
      Json s = base_snapshot();
      change(s);
      return QString::fromStdString(dump_json(s));
    };
    QTest::newRow("a task without estimate") << with([](Json& s) { s["tasks"][0].erase("estimate"); });
    QTest::newRow("done given as 1") << with([](Json& s) { s["tasks"][0]["done"] = 1; });
    QTest::newRow("revision as a string") << with([](Json& s) { s["revision"] = "1"; });
    QTest::newRow("steps null") << with([](Json& s) { s["tasks"][0]["steps"] = nullptr; });
    QTest::newRow("estimate as a fraction") << with([](Json& s) { s["tasks"][0]["estimate"] = 2.5; });
    QTest::newRow("overdue as a text") << with([](Json& s) { s["tasks"][0]["overdue"] = "yes"; });
    QTest::newRow("timer without mode") << with([](Json& s) {
      s["timer"] = {{"id", "x"}, {"title", "x"}, {"status", "running"}, {"remainingMs", 1}, {"durationMs", 2}};
    });
    QTest::newRow("light tone without info") << with([](Json& s) {
      Json tone = {{"green", "#000000"}, {"blue", "#000000"}, {"purple", "#000000"}, {"orange", "#000000"},
                   {"red", "#000000"},   {"cyan", "#000000"}, {"info", "#000000"}};
      Json light = tone;
      light.erase("info");
      s["theme"] = {{"dark", tone}, {"light", light}};
    });
    QTest::newRow("events missing") << with([](Json& s) { s.erase("events"); });
    QTest::newRow("not JSON") << QString("{\"revision\": 1,");
  }
  void one_bad_member_rejects_the_whole_snapshot() {
    QFETCH(QString, json);
    QVERIFY(!decode_snapshot(json.toStdString()).ok());
  }

  void optional_null_members_of_a_task_carry_no_value() {
    Json s = base_snapshot();
    s["tasks"][0]["overdue"] = nullptr;
    s["settings"] = {{"anything", 1}};
    s["workspaceEpoch"] = 7;
    auto decoded = decode_snapshot(dump_json(s));
    QVERIFY(decoded.ok());
    QVERIFY(!decoded->tasks[0].overdue);
    QCOMPARE(decoded->tasks[0].stepIds->at(1), std::string("s2"));
  }

  void a_bad_colour_falls_back_without_failing_the_snapshot() {
    Json tone = {{"green", "green"}, {"blue", "#12345678"}, {"purple", "#A58BF7"}, {"orange", "#ff9233"},
                 {"red", "#010203"}, {"cyan", "#5ac8fa"},   {"info", "#53a9ff"},   {"fg", "#fff"}};
    Json s = base_snapshot();
    s["theme"] = {{"dark", tone}, {"light", tone}};
    auto decoded = decode_snapshot(dump_json(s));
    QVERIFY(decoded.ok());
    const IslandColors colors = colors_from_tone(decoded->theme->dark);
    QCOMPARE(colors.green.hex(), std::string("#34d158"));
    QCOMPARE(colors.blue.hex(), std::string("#4a8dff"));
    QCOMPARE(colors.purple.hex(), std::string("#a58bf7"));
    QCOMPARE(colors.red.hex(), std::string("#010203"));
    QVERIFY(!colors.fg);
  }

  void colour_texts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("three digits") << "#abc" << false;
    QTest::newRow("no hash") << "34d158" << false;
    QTest::newRow("not hex") << "#34d15g" << false;
    QTest::newRow("upper case") << "#34D158" << true;
    QTest::newRow("lower case") << "#34d158" << true;
  }
  void colour_texts() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    auto colour = color_from_hex(text.toStdString());
    QCOMPARE(colour.has_value(), valid);
    if (valid) QCOMPARE(colour->hex(), std::string("#34d158"));
  }
};

QTEST_GUILESS_MAIN(RecordsTest)
#include "records_test.moc"
