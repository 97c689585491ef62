// The permission statuses from their probes, and the prompts: a location
// answer before and after the time-out, an older prompt completed first by a
// newer one, the microphone read off the main thread, every other kind at
// once.
#include <QCoreApplication>
#include <QtTest>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "permissions/guide_rules.h"
#include "permissions/permission_prompts.h"
#include "permissions/permission_status.h"

using namespace zarp::native_island;
using namespace std::chrono_literals;

namespace {

// A location answer that waits until the test gives it.
struct HeldAnswer {
  // Guards the queue, which the test fills from the main thread while the asking thread waits on
  // it.
  std::mutex mutex;
  std::condition_variable changed;
  // A queue and not a single value, so two answers given in a row reach two waiting prompts, and
  // one given before wait() is kept.
  std::deque<int32_t> answers;
  std::thread::id asked_on;
  // Blocks the calling thread until an answer is queued, then takes exactly one. It also notes the
  // thread it ran on, so a test can check that the question was not asked on the main thread.
  int32_t wait() {
    std::unique_lock lock(mutex);
    asked_on = std::this_thread::get_id();
    // The predicate covers an answer that was queued before the wait began, as well as wake-ups
    // without any answer.
    changed.wait(lock, [this] { return !answers.empty(); });
    const int32_t answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void give(int32_t status) {
    std::lock_guard lock(mutex);
    answers.push_back(status);
    // Wakes all waiters, but each rechecks the queue under the lock: with two waiting and one
    // answer, one takes it and the other goes back to sleep.
    changed.notify_all();
  }
};

}  // namespace

class PermissionsTest : public QObject {
  Q_OBJECT

 private slots:
  void statuses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("x11");
    QTest::addColumn<bool>("xtest");
    QTest::addColumn<int>("status");
    QTest::newRow("screen on X11") << "screen-recording" << true << false << 1;
    // Screen recording follows the X11 probe alone, 1 with it and 0 without. Input needs both
    // probes: XTEST without X11 still gives 0.
    QTest::newRow("screen elsewhere") << "screen-recording" << false << false << 0;
    QTest::newRow("input with XTEST") << "accessibility" << true << true << 1;
    QTest::newRow("input without XTEST") << "accessibility" << true << false << 0;
    QTest::newRow("input elsewhere") << "accessibility" << false << true << 0;
    QTest::newRow("microphone") << "microphone" << true << true << 2;
    QTest::newRow("location") << "location" << true << true << 0;
    QTest::newRow("reminders") << "reminders" << true << true << 1;
    QTest::newRow("system audio") << "system-audio" << true << true << 3;
    QTest::newRow("notifications") << "notifications" << true << true << 3;
    // Kinds are matched exactly, with no folding of case and no trimming, so this one and the one
    // with a blank count as unknown.
    QTest::newRow("capital letter") << "Location" << true << true << 3;
    QTest::newRow("leading blank") << " location" << true << true << 3;
    QTest::newRow("empty") << "" << true << true << 3;
  }
  void statuses() {
    QFETCH(QString, kind);
    QFETCH(bool, x11);
    QFETCH(bool, xtest);
    QFETCH(int, status);
    // The last three probes return fixed numbers for microphone, location and reminders, in that
    // order, and the rows expect those numbers back unchanged.
    PermissionProbes probes{[x11] { return x11; }, [xtest] { return xtest; }, [] { return 2; }, [] { return 0; },
                            [] { return 1; }};
    const std::string text = kind.toStdString();
    // The kind is checked before its status is asked for, and the test itself supplies 3 for an
    // unknown one.
    const int32_t got = known_permission_kind(text) ? permission_status(text, probes) : 3;
    QCOMPARE(got, status);
  }

  void change_text() {
    QCOMPARE(permission_change_json("location", 1), std::string(R"({"kind":"location","status":1})"));
  }

