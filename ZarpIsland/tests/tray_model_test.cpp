// The tray panel's data, derived values, placement and model, with a fixed
// clock: decoding and equality, the values the views show, where the panel
// goes, the refit rule, the 2-second rule after a close by the status item,
// and the actions the model sends.
#include <QtTest>

#include "tray/tray_data.h"
#include "tray/tray_model.h"
#include "tray/tray_placement.h"
#include "tray/tray_values.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;

namespace {

// Times in the tests are offsets from this instant in milliseconds. QCOMPARE compares doubles to
// about one part in 10^12, under 2 ms at this size, so steps of 500 ms are still told apart.
constexpr double kNow = 1'750'000'000'000;

// One call of the model's send, copied so it can be checked later. The optionals keep an argument
// that was not given apart from an empty one.
struct Sent {
  std::string action;
  std::optional<std::string> eventId, text;
};

// The minutes stay at 540 to 585 (09:00 to 09:45) whatever startMs and endMs are, so the tests can
// move the item around the clock through its millisecond times alone.
TrayItem item(double startMs, double endMs) {
  TrayItem i;
  i.id = "e1";
  i.title = "Write";
  i.date = "2025-06-15";
  i.startMin = 540;
  i.endMin = 585;
  i.startMs = startMs;
  i.endMs = endMs;
  return i;
}

}  // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the table for the
// slot of the same name without the ending, which then runs once per row.
class TrayModelTest : public QObject {
  Q_OBJECT

