// Actions to the core: one at a time, with the step's id, and answers that
// arrive after their time-out are ignored.
#include <QtTest>

#include "model/island_model.h"
#include "test_support.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;
namespace support = zarp::native_island::testing;

namespace {

// Builds a model that is ready to act. What it sends goes through record_sent and is read back
// from support::sent(), a record the tests share. The record is cleared after the snapshot is
// applied, so a test counts only its own actions. The locale is fixed because the tests compare
// English messages word for word.
std::unique_ptr<IslandModel> ready_model(std::int64_t revision = 1) {
  auto model = std::make_unique<IslandModel>(&support::record_sent, nullptr);
  Json snapshot = support::base_snapshot(revision);
  snapshot["locale"] = "en";
  model->applySnapshotText(dump_json(snapshot));
  support::sent().clear();
  return model;
}

// Needs at least one recorded message, since back() on an empty record is undefined. Call it after
// an action that is expected to send.
Json last_sent() { return parse_json(support::sent().back()).value(); }

// Answers the request in `sent` by copying its id, which the tests can't know beforehand. Without
// `extra` the answer carries the id alone, which the model takes as success.
std::string ack(const Json& sent, Json extra = Json::object()) {
  extra["requestId"] = sent["requestId"];
  return dump_json(extra);
}

}  // namespace

// Each test plays the core by hand: it triggers an action, reads the recorded message, and feeds
// an answer to applyAcknowledgement. The model holds one pending action at a time, and the tests
// mostly check when it is cleared and what message is left.
class SenderTest : public QObject {
  Q_OBJECT
 private slots:
  // An acknowledgement of a background action goes to its reply alone: the
  // island's own pending action is left waiting.
  void background_acknowledgements_reach_their_reply() {
    auto model = ready_model();
    model->sendAction("complete", model->snapshot().task("t1"));
    // Kept so that the island's own request can still be answered at the end, after the background
    // answers have gone through.
    const Json own = last_sent();
    std::vector<Json> replies;
    model->backgroundAcks["bg-1"] = [&](const Json& answer) { replies.push_back(answer); };
    model->applyAcknowledgement(R"({"requestId":"bg-1","reply":"Add the parser"})");
    QCOMPARE(replies.size(), std::size_t(1));
    QVERIFY(replies[0]["reply"] == Json("Add the parser"));
    // The handler is removed once it has been called, which is why the repeated answer below adds
    // no second reply.
    QVERIFY(model->backgroundAcks.empty());
    QVERIFY(model->pending().has_value());
    // A second acknowledgement with the same id finds nobody waiting.
    model->applyAcknowledgement(R"({"requestId":"bg-1","reply":"again"})");
    QCOMPARE(replies.size(), std::size_t(1));
    model->applyAcknowledgement(ack(own));
    QVERIFY(!model->pending().has_value());
  }

  void a_double_tap_sends_once() {
    auto model = ready_model();
    model->sendAction("complete", model->snapshot().task("t1"));
    // Nothing has answered the first tap, so it is still pending and this call must add no message
    // to the record.
    model->sendAction("complete", model->snapshot().task("t1"));
    QCOMPARE(support::sent().size(), std::size_t(1));
    QCOMPARE(model->message(), std::string("Saving…"));
  }

  void start_sends_the_chosen_steps_id() {
    auto model = ready_model();
    QCOMPARE(model->selected(), std::optional<std::string>("t1"));
    // setStep takes a position counted from 0, while the message carries the step's id: position 1
    // goes out as "s2".
    model->setStep(1);
    model->startRound(model->selectedTask(), false);
    const Json message = last_sent();
    QCOMPARE(message["action"], Json("start"));
    QCOMPARE(message["taskId"], Json("t1"));
    QCOMPARE(message["step"], Json("s2"));
    QCOMPARE(message["minutes"], Json(25));
    QCOMPARE(message["mode"], Json("focus"));
    // The revision is the one of the applied snapshot, here the default of ready_model.
    QCOMPARE(message["revision"], Json(1));
    QCOMPARE(message["requestId"].get<std::string>().size(), std::size_t(36));
  }

  void a_step_beyond_the_ids_is_left_out() {
    auto model = ready_model();
    // Position 5 has no id in the snapshot. The round must still start, only without the "step"
    // key.
    model->setStep(5);
    model->startRound(model->selectedTask(), false);
    QVERIFY(!last_sent().contains("step"));
  }