  void location_answered_before_and_after_the_time_out() {
    HeldAnswer held;
    std::vector<std::string> reports;
    int32_t now = 0;
    // The members are, in order, the blocking location question, the current location status, the
    // microphone status, the report of a later change and the time-out. The time-out is short here
    // so the test can sit through it.
    PermissionPrompts prompts({[&held] { return held.wait(); }, [&now] { return now; }, [] { return 1; },
                               [&reports](const std::string& r) { reports.push_back(r); }, 300ms});
    std::vector<int32_t> replies;
    const auto main_thread = std::this_thread::get_id();
    prompts.prompt("location", [&](int32_t s) {
      // The question is asked on another thread, but the reply must come back on the one that
      // called prompt.
      QCOMPARE(std::this_thread::get_id(), main_thread);
      replies.push_back(s);
    });
    held.give(1);
    QTRY_COMPARE(replies, std::vector<int32_t>{1});
    QVERIFY(held.asked_on != main_thread);
    // 400 ms outlasts the 300 ms time-out, so a second reply from the timer would have shown up by
    // now.
    QTest::qWait(400);  // the time-out finds it answered
    QCOMPARE(replies.size(), 1u);
    QVERIFY(reports.empty());

    // Unanswered: the status as it stands at the time-out, then the answer
    // as one change.
    replies.clear();
    prompts.prompt("location", [&](int32_t s) { replies.push_back(s); });
    QTRY_COMPARE(replies, std::vector<int32_t>{0});
    // The status changes after the time-out reply of 0 and before the held answer is released, so
    // the late answer arrives as a change to 1.
    now = 1;
    held.give(1);
    QTRY_COMPARE(reports, std::vector<std::string>{R"({"kind":"location","status":1})"});
    // Leaves time for a second reply or a repeated report, either of which would make the sizes
    // below 2.
    QTest::qWait(100);
    QCOMPARE(replies.size(), 1u);
    QCOMPARE(reports.size(), 1u);
  }

  void a_newer_location_prompt_completes_the_older_first() {
    HeldAnswer held;
    std::vector<std::string> reports;
    // Ten seconds keeps the time-out out of this test: "first 0" can then come just from the newer
    // prompt pushing the older one out.
    PermissionPrompts prompts({[&held] { return held.wait(); }, [] { return 0; }, [] { return 1; },
                               [&reports](const std::string& r) { reports.push_back(r); }, 10s});
    std::vector<std::string> order;
    prompts.prompt("location", [&](int32_t s) { order.push_back("first " + std::to_string(s)); });
    prompts.prompt("location", [&](int32_t s) { order.push_back("second " + std::to_string(s)); });
    // Compared without waiting: the second call completes the older prompt before it returns, with
    // the current status of 0.
    QCOMPARE(order, std::vector<std::string>{"first 0"});
    // Both questions are still blocked, so two answers are needed. They are equal because either
    // thread may take either one.
    held.give(2);
    held.give(2);
    QTRY_COMPARE(order, (std::vector<std::string>{"first 0", "second 2"}));
    // The older one's own answer, when it comes, is a change.
    QTRY_COMPARE(reports, std::vector<std::string>{R"({"kind":"location","status":2})"});
  }

  void guide_settings_pages() {
    // These stand in for the search for a program: one gives a full path, the other an empty
    // string, meaning it is not installed.
    const auto found = [](const QString& program) { return "/usr/bin/" + program; };
    const auto missing = [](const QString&) { return QString(); };
    QCOMPARE(*guide_settings_command("location", found), (QStringList{"/usr/bin/gnome-control-center", "location"}));
    QCOMPARE(*guide_settings_command("notifications", found),
             (QStringList{"/usr/bin/gnome-control-center", "notifications"}));
    // No settings page belongs to this kind, so there is no command even though the program is
    // found. The next line shows that kinds are matched by case here too.
    QVERIFY(!guide_settings_command("accessibility", found));
    QVERIFY(!guide_settings_command("Location", found));
    QVERIFY(!guide_settings_command("microphone", missing));
  }

