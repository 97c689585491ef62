// The focus tab: which state shows, what each state says, and what its
// controls send, on a real model fed snapshot texts.
#include <QtTest>

#include "model/focus_tab.h"
#include "model/island_model.h"
#include "shared/focus_rules.h"
#include "test_support.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;
namespace support = zarp::native_island::testing;

namespace {

// Every deadline and the model's own clock are built from this one fixed moment, so the time left
// in a round is exactly what a test passed to timer() and never drifts while the test runs.
constexpr std::int64_t kNow = 1'750'000'000'000;

// Starts from the shared base snapshot and hands it to the test for editing. The locale is written
// before the change runs, so a change could still override it.
Json snapshot_with(const std::function<void(Json&)>& change, const char* locale = "en") {
  Json s = support::base_snapshot(1);
  s["locale"] = locale;
  change(s);
  return s;
}

// Builds a model that has already taken in one snapshot. Both clocks are replaced before the text
// is applied, so anything the model derives from it sees the fixed time. The default minute 600 is
// 10:00.
std::unique_ptr<IslandModel> model_for(const Json& snapshot, int minute = 600) {
  auto model = std::make_unique<IslandModel>(&support::record_sent, nullptr);
  model->nowMs = [] { return kNow; };
  model->minuteOfDay = [minute] { return minute; };
  model->applySnapshotText(dump_json(snapshot));
  // Empties the shared record, which outlives a single model, so a test that checks for an empty
  // list or the last text sees just what its own calls sent.
  support::sent().clear();
  return model;
}

// A focus timer on t1 with `left` of `total` milliseconds to go.
Json timer(const char* mode, const char* status, double total, double left) {
  // The deadline is kNow plus `left`, so deadline and remainingMs agree with each other under the
  // fixed clock. The target is t1 in each mode, breaks included; a test for a round without a task
  // must erase it.
  return {{"id", "timer-1"},     {"title", "Write the report"}, {"status", status},
          {"mode", mode},        {"deadline", kNow + left},     {"remainingMs", left},
          {"durationMs", total}, {"target", {{"taskId", "t1"}}}};
}

// Reads the newest text the model sent. Calling back() on an empty list is undefined, so something
// must have been sent since the record was last cleared.
Json last_sent() { return parse_json(support::sent().back()).value(); }

// Plays the other side's answer to the newest request. It copies the requestId from the last sent
// text, so call it right after the action it answers, before anything else is sent. The entity is
// the id of what that action made or touched.
void acknowledge(IslandModel& model, const char* entity) {
  Json answer{{"requestId", last_sent()["requestId"]}, {"entityId", entity}};
  model.applyAcknowledgement(dump_json(answer));
}

// Keeps the order in which the view lists its buttons, so comparing with a list checks their order
// as well as their presence.
QStringList button_ids(const QVariantMap& view) {
  QStringList ids;
  for (const auto& b : view["buttons"].toList()) ids << b.toMap()["id"].toString();
  return ids;
}

}  // namespace

// Each test builds its own model from a snapshot, puts a FocusTab on it, and then checks the tab's
// view map, the model's fields or the texts sent. Slots ending in _data fill a table, and Qt Test
// runs the slot of the same name without that ending once per row. The plain functions for state,
// segments, minutes and free slots are tested directly, without a model.
class FocusTabTest : public QObject {
  Q_OBJECT
 private slots:
  void the_first_rule_that_holds_decides_the_state_data() {
    QTest::addColumn<bool>("swap");
    QTest::addColumn<bool>("timer");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("state");
    // The states travel through the table as int, which Qt Test can store and print without the
    // enum being registered as a meta type.
    const int sw = int(FocusState::Switching), run = int(FocusState::Running), over = int(FocusState::RoundOver),
              next = int(FocusState::NextTask), idle = int(FocusState::Idle);
    // The timer column is also true here and would give Running by itself, so this row fixes that
    // the switch panel is asked about first.
    QTest::newRow("switch panel over a running round") << true << true << "focus" << false << true << sw;
    QTest::newRow("running") << false << true << "focus" << false << true << run;
    // A timer that is still present keeps the round Running even in phase breakEnd. With a timer,
    // the next row shows "complete" giving RoundOver instead.
    QTest::newRow("timer still there, breakEnd") << false << true << "breakEnd" << false << true << run;
    QTest::newRow("timer complete") << false << true << "complete" << false << true << over;
    // Ready and selected both hold too, which would give NextTask in phase "ready". An ended round
    // comes before a readied task.
    QTest::newRow("focus ended, no timer") << false << false << "end" << true << true << over;
    QTest::newRow("break ended, no timer") << false << false << "breakEnd" << false << false << over;
    QTest::newRow("readied task") << false << false << "ready" << true << true << next;
    // Being ready is not enough: without a selected task there is nothing to start, and the state
    // falls back to Idle.
    QTest::newRow("readied task gone") << false << false << "ready" << true << false << idle;
    QTest::newRow("nothing") << false << false << "pick" << false << true << idle;
  }
  void the_first_rule_that_holds_decides_the_state() {
    QFETCH(bool, swap);
    QFETCH(bool, timer);
    QFETCH(QString, phase);
    QFETCH(bool, ready);
    QFETCH(bool, selected);
    QFETCH(int, state);
    QCOMPARE(int(focus_state(swap, timer, phase.toStdString(), ready, selected)), state);
  }