  void nothing_is_sent_before_the_first_real_snapshot() {
    // Revision 0 marks a snapshot that isn't real yet: the action is refused with a message
    // instead of being sent.
    auto model = ready_model(0);
    model->startRound(model->selectedTask(), false);
    QVERIFY(support::sent().empty());
    QCOMPARE(model->message(), std::string("The workspace isn't ready yet. Please wait a moment."));
  }

  void a_late_acknowledgement_is_ignored() {
    auto model = ready_model();
    // Set before sending, so that the request is given the short time-out.
    model->actionTimeoutMs = 30;
    model->sendAction("complete", model->snapshot().task("t1"));
    const Json sent = last_sent();
    // The wait runs the event loop and ends as soon as the action is dropped. The 10 seconds are
    // only a ceiling for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(!model->pending(), 10000);
    const std::string timedOut =
        "The workspace didn't respond. The result is unknown; check the main window and try again.";
    QCOMPARE(model->message(), timedOut);
    // The id is right, but the request is no longer pending. The entity id is included so that an
    // answer taken by mistake would show in lastEntity() too.
    model->applyAcknowledgement(ack(sent, {{"entityId", "t1"}}));
    QCOMPARE(model->message(), timedOut);
    QVERIFY(!model->lastEntity());
  }

  void an_answer_for_another_request_is_ignored() {
    auto model = ready_model();
    model->sendAction("pause");
    model->applyAcknowledgement(R"({"requestId": "OTHER"})");
    QVERIFY(model->pending());
    model->applyAcknowledgement(R"({"error": "x"})");  // no id while one is pending
    QVERIFY(model->pending());
  }

  // The codes "stale" and "busy" replace the error's own text "x" with a fixed message, while an
  // error without a code is shown as it came. Only a successful start moves to tab 1; the other
  // rows stay on tab 0.
  void acknowledgements_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("tab");
    // The switch to the focus tab clears the toast (nothing is pending then).
    QTest::newRow("start") << "start"
                           << "{}"
                           << "" << 1;
    QTest::newRow("stale") << "start"
                           << R"({"error": "x", "code": "stale"})"
                           << "The workspace isn't ready or has changed. Please try again." << 0;
    QTest::newRow("busy") << "start"
                          << R"({"error": "x", "code": "busy"})"
                          << "Too many pending actions. Please try again shortly." << 0;
    QTest::newRow("front end's text") << "start" << QString::fromUtf8(R"({"error": "步骤已改变"})")
                                      << QString::fromUtf8("步骤已改变") << 0;
    QTest::newRow("null error is success") << "complete"
                                           << R"({"error": null})"
                                           << "Task completed" << 0;
    QTest::newRow("schedule") << "schedule"
                              << R"({"entityId": "b1"})"
                              << "Added to calendar" << 0;
  }
  void acknowledgements() {
    QFETCH(QString, action);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(int, tab);
    auto model = ready_model();
    model->sendAction(action.toStdString(), model->snapshot().task("t1"));
    // The row's answer becomes the extra fields, and the id is added from the message just sent,
    // so every row answers the pending request.
    model->applyAcknowledgement(ack(last_sent(), parse_json(answer.toStdString()).value()));
    QVERIFY(!model->pending());
    QCOMPARE(QString::fromStdString(model->message()), message);
    QCOMPARE(model->tab(), tab);
  }

  void a_duration_answer_sets_the_minutes() {
    auto model = ready_model();
    model->sendAction("duration", nullptr, std::nullopt, 40);
    // The answer names no minutes, so the 40 must come from the request the model remembers.
    model->applyAcknowledgement(ack(last_sent()));
    QCOMPARE(model->duration(), 40);
    QCOMPARE(model->message(), std::string("This round is now 40 min"));
  }

  void a_journal_answer_keeps_text_typed_meanwhile() {
    auto model = ready_model();
    model->journal() = "first";
    model->insertJournalImage("png");
    model->sendAction("journal", nullptr, model->journal());
    QCOMPARE(last_sent()["images"].size(), std::size_t(1));
    // The draft now differs from the text that was sent. The answer confirms only the older text,
    // so neither the draft nor its image may be cleared.
    model->journal() += " and more";
    model->applyAcknowledgement(ack(last_sent()));
    QVERIFY(!model->journal().empty());
    QCOMPARE(model->journalImages().size(), std::size_t(1));
  }
};

// A guiless main still gives the tests an event loop, which the time-out test waits on, without
// needing a display.
QTEST_GUILESS_MAIN(SenderTest)
#include "sender_test.moc"