  void guide_texts() {
    // Complete without "permission", the one optional text; the samples below lack "close" or give
    // the title as a number, and must fail.
    const char* full = R"({"title":"t","hint":"h","appName":"Zarp","done":"d","granted":"g","close":"c"})";
    QVERIFY(decode_guide_texts(full).ok());
    QVERIFY(!decode_guide_texts(R"({"title":"t","hint":"h","appName":"Zarp","done":"d","granted":"g"})").ok());
    QVERIFY(
        !decode_guide_texts(R"({"title":1,"hint":"h","appName":"Zarp","done":"d","granted":"g","close":"c"})").ok());
    QVERIFY(!decode_guide_texts("[").ok());
    // A null permission decodes like an absent one instead of failing as a wrong type.
    auto with_null = decode_guide_texts(
        R"({"title":"t","hint":"h","appName":"Zarp","permission":null,"done":"d","granted":"g","close":"c"})");
    QVERIFY(with_null.ok() && !with_null->permission);
  }

  void guide_places() {
    // Right-aligned 10 inside, 10 under; a narrow window makes it narrower.
    QCOMPARE(guide_frame_under(QRect(300, 100, 800, 600)), QRect(300 + 800 - 10 - 537, 710, 537, 112));
    // 537 does not fit into 400, so the width becomes 400 - 2 * 10 = 380, the left edge 400 - 10 -
    // 380 = 10 and the top 300 + 10 = 310.
    QCOMPARE(guide_frame_under(QRect(0, 0, 400, 300)), QRect(10, 310, 380, 112));
    // The left edge is (1920 - 537) / 2 = 691.5, cut to 691; the top is (1080 - 112) / 2 = 484.
    QCOMPARE(guide_frame_centred(QRect(0, 0, 1920, 1080)), QRect(691, 484, 537, 112));
  }

  void guide_follow() {
    GuideFollow waiting;
    for (int i = 0; i < 100; ++i) QVERIFY(!waiting.missed());  // no limit before the window shows
    GuideFollow follow;
    follow.seen();
    for (int i = 0; i < 12; ++i) QVERIFY(!follow.missed());
    // Without this restart the first miss of the next loop would be the 13th in a row and end the
    // following.
    follow.seen();  // back within the count: it starts again
    for (int i = 0; i < 12; ++i) QVERIFY(!follow.missed());
    QVERIFY(follow.missed());  // the 13th
  }

  void guide_title() {
    // Each place where the app name occurs is set in medium weight, not just the first.
    QCOMPARE(
        guide_title_html("Drag Zarp into the list, then Zarp is done", "Zarp", std::nullopt),
        QString(
            R"(Drag <span style="font-weight:500">Zarp</span> into the list, then <span style="font-weight:500">Zarp</span> is done)"));
    QCOMPARE(
        guide_title_html("Turn on Location for Zarp", "Zarp", std::string("Location")),
        QString(
            R"(Turn on <span style="font-weight:500">Location</span> for <span style="font-weight:500">Zarp</span>)"));
    // The text ends up as HTML, so its own angle brackets must be escaped to show as written.
    QCOMPARE(guide_title_html("Nothing <here>", "Zarp", std::string("")), QString("Nothing &lt;here&gt;"));
  }

  void microphone_and_other_kinds() {
    PermissionPrompts prompts({[] { return 0; }, [] { return 0; }, [] { return 2; }, [](const std::string&) {}, 10s});
    std::vector<int32_t> replies;
    prompts.prompt("microphone", [&](int32_t s) { replies.push_back(s); });
    QVERIFY(replies.empty());  // read off the main thread
    // The reply is delivered through the event loop, which this wait keeps running.
    QTRY_COMPARE(replies, std::vector<int32_t>{2});
    prompts.prompt("reminders", [&](int32_t s) { replies.push_back(s); });
    prompts.prompt("nonsense", [&](int32_t s) { replies.push_back(s); });
    // Both later kinds reply inside the prompt call, so no wait is needed. Reminders gets 3 here
    // although its status can be another number, as the table above shows with 1.
    QCOMPARE(replies, (std::vector<int32_t>{2, 3, 3}));
  }
};

QTEST_GUILESS_MAIN(PermissionsTest)
#include "permissions_test.moc"