  // The bar has 30 segments and the count is progress times 30, rounded and kept within 0 to 30.
  // For example 0.49 gives 14.7 and so 15, 0.48 gives 14.4 and so 14, and 1.3 gives 39, cut to 30.
  void progress_fills_rounded_segments_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<int>("filled");
    QTest::newRow("half") << 0.5 << 15;
    QTest::newRow("0.49 rounds up") << 0.49 << 15;
    QTest::newRow("0.48 rounds down") << 0.48 << 14;
    // 30 / 60 is 0.5, and the half rounds up to one segment.
    QTest::newRow("a sixtieth is half a segment") << 1.0 / 60 << 1;
    QTest::newRow("done") << 1.0 << 30;
    QTest::newRow("none") << 0.0 << 0;
    QTest::newRow("past the end") << 1.3 << 30;
    QTest::newRow("negative") << -0.2 << 0;
    // NaN fails each ordered comparison and converting it to int is undefined, so it needs an
    // answer of its own: an empty bar.
    QTest::newRow("not a number") << std::nan("") << 0;
  }
  void progress_fills_rounded_segments() {
    QFETCH(double, progress);
    QFETCH(int, filled);
    QCOMPARE(filled_segments(progress), filled);
  }

  // Typed text is used only if the whole of it is a number, and the number is then held between 1
  // and 120. Anything else gives the fallback, 50 in this table.
  void typed_minutes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("negative") << "-7" << 1;
    QTest::newRow("too long") << "500" << 120;
    // This number does not fit in 64 bits. It must still count as too long and give 120, not be
    // taken for unreadable text and give the fallback.
    QTest::newRow("huge") << "99999999999999999999" << 120;
    QTest::newRow("ninety") << "90" << 90;
    QTest::newRow("plus sign") << "+30" << 30;
    QTest::newRow("letters") << "abc" << 50;
    // A number followed by letters is not read in part: the result is the fallback 50, not 30.
    QTest::newRow("digits then letters") << "30m" << 50;
    // The text is not trimmed first, so a leading space already makes it unreadable.
    QTest::newRow("spaces") << " 30" << 50;
    QTest::newRow("empty") << "" << 50;
    QTest::newRow("sign alone") << "-" << 50;
  }
  void typed_minutes() {
    QFETCH(QString, text);
    QFETCH(int, minutes);
    QCOMPARE(custom_minutes(text.toStdString(), 50), minutes);
  }

  // Walks the custom length field through opening, closing and submitting. The number passed to
  // toggleCustom fills the field, which is why it shows 50 at once.
  void the_picker_marks_custom_lengths_and_closes_on_a_second_click() {
    auto model = model_for(snapshot_with([](Json&) {}));
    FocusTab tab(*model);
    tab.pickDuration(50);
    QCOMPARE(tab.view()["duration"].toInt(), 50);
    QVERIFY(!is_duration_preset(50));
    tab.toggleCustom(50);
    QVERIFY(model->customDuration());
    QCOMPARE(tab.customMinutes(), QString("50"));
    // The second click with the same number closes the field and leaves the chosen length at 50.
    tab.toggleCustom(50);
    QVERIFY(!model->customDuration());
    QCOMPARE(model->duration(), 50);
    tab.toggleCustom(50);
    tab.setCustomMinutes("500");
    // With false the length is for a round still to come: it goes into the model's duration, cut
    // from 500 to 120, and the field closes. The running-round test passes true instead.
    tab.submitCustom(50, false);
    QCOMPARE(model->duration(), 120);
    QVERIFY(!model->customDuration());
    // Choosing a length stays in the model; it reaches the other side no sooner than a later
    // request.
    QVERIFY(support::sent().empty());
  }

  // A 25-minute round with 10 minutes left: 15 focused minutes.
  void a_new_round_length_must_pass_the_time_focused() {
    // The focused time is the total less what is left: 1,500,000 - 600,000 = 900,000 ms, or 15
    // minutes.
    auto model = model_for(snapshot_with([](Json& s) { s["timer"] = timer("focus", "running", 1'500'000, 600'000); }));
    FocusTab tab(*model);
    const QVariantMap view = tab.view();
    QCOMPARE(view["lengthLine"].toString(), QString("Focused 15 min · round"));
    // One flag per preset, in order. The first two lengths no longer exceed the 15 minutes already
    // focused, the last two still do.
    QCOMPARE(view["presetPassed"].toList(), (QVariantList{true, true, false, false}));
    // The round's 25 minutes are a preset, so the custom choice is not marked. The table of
    // running rounds uses 20 minutes for the opposite case.
    QVERIFY(!view["roundCustom"].toBool());
    tab.toggleCustom(25);
    tab.setCustomMinutes("15");
    // 15 is exactly the time already focused, the edge of the rule: a new length must be longer,
    // not equal. The refusal shows as a message and nothing is sent.
    tab.submitCustom(25, true);
    QVERIFY(support::sent().empty());
    QCOMPARE(model->message(),
             std::string("The new duration must be longer than the time already focused this round."));
    // 45 is above 15, so it passes the same rule and goes out as a "duration" request carrying the
    // new total, not the minutes to add.
    tab.pickRoundLength(45);
    QCOMPARE(last_sent()["action"], Json("duration"));
    QCOMPARE(last_sent()["minutes"], Json(45));
  }

  void the_running_round_states_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("finder");
    QTest::newRow("focus running") << "focus"
                                   << "running"
                                   << "Write the report"
                                   << "→ Outline"
                                   << "Remaining" << QStringList{"pause", "stuck"} << true;
    // The buttons follow the timer's status: pausing swaps "pause" and "stuck" for three ways to
    // go on, while title, second line and finder stay as they are.
    QTest::newRow("focus paused") << "focus"
                                  << "paused"
                                  << "Write the report"
                                  << "→ Outline"
                                  << "Paused" << QStringList{"resume", "just-five", "switch"} << true;
    // The timer here still carries the title "Write the report" and the target t1. A break ignores
    // both and shows its own texts, one button and no finder.
    QTest::newRow("break") << "short-break"
                           << "running"
                           << "Take a break"
                           << "Decide what's next when you're back"
                           << "Remaining" << QStringList{"end-break"} << false;
  }
  void the_running_round_states() {
    QFETCH(QString, mode);
    QFETCH(QString, status);
    QFETCH(QString, title);
    QFETCH(QString, second);
    QFETCH(QString, label);
    QFETCH(QStringList, buttons);
    QFETCH(bool, finder);
    auto model = model_for(snapshot_with([&](Json& s) {
      // The byte arrays behind constData() are temporaries that live until the end of this
      // statement, long enough for timer() to build its JSON from them.
      s["timer"] = timer(mode.toUtf8().constData(), status.toUtf8().constData(), 1'200'000, 600'000);
    }));
    FocusTab tab(*model);
    const QVariantMap view = tab.view();
    QCOMPARE(view["state"].toString(), QString("running"));
    QCOMPARE(view["title"].toString(), title);
    QCOMPARE(view["secondLine"].toString(), second);
    QCOMPARE(view["clockLabel"].toString(), label);
    QCOMPARE(button_ids(view), buttons);
    QCOMPARE(view["finder"].toBool(), finder);
    QCOMPARE(view["endEarly"].toString(), QString("End early"));
    // A break names the length of the round, 1,200,000 ms or 20 minutes, where a focus round names
    // the time focused so far.
    if (mode == "short-break") QCOMPARE(view["lengthLine"].toString(), QString("20 min this round"));
    else QVERIFY(view["roundCustom"].toBool());  // 20 is not a preset
  }

  void a_focus_round_without_task_or_title_data() {
    QTest::addColumn<bool>("task");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("second");
    QTest::newRow("free focus") << false << "Free focus"
                                << "→ No task. Just focus on what's in front of you";
    // The task is called "Bare", yet an empty timer title still gives "Free focus": the view does
    // not borrow the task's title. Only the second line shows that a task is there.
    QTest::newRow("task without steps") << true << "Free focus"
                                        << "→ Spend two minutes getting started";
  }
  void a_focus_round_without_task_or_title() {
    QFETCH(bool, task);
    QFETCH(QString, title);
    QFETCH(QString, second);
    auto model = model_for(snapshot_with([&](Json& s) {
      // Replaces the base list, so t1 no longer has the steps that would otherwise supply a second
      // line such as "→ Outline".
      s["tasks"] = Json::array({support::task("t1", "Bare")});
      Json t = timer("focus", "running", 1'500'000, 600'000);
      t["title"] = "";
      // Only the link from the timer is removed. The task stays in the list, so the "No task" line
      // must come from the missing target and not from an empty list.
      if (!task) t.erase("target");
      s["timer"] = t;
    }));
    FocusTab tab(*model);
    QCOMPARE(tab.view()["title"].toString(), title);
    QCOMPARE(tab.view()["secondLine"].toString(), second);
  }

  void stuck_sends_what_pause_sends_and_switch_opens_the_panel() {
    auto model = model_for(snapshot_with([](Json& s) { s["timer"] = timer("focus", "paused", 1'500'000, 600'000); }));
    FocusTab tab(*model);
    tab.justFive();
    // The request names the round's own task, taken from the timer's target.
    QCOMPARE(last_sent()["action"], Json("short"));
    QCOMPARE(last_sent()["taskId"], Json("t1"));
    tab.openSwap();
    // The panel opens over a paused round whose timer is still there, the first rule of
    // focus_state seen through the view.
    QCOMPARE(tab.view()["state"].toString(), QString("switching"));
    // While switching, the key is missing from the map altogether, not merely empty.
    QVERIFY(!tab.view().contains("captureMarker"));
  }

  // The round-over view decides by the ended round's mode, and its title
  // follows the timer, the result, the matching record, else "Free focus".
  void the_round_over_view_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("resultTitle");
    QTest::addColumn<QString>("recordId");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("title");
    QTest::newRow("focus with its title") << "focus"
                                          << "Write the report"
                                          << ""
                                          << "Round complete"
                                          << "Write the report";
    // The result has no title and its id is r1. A record counts only when its id is the same, so
    // r1 supplies the title and r0 in the next row does not.
    QTest::newRow("record of the same id") << "focus"
                                           << ""
                                           << "r1"
                                           << "Round complete"
                                           << "From the record";
    QTest::newRow("record of another id") << "focus"
                                          << ""
                                          << "r0"
                                          << "Round complete"
                                          << "Free focus";
    QTest::newRow("break") << "short-break"
                           << ""
                           << ""
                           << "Break is over"
                           << "Free focus";
  }
  void the_round_over_view() {
    QFETCH(QString, mode);
    QFETCH(QString, resultTitle);
    QFETCH(QString, recordId);
    QFETCH(QString, heading);
    QFETCH(QString, title);
    auto model = model_for(snapshot_with([&](Json& s) {
      // No timer is set, so the finished result alone has to bring up the round-over view.
      Json result{{"id", "r1"}, {"mode", mode.toStdString()}, {"durationMs", 1'500'000}};
      // The key is left out rather than set to an empty text, so these rows cover a result that
      // has no title at all.
      if (!resultTitle.isEmpty()) result["title"] = resultTitle.toStdString();
      // Only the focus round gets a task. That is what "complete" needs in the button list checked
      // below; a break has nothing to mark as done.
      if (mode == "focus") result["target"] = {{"taskId", "t1"}};
      s["lastResult"] = result;
      if (!recordId.isEmpty())
        s["lastRecord"] = {{"title", "From the record"}, {"durationMs", 1'500'000}, {"id", recordId.toStdString()}};
    }));
    FocusTab tab(*model);
    const QVariantMap view = tab.view();
    QCOMPARE(view["state"].toString(), QString("over"));
    QCOMPARE(view["heading"].toString(), heading);
    QCOMPARE(view["title"].toString(), title);
    // 1,500,000 ms is 25 minutes. The line is the same for a break as for a focus round.
    QCOMPARE(view["minutesLine"].toString(), QString("25 min this round · not marked done yet"));
    const QStringList expected =
        mode == "focus" ? QStringList{"complete", "another", "break"} : QStringList{"another", "break"};
    QCOMPARE(button_ids(view), expected);
    // The break button is last in both lists, so one check covers the two modes.
    QCOMPARE(view["buttons"].toList().last().toMap()["text"].toString(), QString("Break 5 min"));
    // Leaving the view puts the result aside: the snapshot still contains it, but the state is
    // idle and does not return to "over".
    tab.endFocus();
    QCOMPARE(tab.view()["state"].toString(), QString("idle"));
  }

  // Two gaps in one snapshot: the result's task is already done, so "complete" is dropped from the
  // buttons, and durationMs is missing, which must read as 0 minutes.
  void a_done_task_offers_no_completion_and_a_result_without_length_reads_zero() {
    auto model = model_for(snapshot_with([](Json& s) {
      s["tasks"][0]["done"] = true;
      s["lastResult"] = {{"id", "r1"}, {"mode", "focus"}, {"target", {{"taskId", "t1"}}}};
    }));
    FocusTab tab(*model);
    QCOMPARE(button_ids(tab.view()), (QStringList{"another", "break"}));
    QVERIFY(tab.view()["minutesLine"].toString().startsWith("0 min"));
  }

  void the_next_task_view_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("stepLine");
    QTest::addColumn<QString>("subtitle");
    // Step 4 lies beyond the task's steps and shows "Draft" rather than an empty line, while step
    // 0 in the next row shows "Outline".
    QTest::newRow("English, step beyond the list") << "en" << 4 << "→ Draft"
                                                   << "From Tasks · est. 30 min";
    QTest::newRow("Chinese") << "zh" << 0 << "→ Outline"
                             << "来自任务 · 预计 30 分钟";
  }
  void the_next_task_view() {
    QFETCH(QString, locale);
    QFETCH(int, step);
    QFETCH(QString, stepLine);
    QFETCH(QString, subtitle);
    const std::string lang = locale.toStdString();
    // With an empty project the subtitle has no project to name and uses the general "From Tasks"
    // wording in the snapshot's language.
    auto model = model_for(snapshot_with([](Json& s) { s["tasks"][0]["project"] = ""; }, lang.c_str()));
    model->startFocus();  // readies the selected task
    model->setStep(step);
    FocusTab tab(*model);
    const QVariantMap view = tab.view();
    QCOMPARE(view["state"].toString(), QString("next"));
    QCOMPARE(view["stepLine"].toString(), stepLine);
    QCOMPARE(view["subtitle"].toString(), subtitle);
    // "No task" leaves the readied task before sending.
    tab.startWithoutTask();
    // The readied task must be gone from the model as well as from the request. If it stayed, the
    // tab could go back to offering it.
    QVERIFY(!model->ready());
    QCOMPARE(last_sent()["action"], Json("start"));
    QVERIFY(!last_sent().contains("taskId"));
  }

  // Minutes are focusMs / 60,000, so 30,000,000 gives 500. There is one square per round up to 12,
  // which is why twenty rounds draw twelve.
  void todays_summary_data() {
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("focusMs");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("squares");
    QTest::newRow("one round") << 1 << 1'500'000 << "Focused 25 min today · 1 round" << 1;
    QTest::newRow("twenty rounds") << 20 << 30'000'000 << "Focused 500 min today · 20 rounds" << 12;
    // The text goes by the focus time and the squares by the rounds, so three rounds with 0 ms
    // read "No focus yet today" and still draw three squares.
    QTest::newRow("no focus time") << 3 << 0 << "No focus yet today" << 3;
  }
  void todays_summary() {
    QFETCH(int, rounds);
    QFETCH(int, focusMs);
    QFETCH(QString, summary);
    QFETCH(int, squares);
    auto model = model_for(snapshot_with([&](Json& s) {
      s["rounds"] = rounds;
      s["focusMs"] = focusMs;
    }));
    FocusTab tab(*model);
    QCOMPARE(tab.view()["state"].toString(), QString("idle"));
    QCOMPARE(tab.view()["todaySummary"].toString(), summary);
    QCOMPARE(tab.view()["squares"].toInt(), squares);
  }

  void the_empty_field_starts_or_adds_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("action");
    QTest::newRow("nothing typed") << ""
                                   << "start";
    // Only a truly empty field starts a round. Spaces count as typed text and are sent untrimmed,
    // unlike the finder, which ignores a blank query.
    QTest::newRow("only spaces") << "  "
                                 << "new-task";
    QTest::newRow("a line") << "Call Ana"
                            << "new-task";
  }
  void the_empty_field_starts_or_adds() {
    QFETCH(QString, typed);
    QFETCH(QString, action);
    auto model = model_for(snapshot_with([](Json& s) { s["tasks"] = Json::array(); }));
    FocusTab tab(*model);
    // The field belongs to the view without tasks, which is why the snapshot's list was emptied.
    QVERIFY(tab.view()["noTasks"].toBool());
    tab.setEmptyText(typed);
    tab.submitEmptyText();
    const Json sent = last_sent();
    QCOMPARE(sent["action"], Json(action.toStdString()));
    // A plain start asks for a "focus" round, while a new task carries the mode "start". The
    // finder sends the same action with the mode "add".
    QCOMPARE(sent["mode"], Json(action == "start" ? "focus" : "start"));
    if (action == "new-task") QCOMPARE(sent["text"], Json(typed.toStdString()));
  }

  // The capture row offers Undo only for what a capture or a journal entry
  // made: a scheduled block or a swapped task is not a capture.
  void undo_follows_captures_only() {
    auto model = model_for(snapshot_with([](Json&) {}));
    FocusTab tab(*model);
    QVERIFY(tab.view()["undo"].toString().isEmpty());
    tab.setCapture("An idea");
    tab.submitCapture();
    // No round is running, so the idea goes out without a task.
    QVERIFY(!last_sent().contains("taskId"));
    // The answer's entity id, idea-1, is what a later undo has to name; until it arrives there is
    // nothing to undo.
    acknowledge(*model, "idea-1");
    QCOMPARE(tab.view()["undo"].toString(), QString("Undo"));

    model->setHelp(true);
    tab.schedule();
    QCOMPARE(last_sent()["action"], Json("schedule"));
    // The block's id is kept apart from the capture's. If the newest entity simply replaced the
    // older one, the undo below would name block-7.
    acknowledge(*model, "block-7");
    QCOMPARE(tab.view()["undoScheduling"].toString(), QString("Undo scheduling"));
    // Still the idea, never the block.
    tab.undoCapture();
    QCOMPARE(last_sent()["action"], Json("undo-capture"));
    QCOMPARE(last_sent()["entityId"], Json("idea-1"));
    acknowledge(*model, "idea-1");
    // The acknowledged undo uses up the capture, so the offer disappears. The record is then
    // cleared so that the next check cannot see the earlier undo request.
    QVERIFY(tab.view()["undo"].toString().isEmpty());
    support::sent().clear();
    // Calling undo with nothing to undo must be silent, even if the control is used while the view
    // is out of date.
    tab.undoCapture();
    QVERIFY(support::sent().empty());
  }

  // The same schedule with no capture before it. A block's acknowledgement alone must neither show
  // the capture's Undo nor give undoCapture an id to send.
  void undo_is_not_offered_after_a_schedule_alone() {
    auto model = model_for(snapshot_with([](Json&) {}));
    FocusTab tab(*model);
    model->setHelp(true);
    tab.schedule();
    acknowledge(*model, "block-7");
    QVERIFY(tab.view()["undo"].toString().isEmpty());
    support::sent().clear();
    tab.undoCapture();
    QVERIFY(support::sent().empty());
  }

  void the_capture_goes_to_the_task_only_in_a_focus_round_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("withTask");
    QTest::newRow("focus round") << "focus"
                                 << "▪ This task" << true;
    // The break's timer also has t1 as its target, so the mode alone keeps the task out of both
    // the marker and the request.
    QTest::newRow("break") << "short-break"
                           << "" << false;
  }
  void the_capture_goes_to_the_task_only_in_a_focus_round() {
    QFETCH(QString, mode);
    QFETCH(QString, marker);
    QFETCH(bool, withTask);
    auto model = model_for(
        snapshot_with([&](Json& s) { s["timer"] = timer(mode.toUtf8().constData(), "running", 1'500'000, 600'000); }));
    FocusTab tab(*model);
    QCOMPARE(tab.view()["captureMarker"].toString(), marker);
    tab.setCapture("Numbers look off");
    tab.submitCapture();
    QCOMPARE(last_sent().contains("taskId"), withTask);
  }

  void the_switch_panel_lists_three_open_tasks() {
    auto model = model_for(snapshot_with([](Json& s) {
      // After this the list holds t1, the round's own task, then t2, which is done, then four open
      // ones. The panel skips the first two and stops after three, so t3, t4 and t5 show and t6
      // does not.
      Json tasks = s["tasks"];
      Json done = support::task("t2", "Done one");
      done["done"] = true;
      tasks.push_back(done);
      for (const char* id : {"t3", "t4", "t5", "t6"}) tasks.push_back(support::task(id, std::string("Task ") + id));
      s["tasks"] = tasks;
      s["timer"] = timer("focus", "paused", 1'500'000, 600'000);
    }));
    FocusTab tab(*model);
    tab.openSwap();
    QStringList ids;
    for (const auto& row : tab.view()["candidates"].toList()) ids << row.toMap()["id"].toString();
    QCOMPARE(ids, (QStringList{"t3", "t4", "t5"}));
    QCOMPARE(tab.view()["freeFocusText"].toString(), QString("No task, free focus 25 min"));
    tab.swapToFreeFocus();
    QCOMPARE(last_sent()["action"], Json("swap"));
    // Free focus has no task, so the request gives the minutes; a swap to a task names only the
    // task.
    QCOMPARE(last_sent()["minutes"], Json(25));
    QVERIFY(!last_sent().contains("taskId"));
  }

  // The switch is acknowledged before the snapshot that ends the round
  // arrives: the readied task shows, not the round-over view.
  void a_switch_readies_the_task_when_its_round_ends_later() {
    auto model = model_for(snapshot_with([](Json& s) {
      s["tasks"].push_back(support::task("t2", "Plan the trip"));
      s["timer"] = timer("focus", "paused", 1'500'000, 600'000);
    }));
    FocusTab tab(*model);
    tab.openSwap();
    tab.swapTo("t2");
    // The answer names t2 and readies it while the old round's timer is still in the model.
    acknowledge(*model, "t2");
    // The late snapshot has no timer and a new result. By the order of the rules that would show
    // round over, so the model has to recognise this result as the end of the round it switched
    // away from.
    Json ended = snapshot_with([](Json& s) {
      s["tasks"].push_back(support::task("t2", "Plan the trip"));
      s["lastResult"] = {{"id", "r-switch"}, {"mode", "focus"}, {"target", {{"taskId", "t1"}}}};
    });
    // Each further snapshot to the same model has a higher revision than the one before, 2 here
    // and 3 below.
    ended["revision"] = 2;
    model->applySnapshotText(dump_json(ended));
    QCOMPARE(tab.view()["state"].toString(), QString("next"));
    QCOMPARE(tab.view()["title"].toString(), QString("Plan the trip"));
    // A later round's own result shows as usual.
    tab.startReady();
    acknowledge(*model, "timer-2");
    ended["revision"] = 3;
    // Mode and target stay the same and only the id changes, so the exception made for the switch
    // must not swallow the result of a later round.
    ended["lastResult"]["id"] = "r-next";
    model->applySnapshotText(dump_json(ended));
    QCOMPARE(tab.view()["state"].toString(), QString("over"));
  }

  void todays_free_slot_data() {
    QTest::addColumn<int>("now");
    QTest::addColumn<int>("estimate");
    QTest::addColumn<QString>("slot");
    // Minutes count from midnight. 601 is 10:01, moved up to the next multiple of five, 605; 605 +
    // 30 = 635 ends before the meeting at 650.
    QTest::newRow("before the meeting") << 601 << 30 << "10:05–10:35 · Write the report";
    // 660 falls inside the meeting, so the search goes on from its end at 690. 690 + 30 = 720 is
    // exactly when lunch begins, and touching an event is allowed.
    QTest::newRow("during the meeting, fits before lunch") << 660 << 30 << "11:30–12:00 · Write the report";
    // 605 + 60 = 665 runs into the meeting and 690 + 60 = 750 into lunch, so the slot starts when
    // lunch ends, at 780.
    QTest::newRow("fits only after lunch") << 601 << 60 << "13:00–14:00 · Write the report";
    // An estimate of 0 is raised to five minutes. 840 is already a multiple of five and is not
    // moved.
    QTest::newRow("short estimate is five") << 840 << 0 << "14:00–14:05 · Write the report";
    QTest::newRow("ends at 19:00") << 1080 << 60 << "18:00–19:00 · Write the report";
    // 1081 moves up to 1085, and 1085 + 60 = 1145 is past 19:00, which is 1140. The row above ends
    // at exactly 1140 and is accepted.
    QTest::newRow("past 19:00") << 1081 << 60 << "";
  }
  void todays_free_slot() {
    QFETCH(int, now);
    QFETCH(int, estimate);
    QFETCH(QString, slot);
    IslandTask task;
    task.title = "Write the report";
    task.estimate = estimate;
    // Lunch is listed before the earlier meeting on purpose: the result must not depend on the
    // order of the events.
    const std::vector<IslandEvent> events{{"e2", "Lunch", 720, 780}, {"e1", "Meeting", 650, 690}};
    const auto got = suggested_focus_slot(task, events, now);
    // No slot becomes a null QString, which compares equal to the empty text in the last row.
    QCOMPARE(got ? QString::fromStdString(*got) : QString(), slot);
  }
  // The running round's finder lists up to five open matches of the trimmed
  // query, any case (not the done one, not the round's own task); a match
  // sends "swap" with that task alone. Return adds the trimmed line as a new
  // task and keeps the query; a blank query adds nothing.
  void the_finder_lists_open_matches() {
    auto model = model_for(snapshot_with([](Json& s) {
      // Adds t2 to t8 behind t1, so index 3 below is t4. With t2 and t4 left out, six tasks match,
      // and the limit of five drops t8.
      for (int i = 2; i <= 8; ++i)
        s["tasks"].push_back(support::task("t" + std::to_string(i), "Report " + std::to_string(i)));
      s["tasks"][3]["done"] = true;  // t4
      s["timer"] = timer("focus", "running", 1'500'000, 600'000);
      s["timer"]["target"] = {{"taskId", "t2"}};
    }));
    FocusTab tab(*model);
    tab.setTaskQuery("  rePORT ");
    QStringList ids;
    for (const auto& m : tab.view()["matches"].toList()) ids << m.toMap()["id"].toString();
    // t1 "Write the report" matches too; t2 is the round's, t4 is done.
    QCOMPARE(ids, (QStringList{"t1", "t3", "t5", "t6", "t7"}));
    // Matching ignores case, but the row offers the line as typed, with only the outer spaces
    // removed.
    QCOMPARE(tab.view()["newTaskRow"].toString(), QString::fromUtf8("New task “rePORT”"));

    tab.swapTo("t3");
    const Json swap = last_sent();
    QCOMPARE(swap["action"].get<std::string>(), std::string("swap"));
    QCOMPARE(swap["taskId"].get<std::string>(), std::string("t3"));
    QVERIFY(!swap.contains("text") && !swap.contains("minutes") && !swap.contains("mode"));
  }
  void the_finder_adds_the_typed_line() {
    auto model = model_for(snapshot_with([](Json& s) { s["timer"] = timer("focus", "running", 1'500'000, 600'000); }));
    FocusTab tab(*model);
    // A line break counts as blank just as spaces do, so this query adds nothing.
    tab.setTaskQuery(" \n ");
    tab.submitTaskQuery();
    QVERIFY(support::sent().empty());
    tab.setTaskQuery("  Call mum ");
    tab.submitTaskQuery();
    QVERIFY(!support::sent().empty());
    const Json added = last_sent();
    QCOMPARE(added["action"].get<std::string>(), std::string("new-task"));
    QCOMPARE(added["text"].get<std::string>(), std::string("Call mum"));
    QCOMPARE(added["mode"].get<std::string>(), std::string("add"));
    QCOMPARE(tab.taskQuery(), QString("  Call mum "));
  }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated moc code has to be included at
// the end, after the class is complete.
QTEST_MAIN(FocusTabTest)
#include "focus_tab_test.moc"
