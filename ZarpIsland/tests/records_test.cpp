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

  // The reason a bad snapshot is refused names the member and what was
  // expected of it, at any depth.
  void a_refusal_names_the_fault_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("reason");
    auto with = [](auto change) {
      Json s = base_snapshot();
      change(s);
      return QString::fromStdString(dump_json(s));
    };
    const Json tone = {{"green", "#000000"}, {"blue", "#000000"}, {"purple", "#000000"}, {"orange", "#000000"},
                       {"red", "#000000"},   {"cyan", "#000000"}, {"info", "#000000"}};
    QTest::newRow("snapshot as a list") << QString("[1]") << "invalid type: sequence, expected struct IslandSnapshot";
    QTest::newRow("revision missing") << with([](Json& s) { s.erase("revision"); }) << "missing field `revision`";
    QTest::newRow("revision as a string")
        << with([](Json& s) { s["revision"] = "1"; }) << "invalid type: string \"1\", expected i64";
    QTest::newRow("tasks null") << with([](Json& s) { s["tasks"] = nullptr; })
                                << "invalid type: null, expected a sequence";
    QTest::newRow("a task as a list") << with([](Json& s) { s["tasks"][0] = Json::array({"t1"}); })
                                      << "invalid type: sequence, expected struct IslandTask";
    QTest::newRow("a task without estimate")
        << with([](Json& s) { s["tasks"][0].erase("estimate"); }) << "missing field `estimate`";
    QTest::newRow("done given as 1") << with([](Json& s) { s["tasks"][0]["done"] = 1; })
                                     << "invalid type: integer `1`, expected a boolean";
    QTest::newRow("a step that is no text")
        << with([](Json& s) { s["tasks"][0]["steps"][1] = 2; }) << "invalid type: integer `2`, expected a string";
    QTest::newRow("step ids as a text") << with([](Json& s) { s["tasks"][0]["stepIds"] = "s1"; })
                                        << "invalid type: string \"s1\", expected a sequence";
    QTest::newRow("estimate as a fraction")
        << with([](Json& s) { s["tasks"][0]["estimate"] = 2.5; }) << "invalid type: floating point `2.5`, expected i64";
    QTest::newRow("a note link without end") << with([](Json& s) {
      s["notes"] =
          Json::array({{{"id", "n"}, {"text", "x"}, {"at", "t"}, {"links", {{{"start", 1}, {"targetId", "t"}}}}}});
    }) << "missing field `end`";
    QTest::newRow("timer as a list") << with([](Json& s) { s["timer"] = Json::array(); })
                                     << "invalid type: sequence, expected struct IslandTimer";
    QTest::newRow("timer without mode") << with([](Json& s) {
      s["timer"] = {{"id", "x"}, {"title", "x"}, {"status", "running"}, {"remainingMs", 1}, {"durationMs", 2}};
    }) << "missing field `mode`";
    QTest::newRow("a timer target's task as a number") << with([](Json& s) {
      s["timer"] = {{"id", "x"},        {"title", "x"},    {"status", "running"},      {"mode", "focus"},
                    {"remainingMs", 1}, {"durationMs", 2}, {"target", {{"taskId", 3}}}};
    }) << "invalid type: integer `3`, expected a string";
    QTest::newRow("last record without title") << with([](Json& s) {
      s["lastRecord"] = {{"durationMs", 1}};
    }) << "missing field `title`";
    QTest::newRow("theme without light") << with([&](Json& s) {
      s["theme"] = {{"dark", tone}};
    }) << "missing field `light`";
    QTest::newRow("light tone without info") << with([&](Json& s) {
      Json light = tone;
      light.erase("info");
      s["theme"] = {{"dark", tone}, {"light", light}};
    }) << "missing field `info`";
    QTest::newRow("an agenda item without colour") << with([](Json& s) {
      s["agenda"] = Json::array(
          {{{"id", "a"}, {"title", "x"}, {"date", "2024-01-01"}, {"startMin", 0}, {"endMin", 30}, {"allDay", false}}});
    }) << "missing field `color`";
  }
  void a_refusal_names_the_fault() {
    QFETCH(QString, json);
    QFETCH(QString, reason);
    auto decoded = decode_snapshot(json.toStdString());
    QVERIFY(!decoded.ok());
    QCOMPARE(QString::fromStdString(decoded.error()), reason);
  }

  void projection_and_tab_tip_state_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("reason");
    QTest::newRow("projection as a list")
        << QString("[]") << "invalid type: sequence, expected struct IslandProjection";
    QTest::newRow("projection without clock")
        << QString(R"({"phase":"focus","remainingMs":1,"progress":0.5,"meetingSoon":false})")
        << "missing field `clock`";
    QTest::newRow("tip state with clicks as text")
        << QString(R"({"clicks":"1","shown":0,"learned":false})") << "invalid type: string \"1\", expected i64";
  }
  void projection_and_tab_tip_state() {
    QFETCH(QString, json);
    QFETCH(QString, reason);
    const std::string text = json.toStdString();
    const std::string error =
        text.find("clicks") != std::string::npos ? decode_tab_tip_state(text).error() : decode_projection(text).error();
    QCOMPARE(QString::fromStdString(error), reason);
  }

  void projection_and_tab_tip_state_read_back() {
    auto projection = decode_projection(
        R"({"phase":"focus","remainingMs":1500,"progress":0.25,"clock":"00:01","meetingSoon":true,"x":1})");
    QVERIFY(projection.ok());
    QCOMPARE(projection->phase, std::string("focus"));
    QCOMPARE(projection->remainingMs, 1500.0);
    QCOMPARE(projection->progress, 0.25);
    QCOMPARE(projection->clock, std::string("00:01"));
    QVERIFY(projection->meetingSoon);
    auto state = decode_tab_tip_state(encode_tab_tip_state({3, 2, true}));
    QVERIFY(state.ok());
    QCOMPARE(state->clicks, std::int64_t(3));
    QCOMPARE(state->shown, std::int64_t(2));
    QVERIFY(state->learned);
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