 private slots:
  void decoding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("only upcoming, empty") << R"({"upcoming":[]})" << true;
    QTest::newRow("no upcoming") << R"({"locale":"en"})" << false;
    QTest::newRow("null optionals") << R"({"upcoming":[],"focus":null,"pluginFocus":null,"locale":null})" << true;
    QTest::newRow("unknown keys ignored") << R"({"upcoming":[],"extra":1})" << true;
    QTest::newRow("item without date") << R"({"upcoming":[{"id":"a","title":"t","startMin":1,"endMin":2}]})" << false;
    QTest::newRow("full item")
        << R"({"upcoming":[{"id":"a","title":"t","date":"d","startMin":1,"endMin":2,"startMs":1.5,"color":"#112233"}]})"
        << true;
    QTest::newRow("timer without remainingMs")
        << R"({"upcoming":[],"pluginFocus":{"title":"P","status":"running"}})" << false;
    // An epoch of 0 is a valid value, not a missing one; plugin_timer shows it in the key as well.
    QTest::newRow("timer with epoch")
        << R"({"upcoming":[],"pluginFocus":{"title":"P","status":"paused","remainingMs":5,"workspaceEpoch":0,"instanceId":"i"}})"
        << true;
    QTest::newRow("not json") << "{" << false;
  }
  void decoding() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // Only acceptance is checked here. What the decoded values turn into is covered by
    // model_updates_and_actions.
    QCOMPARE(decode_tray_data(text.toStdString()).ok(), valid);
  }

  void texts_and_clocks() {
    QCOMPARE(tray_display_title("   ", true), QString("Untitled"));
    // The Chinese placeholder titles count as no title, so each is replaced by the placeholder of
    // the language asked for, in either direction.
    QCOMPARE(tray_display_title("未命名", false), QString("无标题"));
    QCOMPARE(tray_display_title("（无标题）", true), QString("Untitled"));
    QCOMPARE(tray_display_title("\n Plan \t", true), QString("Plan"));
    // Minutes wrap around the 1440 of a day: 1500 - 1440 = 60 gives 01:00, and -30 + 1440 = 1410
    // gives 23:30.
    QCOMPARE(tray_minute_clock(1500), QString("01:00"));
    QCOMPARE(tray_minute_clock(-30), QString("23:30"));
    QCOMPARE(tray_time_range(540, 585), QString("09:00–09:45"));
    QCOMPARE(tray_clock_text(1'500'000), QString("25:00"));
    // Part of a second counts as a whole one: 61,001 ms becomes 62 s, and 59,001 ms becomes 60 s
    // and carries into the minutes. A countdown thus reads 00:00 only when nothing is left.
    QCOMPARE(tray_clock_text(61'001), QString("01:02"));
    QCOMPARE(tray_clock_text(59'001), QString("01:00"));
    QCOMPARE(tray_clock_text(0), QString("00:00"));
    TrayData en;
    en.locale = "en";
    QVERIFY(tray_is_english(en));
    en.locale = "en-US";
    QVERIFY(!tray_is_english(en));
    en.locale.reset();
    QVERIFY(!tray_is_english(en));
  }

  void progress_and_time_left() {
    const TrayItem under_way = item(kNow - 600'000, kNow + 30'000);
    QVERIFY(tray_in_progress(under_way, kNow));
    QCOMPARE(tray_minutes_left(under_way, kNow), std::int64_t{1});
    // 600,000 ms of 630,000 have passed, about 0.95. The half minute left rounds up to 1 above.
    QVERIFY(tray_item_progress(under_way, kNow) > 0.9 && tray_item_progress(under_way, kNow) < 1);
    const TrayItem ahead = item(kNow + 60'000, kNow + 120'000);
    QVERIFY(!tray_in_progress(ahead, kNow));
    QCOMPARE(tray_item_progress(ahead, kNow), 0.0);
    const TrayItem past = item(kNow - 120'000, kNow - 60'000);
    // Minutes left never drop below 1 here, even for an item that ended a minute ago or, further
    // down, one without an end.
    QCOMPARE(tray_minutes_left(past, kNow), std::int64_t{1});
    TrayItem no_end = item(kNow, kNow);
    no_end.endMs.reset();
    QVERIFY(!tray_in_progress(no_end, kNow));
    QCOMPARE(tray_minutes_left(no_end, kNow), std::int64_t{1});
    // One millisecond over 90 minutes already counts as the 91st.
    QCOMPARE(tray_minutes_left(item(kNow, kNow + 90 * 60'000 + 1), kNow), std::int64_t{91});
  }

  void colors_data() {
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("expected");
    // The expected value is in lower case because QColor::name() writes its hex digits that way.
    QTest::newRow("own colour") << "#AbCdEf"
                                << "meeting"
                                << "#abcdef";
    QTest::newRow("not hex") << "#12345G"
                             << "meeting"
                             << "#7a5bc7";
    QTest::newRow("too short") << "#12345"
                               << "life"
                               << "#288c57";
    // QColor itself would take this name. The row pins that an item's own colour must be # with
    // hex digits, and that anything else falls back to the category's colour.
    QTest::newRow("a name") << "red"
                            << "admin"
                            << "#d9772b";
    QTest::newRow("unknown category") << ""
                                      << "travel"
                                      << "#2383e2";
    QTest::newRow("no category") << ""
                                 << ""
                                 << "#2383e2";
  }
  void colors() {
    QFETCH(QString, color);
    QFETCH(QString, category);
    QFETCH(QString, expected);
    // An empty cell leaves the optional unset, so the last row tests an item with neither colour
    // nor category.
    TrayItem i = item(0, 0);
    if (!color.isEmpty()) i.color = color.toStdString();
    if (!category.isEmpty()) i.category = category.toStdString();
    QCOMPARE(tray_item_color(i).name(), expected);
  }

  void plugin_timer() {
    TrayTimer t;
    t.title = "P";
    t.status = "running";
    // 61,200 ms round up to 62 s, shown as 01:02.
    t.deadline = kNow + 61'200;
    QCOMPARE(tray_clock_text(tray_plugin_remaining_ms(t, kNow)), QString("01:02"));
    t.deadline = kNow - 5'000;
    QCOMPARE(tray_plugin_remaining_ms(t, kNow), 0.0);
    // A running timer counts from its deadline, so without one it has nothing left. A paused
    // timer, below, takes remainingMs as it stands.
    t.deadline.reset();
    QCOMPARE(tray_plugin_remaining_ms(t, kNow), 0.0);
    t.status = "paused";
    t.remainingMs = 42;
    QCOMPARE(tray_plugin_remaining_ms(t, kNow), 42.0);
    QCOMPARE(tray_plugin_remaining_ms(std::nullopt, kNow), 0.0);
    // No instance id means no key. An epoch that is set goes in front with a colon, and 0 counts
    // as set.
    QVERIFY(!tray_plugin_key(t));
    t.instanceId = "i1";
    QCOMPARE(*tray_plugin_key(t), std::string("i1"));
    t.workspaceEpoch = 0;
    QCOMPARE(*tray_plugin_key(t), std::string("0:i1"));
  }

  void date_label() {
    // Set before any label is made, so the day does not depend on the machine's zone: noon UTC is
    // already 16 June in the zones furthest east. The setting stays for the rest of the process.
    qputenv("TZ", "UTC");
    // Sunday 15 June 2025, 12:00 UTC.
    const double noon = 1'749'988'800'000;
    QCOMPARE(tray_date_label(noon, true), QString("Sunday, Jun 15"));
    QCOMPARE(tray_date_label(noon, false), QString("6月15日星期日"));
  }

  void placement_data() {
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("usable");
    QTest::addColumn<QRect>("frame");
    const QRect screen(0, 0, 1920, 1080);
    // The icon's centre is 900 + 12 = 912, less half the panel's width of 340 gives x = 742. Its
    // bottom edge at 32 plus a gap of 5 gives y = 37.
    QTest::newRow("top, centred under the icon") << QRect(900, 0, 24, 32) << screen << QRect(742, 37, 340, 200);
    // Centring would run past the screen, so the panel keeps 8 from the edge: 1920 - 340 - 8 =
    // 1572.
    QTest::newRow("near the right edge") << QRect(1890, 0, 24, 32) << screen << QRect(1920 - 348, 37, 340, 200);
    QTest::newRow("near the left edge") << QRect(2, 0, 24, 32) << screen << QRect(8, 37, 340, 200);
    QTest::newRow("bottom panel: above") << QRect(900, 1050, 24, 30) << screen << QRect(742, 1050 - 5 - 200, 340, 200);
    // 340 does not fit into 300 with margins, so both limits cannot hold; the left margin wins.
    QTest::newRow("narrow screen") << QRect(100, 0, 24, 32) << QRect(0, 0, 300, 600) << QRect(8, 37, 340, 200);
    // The limits are those of the usable area, not of the origin: centring gives about 1830, which
    // is moved to 1920 + 8.
    QTest::newRow("second screen") << QRect(2000, 0, 1, 1) << QRect(1920, 0, 1280, 1024) << QRect(1928, 6, 340, 200);
  }
  void placement() {
    QFETCH(QRect, anchor);
    QFETCH(QRect, usable);
    QFETCH(QRect, frame);
    QCOMPARE(tray_panel_frame(anchor, usable, 200), frame);
  }

  void heights_and_refit() {
    // 120 is the least height; above it, fractions round up so the content is not cut off.
    QCOMPARE(tray_fitted_height(80), 120);
    QCOMPARE(tray_fitted_height(300.2), 301);
    QVERIFY(!tray_refit_needed(301, 301));
    QVERIFY(tray_refit_needed(300, 301));
    // Below the icon the top edge stays; above it, the bottom edge.
    QCOMPARE(tray_refit_frame(QRect(10, 37, 340, 200), 250, true), QRect(10, 37, 340, 250));
    // The bottom edge is at 845 + 200 = 1045, so the new top is 1045 - 250 = 795.
    QCOMPARE(tray_refit_frame(QRect(10, 845, 340, 200), 250, false), QRect(10, 795, 340, 250));
  }

  void close_rule() {
    TrayCloseRule rule;
    QVERIFY(!rule.swallowToggle(1000));
    rule.closedByAnchor(10'000);
    QVERIFY(rule.swallowToggle(11'999));   // the same click's toggle
    QVERIFY(!rule.swallowToggle(11'999));  // consumed: the next one opens
    rule.closedByAnchor(20'000);
    // The limit is exclusive: 1,999 ms after the close the toggle is swallowed, at exactly 2,000
    // ms it is not.
    QVERIFY(!rule.swallowToggle(22'000));  // 2 s later: opens again
  }

  void model_updates_and_actions() {
    TrayModel model;
    double now = kNow;
    // The clock reads the local by reference, so changing `now` moves the model's time without
    // waiting.
    model.clock = [&now] { return now; };
    std::vector<Sent> sent;
    model.send = [&sent](const std::string& a, const std::optional<std::string>& e,
                         const std::optional<std::string>& t) {
      sent.push_back({a, e, t});
    };
    QSignalSpy changed(&model, &TrayModel::changed);

    // Each part carries an edge case: a blank focus title, a start of -30 minutes, an untitled
    // timer one second from its deadline. The document goes in as text, so decoding is exercised
    // too.
    Json doc = {
        {"locale", "en"},
        {"focus",
         {{"id", "f1"},
          {"title", "  "},
          {"date", "d"},
          {"startMin", 540},
          {"endMin", 585},
          {"startMs", kNow - 60'000},
          {"endMs", kNow + 30'000}}},
        {"upcoming", Json::array({{{"id", "u1"}, {"title", "Next"}, {"date", "d"}, {"startMin", -30}, {"endMin", 0}}})},
        {"pluginFocus",
         {{"title", ""},
          {"status", "running"},
          {"deadline", kNow + 1000},
          {"remainingMs", 0},
          {"instanceId", "t"},
          {"workspaceEpoch", 3}}}};
    QVERIFY(model.applyText(dump_json(doc)));
    QCOMPARE(model.focus().value("title").toString(), QString("Untitled"));
    QCOMPARE(model.focus().value("status").toString(), QString("In progress"));
    QCOMPARE(model.focus().value("timeLeft").toString(), QString("1 min left"));
    QCOMPARE(model.upcoming().size(), 1);
    QCOMPARE(model.upcoming()[0].toMap().value("start").toString(), QString("23:30"));
    QCOMPARE(model.timer().value("title").toString(), QString("Pomodoro"));
    QCOMPARE(model.timer().value("pauseLabel").toString(), QString("Pause"));

    // A bad document changes nothing; an equal one still moves the clock.
    now += 500;
    // Refused because `upcoming` is missing. The model's time must also stay at kNow although the
    // clock has moved on by 500 ms.
    QVERIFY(!model.applyText(R"({"locale":"zh"})"));
    QCOMPARE(model.now(), kNow);
    QVERIFY(model.applyText(dump_json(doc)));
    QCOMPARE(model.now(), kNow + 500);
    // A lower bound, so further signals do not fail the test.
    QVERIFY(changed.count() >= 2);

    // The timer's card goes once its time is up.
    now = kNow + 1000;
    // The clock now equals the deadline, so nothing remains and the card goes without a new
    // document arriving.
    model.refreshNow();
    QVERIFY(model.timer().isEmpty());

    // Chinese for anything but exactly "en".
    doc["locale"] = "en-US";
    QVERIFY(model.applyText(dump_json(doc)));
    QCOMPARE(model.focus().value("title").toString(), QString("无标题"));
    QCOMPARE(model.texts().value("quit").toString(), QString("退出"));

    // An idea of white space only is neither sent nor cleared. A real one is trimmed at its ends,
    // keeps its inner line break, and empties the field once sent.
    model.setIdea("   ");
    model.submitCapture();
    QVERIFY(sent.empty());
    QCOMPARE(model.idea(), QString("   "));
    model.setIdea("  an idea \n with lines \n");
    model.submitCapture();
    QCOMPARE(model.idea(), QString());
    model.openEvent("u1");
    model.startFocus();
    model.deferFocus();
    model.pluginAction("pause-resume");
    model.pluginAction("finish");
    model.footerAction("quit");
    // The indexes below follow the order of the calls above. QCOMPARE leaves the test on a
    // mismatch, so they are not reached with fewer entries.
    QCOMPARE(sent.size(), 7u);
    QCOMPARE(sent[0].action, std::string("capture"));
    QCOMPARE(*sent[0].text, std::string("an idea \n with lines"));
    QCOMPARE(*sent[1].eventId, std::string("u1"));
    QCOMPARE(*sent[2].eventId, std::string("f1"));
    QCOMPARE(sent[3].action, std::string("defer"));
    // The clock still stands at the timer's deadline and its card is gone, yet the action follows
    // the document's status: running gives pause. Its text is the key made of epoch 3 and instance
    // t.
    QCOMPARE(sent[4].action, std::string("plugin-pause"));
    QCOMPARE(*sent[4].text, std::string("3:t"));
    QCOMPARE(sent[5].action, std::string("plugin-finish"));
    QCOMPARE(sent[6].action, std::string("quit"));
    QVERIFY(!sent[6].text && !sent[6].eventId);

    doc["pluginFocus"]["status"] = "paused";
    // The epoch is still there, but without an instance id there is no key to send.
    doc["pluginFocus"].erase("instanceId");
    QVERIFY(model.applyText(dump_json(doc)));
    model.pluginAction("pause-resume");
    QCOMPARE(sent.back().action, std::string("plugin-resume"));
    QVERIFY(!sent.back().text);

    // Every focus request raises the counter the views watch.
    QSignalSpy focus(&model, &TrayModel::focusCaptureChanged);
    model.raiseFocusCapture();
    // Exactly 1 also shows that nothing earlier in this test raised the counter.
    QCOMPARE(model.focusCapture(), 1);
    QCOMPARE(focus.count(), 1);
  }

  void action_json() {
    // Absent fields are left out, not written as null.
    QCOMPARE(QString::fromStdString(tray_action_json("open", std::nullopt, std::nullopt)),
             QString(R"({"action":"open"})"));
    // The quote in the id must be escaped. Parsing the result back checks this without depending
    // on the order of the keys.
    const Json parsed = parse_json(tray_action_json("open-event", std::string("e\"1"), std::string("x"))).value();
    QCOMPARE(QString::fromStdString(parsed["eventId"].get<std::string>()), QString("e\"1"));
    QCOMPARE(QString::fromStdString(parsed["text"].get<std::string>()), QString("x"));
  }
};

// Runs with a QCoreApplication, so no display is needed. QColor and QRect work without one; a
// window or pixmap would not.
QTEST_GUILESS_MAIN(TrayModelTest)
#include "tray_model_test.moc"
