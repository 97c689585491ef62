// Google event writes end to end against a stateful fake of the Calendar API:
// audited creates, updates and deletes of single events, of one occurrence,
// of the following occurrences (the series split, resumed after a failure in
// its middle) and of whole series, each recorded "uncertain" then "applied",
// and their undo; writes the policy refuses send no request at all.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "cache_test_db.h"
#include "fake_google_calendar.h"
#include "google_fixture.h"
#include "write_rows.h"
#include "zarp/base/json_read.h"
#include "zarp/calendar/audit/audit_lock.h"
#include "zarp/calendar/audit/remote_change.h"
#include "zarp/calendar/audit/undo_changes.h"
#include "zarp/calendar/audit/undo_safety.h"
#include "zarp/calendar/google/google_recurring_writes.h"
#include "zarp/calendar/testing/event_builders.h"
#include "zarp/calendar/write_policy/block_links.h"
#include "zarp/calendar/write_policy/write_confirmation.h"
#include "zarp/calendar/write_policy/write_permission.h"
#include "zarp/calendar/write_policy/write_policy.h"
#include "zarp/calendar/writes/event_bodies.h"

namespace zarp::calendar::google {
namespace {

using calendar::testing::WriteRows;
using testing::FakeGoogleCalendar;
using testing::FakeRequest;
using testing::FakeResponse;

// The proposals below spell this account out again in their JSON, so the two must change together.
constexpr const char* kAccount = "me@example.com";
// Thirty-two hex characters. The first test repeats them in the block's remoteCreateId and in the
// expected resource address.
constexpr const char* kClientId = "0123456789abcdef0123456789abcdef";
// An occurrence id is the series id, an underscore and the slot's start in UTC: the second weekly
// slot after 2 March is 9 March, the third 16 March.
constexpr const char* kSeriesOccurrence2 = "s1_20260309T090000Z";
constexpr const char* kSeriesOccurrence3 = "s1_20260316T090000Z";

Json j(const char* text) { return Json::parse(text); }

// Six Mondays at 09:00 UTC: 2, 9, 16, 23 and 30 March and 6 April. The counts in the tests follow
// from this: a cut before 16 March leaves two here and four for the new series.
Json weekly_series() {
  return j(R"({"id":"s1","summary":"Standup","start":{"dateTime":"2026-03-02T09:00:00Z","timeZone":"UTC"},
               "end":{"dateTime":"2026-03-02T09:30:00Z","timeZone":"UTC"},"recurrence":["RRULE:FREQ=WEEKLY;COUNT=6"]})");
}

// Keeps the order in which the records were loaded, which the tests compare as well as the values.
std::vector<std::string> statuses(const std::vector<RemoteChange>& changes) {
  std::vector<std::string> out;
  for (const RemoteChange& c : changes) out.push_back(c.status);
  return out;
}

// Gives a missing event and one without a title different texts, so a failed comparison shows
// which it was.
std::string summary_of(const std::optional<Json>& event) {
  if (!event) return "(none)";
  const Json* s = find_member(*event, "summary");
  return s && s->is_string() ? s->get<std::string>() : "(untitled)";
}

// Shared ground of the tests: a fake calendar server, connection settings that select two
// calendars, and database rows for the proposal, operation and blocks the write policy looks at.
// Tests arrange rows and events first, write through save, remove or undo, then compare the fake's
// state with the audit records.
class GoogleWrites : public testing::GoogleFixture {
 protected:
  GoogleWrites() {
    store_secret(valid_secret());
    fake_->add_calendar("work");
    fake_->add_calendar("shared", false);
    // The handler captures this local copy, not the member through `this`, so it keeps the fake
    // alive by itself.
    std::shared_ptr<FakeGoogleCalendar> fake = fake_;
    serve([fake](const FakeRequest& r) { return (*fake)(r); });
    Json settings = Json::object();
    settings["google"] = WriteRows::provider_entry(kAccount, "work");
    settings["google"]["calendars"].push_back(j(R"({"id":"shared","writable":true})"));
    settings["google"]["selectedIds"].push_back("shared");
    rows_.connections(settings);
  }

  // An AI proposal in its write stage: its operation lists the audit ids,
  // and the proposal read the given event versions.
  void confirm(const std::vector<std::string>& audit_ids, const std::map<std::string, std::string>& versions = {}) {
    // The versions are keyed by provider, calendar and event together. An event left out of
    // `versions` gets no entry, so the proposal holds no version for it.
    Json read = Json::object();
    for (const auto& [event, tag] : versions) read[read_version_key("google", "work", event)] = tag;
    rows_.proposal("p1", "applying", R"({"google":"me@example.com"})", dump_json(read));
    rows_.applying("op1", "p1", audit_ids);
  }
  // Reads the current tag, so call it after the last arranging edit. It throws when the fake has
  // no such event.
  std::string tag(const std::string& id) { return fake_->get("work", id).value()["etag"].get<std::string>(); }

  // Notes the audit records of `audit_id` whenever the fake receives a write.
  void watch_records(const std::string& audit_id) {
    // The hook runs while the fake handles the request, so the note shows what was in the database
    // before the write had its answer. Reads are skipped, which leaves one entry for each write.
    fake_->on_request([this, audit_id](const FakeRequest& r) {
      if (r.method == "GET") return;
      Result<std::vector<RemoteChange>> now = load_audit_changes(audit_id);
      // Requests may be handled on another thread than the test's, so the notes are added and read
      // under one mutex.
      std::lock_guard lock(seen_mutex_);
      // A failed load is noted as its error text. The comparison then fails and shows the reason,
      // where an empty list would hide it.
      seen_during_write_.push_back(now.ok() ? statuses(*now) : std::vector<std::string>{now.error()});
    });
  }
  std::vector<std::vector<std::string>> seen_during_write() {
    std::lock_guard lock(seen_mutex_);
    return seen_during_write_;
  }
  std::vector<RemoteChange> records(const std::string& audit_id) { return load_audit_changes(audit_id).value(); }

  CalendarEventInput input(const std::string& title, const std::string& start, const std::string& end) {
    return calendar::testing::event_input("google", "work", title, start, end);
  }
  // Without an audit id this is the user's own write; with one it is a change from a proposal,
  // which must find its operation and leaves audit records. The expected account is kAccount in
  // both cases, so a test provokes a mismatch through the settings.
  Result<RemoteEvent> save(const CalendarEventInput& in, const std::optional<std::string>& audit_id,
                           const std::optional<std::vector<Json>>& blocks = std::nullopt) {
    return save_event_blocking(SaveEventRequest{in, audit_id, std::string(kAccount), blocks}, *env_);
  }
  // No `change` means a single event. For a series it carries the scope, the series id and the
  // slot's original start.
  Status remove(const std::string& event_id, const std::optional<RecurringChange>& change,
                const std::optional<std::string>& audit_id) {
    return delete_event_blocking(
        DeleteEventRequest{"google", "work", event_id, change, audit_id, std::string(kAccount), std::nullopt}, *env_);
  }
  Status undo(const std::vector<std::string>& ids) { return undo_changes_blocking(ids, *env_); }

  calendar::testing::CacheTestDb db_;
  // Built from db_, so it must stay declared after it: members are initialised in order of
  // declaration and destroyed in reverse.
  WriteRows rows_{db_};
  std::shared_ptr<FakeGoogleCalendar> fake_ = std::make_shared<FakeGoogleCalendar>();
  std::mutex seen_mutex_;
  std::vector<std::vector<std::string>> seen_during_write_;
};

// Follows one record through its whole life: uncertain while the POST is under way, applied with
// the created event as its after-state, undone once the event is deleted again.
TEST_F(GoogleWrites, AnAuditedCreateIsRecordedUncertainThenAppliedAndItsUndoDeletesTheEvent) {
  // The block's link already names the id the create will use. It has to equal the clientId set
  // below, because the write names this block.
  rows_.block("b1", "google", "work", j(R"({"remoteCreateId":"0123456789abcdef0123456789abcdef"})"));
  confirm({"a1"});
  watch_records("a1");
  CalendarEventInput in = input("Focus", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
  in.clientId = kClientId;
  in.zarpBlockId = "b1";
  Result<RemoteEvent> saved = save(in, std::string("a1"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->eventId, kClientId);
  EXPECT_EQ(summary_of(fake_->get("work", kClientId)), "Focus");
  // One entry with one status: a single write reached the fake, and its record was already stored
  // by then. If the process died before the answer, the record would still tell of the write.
  EXPECT_EQ(seen_during_write(), (std::vector<std::vector<std::string>>{{"uncertain"}}));
  std::vector<RemoteChange> done = records("a1");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].status, kChangeApplied);
  // Nothing existed before the create, so undoing it means deleting the event, as the DELETE below
  // shows.
  EXPECT_TRUE(done[0].before.is_null());
  EXPECT_EQ(done[0].resource,
            "https://www.googleapis.com/calendar/v3/calendars/work/events/0123456789abcdef0123456789abcdef");
  EXPECT_EQ(done[0].after.value()["id"], kClientId);
  EXPECT_EQ(done[0].account, std::optional<std::string>(kAccount));
  EXPECT_EQ(db_.count("provider = 'google'"), 1);  // the saved event is cached at once

  ASSERT_TRUE(undo({"a1"}).ok());
  EXPECT_FALSE(fake_->get("work", kClientId));
  EXPECT_EQ(records("a1")[0].status, kChangeUndone);
  EXPECT_EQ(fake_->writes().back().method, "DELETE");
  EXPECT_TRUE(undo({"a1"}).ok());  // nothing left to undo: no request
  EXPECT_EQ(fake_->count("DELETE"), 1u);
}

// The undo puts back the state before the write only while the event still looks as the write left
// it; otherwise it refuses and changes nothing.
TEST_F(GoogleWrites, AnUpdateAndADeleteAreUndoneAndAnUndoOverALaterEditIsRefused) {
  fake_->put("work", j(R"({"id":"e1","summary":"Review","location":"Room 1",
                            "start":{"dateTime":"2026-03-03T09:00:00Z"},"end":{"dateTime":"2026-03-03T10:00:00Z"}})"));
  // One operation covers both audit ids. The tag is the event's present one; the delete further
  // down needs a fresh one, since the update and its undo come in between.
  confirm({"a1", "a2"}, {{"e1", tag("e1")}});
  CalendarEventInput in = input("Review (moved)", "2026-03-03T11:00:00Z", "2026-03-03T12:00:00Z");
  in.eventId = "e1";
  ASSERT_TRUE(save(in, std::string("a1")).ok());
  EXPECT_EQ(summary_of(fake_->get("work", "e1")), "Review (moved)");

  // An edit from elsewhere, to a field the audited update did not aim at. It is still enough to
  // refuse the undo, which would otherwise overwrite it.
  fake_->edit("work", "e1", j(R"({"location":"Hall"})"));
  const size_t writes = fake_->writes().size();
  Status refused = undo({"a1"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), calendar::errors::kUndoUnsafe);
  EXPECT_EQ(fake_->writes().size(), writes);
  // The refusal leaves the record applied, so the same undo can be tried again below.
  EXPECT_EQ(records("a1")[0].status, kChangeApplied);

  // With the location back to its old value the undo is accepted, although the event was edited
  // twice since the write: what counts is the content, not that nobody touched it.
  fake_->edit("work", "e1", j(R"({"location":"Room 1"})"));
  ASSERT_TRUE(undo({"a1"}).ok());
  EXPECT_EQ(summary_of(fake_->get("work", "e1")), "Review");
  EXPECT_EQ(fake_->get("work", "e1").value()["start"]["dateTime"], "2026-03-03T09:00:00Z");

  // A delete: the proposal read the event's version when it was made.
  rows_.proposal("p1", "applying", R"({"google":"me@example.com"})",
                 dump_json(Json{{read_version_key("google", "work", "e1"), tag("e1")}}));
  // Installed only now, so the update and its undo are not among the noted writes and the delete's
  // note stands alone.
  watch_records("a2");
  ASSERT_TRUE(remove("e1", std::nullopt, std::string("a2")).ok());
  EXPECT_FALSE(fake_->get("work", "e1"));
  EXPECT_EQ(seen_during_write(), (std::vector<std::vector<std::string>>{{"uncertain"}}));
  RemoteChange deleted = records("a2").at(0);
  EXPECT_EQ(deleted.status, kChangeApplied);
  EXPECT_FALSE(deleted.after);  // the event is gone: its after-state is null, which reads as absent
  ASSERT_TRUE(undo({"a2"}).ok());
  EXPECT_EQ(summary_of(fake_->get("work", "e1")), "Review");
  EXPECT_EQ(fake_->writes().back().method, "POST");  // brought back under its old id
}

// A change with the scope this_event must leave the series and its other slots alone, and its undo
// must bring back the slot's old state.
TEST_F(GoogleWrites, OneOccurrenceIsChangedDeletedAndRestored) {
  fake_->put("work", weekly_series());
  const std::string occurrence = kSeriesOccurrence2;
  const std::string original = "2026-03-09T09:00:00+00:00";
  // The version is filed under the occurrence's id but carries the series' tag. After the first
  // change and its undo, the delete below reads the occurrence's own tag instead.
  confirm({"a1", "a2"}, {{occurrence, tag("s1")}});
  CalendarEventInput in = input("Standup (late)", "2026-03-09T10:00:00Z", "2026-03-09T10:30:00Z");
  in.eventId = occurrence;
  // `original` names the slot by the start the rule gives it, 09:00, not by the new start of
  // 10:00. The slot is still found by it after the move.
  in.recurrence = RecurringChange{RecurringScope::this_event, "s1", original};
  Result<RemoteEvent> saved = save(in, std::string("a1"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->recurringEventId, std::optional<std::string>("s1"));
  std::vector<Json> live = fake_->instances("work", "s1");
  // Still six: the changed occurrence replaces its slot and is not added beside it. Index 1 is 9
  // March, and index 2 shows that the next week kept its title.
  ASSERT_EQ(live.size(), 6u);
  EXPECT_EQ(live[1]["summary"], "Standup (late)");
  EXPECT_EQ(live[2]["summary"], "Standup");
  EXPECT_EQ(records("a1").at(0).status, kChangeApplied);
  ASSERT_TRUE(undo({"a1"}).ok());
  EXPECT_EQ(fake_->instances("work", "s1")[1]["summary"], "Standup");

  rows_.proposal("p1", "applying", R"({"google":"me@example.com"})",
                 dump_json(Json{{read_version_key("google", "work", occurrence), tag(occurrence)}}));
  ASSERT_TRUE(remove(occurrence, RecurringChange{RecurringScope::this_event, "s1", original}, std::string("a2")).ok());
  // Six slots less the deleted one; the undo brings the count back to six.
  EXPECT_EQ(fake_->instances("work", "s1").size(), 5u);
  ASSERT_TRUE(undo({"a2"}).ok());
  EXPECT_EQ(fake_->instances("work", "s1").size(), 6u);
}

// The change is entered on the second occurrence but applies to the whole rule, so its new time
// has to be carried over to the first.
TEST_F(GoogleWrites, TheWholeSeriesIsChangedAndRestored) {
  fake_->put("work", weekly_series());
  confirm({"a1"}, {{"s1", tag("s1")}});
  // The slot of 9 March moves from 09:00 to 11:00, two hours later. The series start therefore
  // moves from 2 March 09:00 to 2 March 11:00, not to 9 March, and all six occurrences stay.
  CalendarEventInput in = input("Standup (new time)", "2026-03-09T11:00:00Z", "2026-03-09T11:30:00Z");
  in.eventId = kSeriesOccurrence2;
  in.recurrence = RecurringChange{RecurringScope::all, "s1", "2026-03-09T09:00:00+00:00"};
  Result<RemoteEvent> saved = save(in, std::string("a1"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->start, "2026-03-09T11:00:00+00:00");  // the occurrence at the new start, not the series
  std::vector<Json> live = fake_->instances("work", "s1");
  ASSERT_EQ(live.size(), 6u);
  for (const Json& occurrence : live) EXPECT_EQ(occurrence["summary"], "Standup (new time)");
  EXPECT_EQ(live[0]["start"]["dateTime"], "2026-03-02T11:00:00+00:00");
  // One record, since the whole series is changed by a single audited write; the split below needs
  // two.
  EXPECT_EQ(statuses(records("a1")), std::vector<std::string>{"applied"});

  ASSERT_TRUE(undo({"a1"}).ok());
  live = fake_->instances("work", "s1");
  EXPECT_EQ(live[0]["summary"], "Standup");
  EXPECT_EQ(live[0]["start"]["dateTime"], "2026-03-02T09:00:00+00:00");
}

// The split is two writes: a new series from the chosen slot on, then the old rule cut before that
// slot. The undo has to reverse both, or occurrences would be doubled or lost.
TEST_F(GoogleWrites, TheFollowingOccurrencesSplitTheSeriesAndTheUndoJoinsItAgain) {
  fake_->put("work", weekly_series());
  confirm({"a1"}, {{"s1", tag("s1")}});
  CalendarEventInput in = input("Standup (later)", "2026-03-16T10:00:00Z", "2026-03-16T10:30:00Z");
  in.eventId = kSeriesOccurrence3;
  // 09:00 is the slot where the series is cut; the 10:00 in the input is where the new series
  // starts.
  in.recurrence = RecurringChange{RecurringScope::following, "s1", "2026-03-16T09:00:00+00:00"};
  Result<RemoteEvent> saved = save(in, std::string("a1"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  // The new series' id is the first 32 characters of an id computed from the input, so the test
  // can work it out without asking the server.
  const std::string new_id = google_operation_id(in).substr(0, 32);
  EXPECT_EQ(saved->recurringEventId, std::optional<std::string>(new_id));
  // Left are 2 and 9 March; the other four, 16, 23 and 30 March and 6 April, belong to the new
  // series. Together they make the original six.
  EXPECT_EQ(fake_->instances("work", "s1").size(), 2u);
  std::vector<Json> future = fake_->instances("work", new_id);
  ASSERT_EQ(future.size(), 4u);
  EXPECT_EQ(future[0]["start"]["dateTime"], "2026-03-16T10:00:00+00:00");
  EXPECT_EQ(future[0]["summary"], "Standup (later)");
  EXPECT_EQ(statuses(records("a1")), (std::vector<std::string>{"applied", "applied"}));  // POST, then the cut

  ASSERT_TRUE(undo({"a1"}).ok());
  // Six again in the old series and no new one: both halves of the split were undone.
  EXPECT_EQ(fake_->instances("work", "s1").size(), 6u);
  EXPECT_FALSE(fake_->get("work", new_id));
}

// First attempt and retry must pass the same change, because the operation id, and with it the new
// series' id, is computed from this input.
CalendarEventInput following_change() {
  CalendarEventInput in = calendar::testing::event_input("google", "work", "Standup (later)", "2026-03-16T10:00:00Z",
                                                         "2026-03-16T10:30:00Z");
  in.eventId = kSeriesOccurrence3;
  in.recurrence = RecurringChange{RecurringScope::following, "s1", "2026-03-16T09:00:00+00:00"};
  return in;
}

// The question mark right after the id keeps occurrence ids such as s1_20260309T090000Z from
// matching, and the method leaves out reads and the POST of the new series.
bool is_series_cut(const FakeRequest& r) {
  return r.method == "PATCH" && r.target.find("/events/s1?") != std::string::npos;
}

// Run by the user (no audit id) and by a confirmed proposal: the audited run
// records the lost cut "uncertain", and the retry's own record of it settles
// that write, so nothing is left uncertain once the split is whole.
TEST_F(GoogleWrites, ASplitInterruptedInItsMiddleIsFinishedByTheRetryWithoutASecondSeries) {
  struct Case {
    const char* name;
    std::optional<std::string> audit_id;
    int unreadable_reads;                  // GETs of the old series answered 503 after the lost cut
    std::vector<std::string> after_first;  // statuses of the audit records
    std::vector<std::string> after_retry;
  };
  const std::vector<Case> cases = {
      // The split's own read of the series (three tries).
      {"unaudited", std::nullopt, 3, {}, {}},
      // The audit's read of the state after the cut comes first (three more).
      // The new series' create, the cut lost on the way; then the cut again.
      {"audited", std::string("a1"), 6, {"applied", "uncertain"}, {"applied", "uncertain", "applied"}},
  };
  // One database a process: each case starts from the fixture's rows, with
  // no audit records, proposals or stored split plans left by the one before.
  calendar::testing::CacheTestDb& db = db_;
  WriteRows& rows = rows_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.exec("DELETE FROM ai_remote_changes");
    db.exec("DELETE FROM proposals");
    db.exec("DELETE FROM ai_operation_history");
    // IF EXISTS, because the table need not be there when the first case starts.
    db.exec("DROP TABLE IF EXISTS google_series_operations");
    // A new fake for each case, so the counts of POSTs and writes start at zero. The fixture's
    // fake_ and its tag() helper are not used here, which is why the version is read from this
    // one.
    auto fake = std::make_shared<FakeGoogleCalendar>();
    fake->add_calendar("work");
    serve([fake](const FakeRequest& r) { return (*fake)(r); });
    fake->put("work", weekly_series());
    if (c.audit_id) {
      Json read = Json::object();
      read[read_version_key("google", "work", "s1")] = fake->get("work", "s1").value()["etag"];
      rows.proposal("p1", "applying", R"({"google":"me@example.com"})", dump_json(read));
      rows.applying("op1", "p1", {*c.audit_id});
    }
    // An unaudited run has no id to load records by, so it yields an empty list, matching the
    // empty expectations of its case.
    auto audit_statuses = [&] { return c.audit_id ? statuses(records(*c.audit_id)) : std::vector<std::string>{}; };

    const CalendarEventInput in = following_change();
    // The cut of the old series is lost on the way, and the series cannot be
    // read right afterwards: the first attempt cannot tell where it stopped.
    auto cut_sent = std::make_shared<std::atomic<bool>>(false);
    FakeResponse lost;
    lost.cut = true;
    // exchange returns the old value, so the first cut matches and sets the flag, while the
    // retry's cut finds it set and goes through.
    fake->intercept({[cut_sent](const FakeRequest& r) { return is_series_cut(r) && !cut_sent->exchange(true); }, lost});
    // Reads fail only once the cut was sent, so everything the first attempt reads before it is
    // answered normally. The number must use up all the tries of that attempt: one too few and it
    // could see where it stopped, one too many and the retry would meet a 503.
    fake->intercept({[cut_sent](const FakeRequest& r) {
                       return cut_sent->load() && r.method == "GET" && r.target.ends_with("/events/s1");
                     },
                     FakeResponse{503, {}, "{}"}, false, c.unreadable_reads});
    Result<RemoteEvent> first = save(in, c.audit_id);
    ASSERT_FALSE(first.ok());
    // Neither success nor a rollback: since the cut may have arrived, the new series stays and the
    // caller is told that the split is incomplete.
    EXPECT_EQ(first.error(), errors::kSplitIncomplete);
    const std::string new_id = google_operation_id(in).substr(0, 32);
    EXPECT_EQ(fake->instances("work", new_id).size(), 4u);  // the new series was made
    EXPECT_EQ(fake->instances("work", "s1").size(), 6u);    // the old one is still whole
    // The split's plan outlives the failed attempt. The retry goes on from it, which is why only
    // one POST is counted afterwards.
    EXPECT_EQ(db.text("SELECT CAST(COUNT(*) AS TEXT) FROM google_series_operations"), "1");
    EXPECT_EQ(audit_statuses(), c.after_first);

    Result<RemoteEvent> retried = save(in, c.audit_id);
    ASSERT_TRUE(retried.ok()) << retried.error();
    EXPECT_EQ(retried->recurringEventId, std::optional<std::string>(new_id));
    EXPECT_EQ(retried->start, "2026-03-16T10:00:00+00:00");
    // Counts both attempts together: the retry took over the new series made by the first and
    // created none of its own.
    EXPECT_EQ(fake->count("POST"), 1u);
    EXPECT_EQ(fake->instances("work", "s1").size(), 2u);
    EXPECT_EQ(fake->instances("work", new_id).size(), 4u);
    // The audited retry adds a third record and does not rewrite the second, which keeps its
    // status "uncertain". The check below shows that it no longer counts as open.
    EXPECT_EQ(audit_statuses(), c.after_retry);
    Result<UncertainRemoteChanges> left = load_uncertain_remote_changes();
    ASSERT_TRUE(left.ok()) << left.error();
    EXPECT_TRUE(left->uncertain.empty()) << left->uncertain.size();

    // The split itself, run once more for the same change, finds it done and
    // writes nothing. (A save would stop earlier: its occurrence is gone.)
    const size_t writes = fake->writes().size();
    // Goes straight to the recurring write, below the checks that save would run first.
    const GoogleWriteContext context{"work", "at-1", kAccount, *env_};
    Result<RemoteEvent> again = google_save_recurring_event(context, in, *in.recurrence);
    ASSERT_TRUE(again.ok()) << again.error();
    // The finished split still answers with the same event as the retry, though it sends no write.
    EXPECT_EQ(again->eventId, retried->eventId);
    EXPECT_EQ(fake->writes().size(), writes);
  }
}

// The counterpart of the lost cut: here the server clearly answers that the cut failed, so the old
// series is known to be whole and the new one can be taken back.
TEST_F(GoogleWrites, AFailedCutRollsTheNewSeriesBackAndTheRetryUsesAnotherId) {
  fake_->put("work", weekly_series());
  const CalendarEventInput in = following_change();
  // Only the first cut gets this answer; the retry's cut reaches the fake.
  fake_->intercept({is_series_cut, FakeResponse{500, {}, R"({"error":{"code":500,"message":"Backend Error"}})"}});
  Result<RemoteEvent> first = save(in, std::nullopt);
  ASSERT_FALSE(first.ok());
  // The text joins the HTTP status with the message from the error body, so both have to survive
  // the parsing.
  EXPECT_EQ(first.error(), "Google 请求失败（500）：Backend Error");
  const std::string first_id = google_operation_id(in).substr(0, 32);
  EXPECT_FALSE(fake_->get("work", first_id));  // rolled back
  EXPECT_EQ(fake_->instances("work", "s1").size(), 6u);

  Result<RemoteEvent> retried = save(in, std::nullopt);
  ASSERT_TRUE(retried.ok()) << retried.error();
  ASSERT_TRUE(retried->recurringEventId);
  // The same input would give first_id again, so the id of the retry cannot depend on the input
  // alone once a rollback has happened. It keeps the length of 32.
  EXPECT_NE(*retried->recurringEventId, first_id);
  EXPECT_EQ(retried->recurringEventId->size(), 32u);
  EXPECT_EQ(fake_->instances("work", *retried->recurringEventId).size(), 4u);
  EXPECT_EQ(fake_->instances("work", "s1").size(), 2u);
}

// Covers the two wide scopes of a delete: following shortens the rule and keeps the earlier
// occurrences, all removes the series itself.
TEST_F(GoogleWrites, DeletingFromAnOccurrenceOnEndsTheSeriesAndAllDeletesIt) {
  Json ended = weekly_series();
  ended["id"] = "s2";
  // UNTIL lies at midnight before 10 March, so the rule gives 2 and 9 March and has no slot on 16
  // March.
  ended["recurrence"] = Json::array({"RRULE:FREQ=WEEKLY;UNTIL=20260310T000000Z"});
  fake_->put("work", weekly_series());
  fake_->put("work", ended);
  // An occurrence moved out of s2 before s2 was ended, still there on its own.
  fake_->put("work", j(R"({"id":"s2_20260316T090000Z","recurringEventId":"s2","summary":"Moved",
                            "originalStartTime":{"dateTime":"2026-03-16T09:00:00+00:00"},
                            "start":{"dateTime":"2026-03-17T09:00:00Z"},"end":{"dateTime":"2026-03-17T09:30:00Z"}})"));
  const RecurringChange following{RecurringScope::following, "s1", "2026-03-16T09:00:00+00:00"};
  ASSERT_TRUE(remove(kSeriesOccurrence3, following, std::nullopt).ok());
  EXPECT_EQ(fake_->instances("work", "s1").size(), 2u);

  // Nothing of s2's rule is left from 2026-03-16 on: no request for it at all.
  const size_t writes = fake_->writes().size();
  // The id and the original start are those of the moved occurrence, whose slot lies after the
  // rule's end. The delete succeeds with nothing to cut.
  Status nothing = remove("s2_20260316T090000Z",
                          RecurringChange{RecurringScope::following, "s2", "2026-03-16T09:00:00+00:00"}, std::nullopt);
  ASSERT_TRUE(nothing.ok()) << nothing.error();
  EXPECT_EQ(fake_->writes().size(), writes);

  // Named by its first occurrence, but with the scope all the delete reaches s1 itself, already
  // shortened to two occurrences.
  ASSERT_TRUE(remove("s1_20260302T090000Z", RecurringChange{RecurringScope::all, "s1", "2026-03-02T09:00:00+00:00"},
                     std::nullopt)
                  .ok());
  EXPECT_FALSE(fake_->get("work", "s1"));
}

// Each case breaks one condition of the policy and expects its own error, so a check that stopped
// working cannot hide behind another.
TEST_F(GoogleWrites, AWriteThePolicyRefusesSendsNoRequest) {
  fake_->put("work", j(R"({"id":"e1","summary":"Review","start":{"dateTime":"2026-03-03T09:00:00Z"},
                            "end":{"dateTime":"2026-03-03T10:00:00Z"}})"));
  // Linked to the event "other", while the writes below aim at e1.
  rows_.block("b9", "google", "work", j(R"({"remoteEventId":"other"})"));
  struct Case {
    const char* name;
    // Runs after the common reset, so it only has to spoil what its case is about.
    std::function<void()> arrange;
    std::optional<std::string> audit_id;
    std::optional<std::string> block_id;
    const char* error;
  };
  // Writes the whole connection entry again, so the account and the write permission are always
  // set together.
  auto settings = [&](const std::string& account, bool can_write) {
    Json s = Json::object();
    s["google"] = WriteRows::provider_entry(account, "work");
    s["google"]["canWrite"] = can_write;
    rows_.connections(s);
  };
  const Case cases[] = {
      {"an AI change nobody confirmed", [] {}, std::string("a1"), std::nullopt,
       calendar::errors::kNoConfirmedOperation},
      {"a proposal no longer being written",
       [&] {
         confirm({"a1"}, {{"e1", tag("e1")}});
         // The operation still lists a1; only the proposal's stage is wrong, which sets this case
         // apart from the first one.
         rows_.proposal("p1", "confirmed", std::nullopt, std::nullopt);
       },
       std::string("a1"), std::nullopt, calendar::errors::kProposalNotApplying},
      {"the wrong account",
       [&] {
         confirm({"a1"}, {{"e1", tag("e1")}});
         // The connection now belongs to another account than the one save and remove pass as
         // expected.
         settings("you@example.com", true);
       },
       std::string("a1"), std::nullopt, calendar::errors::kAccountChanged},
      {"a read-only calendar",
       [&] {
         confirm({"a1"}, {{"e1", tag("e1")}});
         settings(kAccount, false);
       },
       std::string("a1"), std::nullopt, calendar::errors::kCalendarNotWritable},
      {"a block linked elsewhere",
       [&] {
         confirm({"a1"}, {{"e1", tag("e1")}});
       },
       std::string("a1"), std::string("b9"), calendar::errors::kBlockLinkChanged},
      {"a user's write naming a block linked elsewhere", [] {}, std::nullopt, std::string("b9"),
       calendar::errors::kBlockLinkChanged},
  };
  for (const Case& c : cases) {
    // Without these deletes the first case could find an operation for a1, and later cases would
    // inherit proposals from the ones before.
    db_.exec("DELETE FROM ai_operation_history");
    db_.exec("DELETE FROM proposals");
    settings(kAccount, true);
    c.arrange();
    CalendarEventInput in = input("Review (moved)", "2026-03-03T11:00:00Z", "2026-03-03T12:00:00Z");
    in.eventId = "e1";
    in.zarpBlockId = c.block_id;
    // Counts all requests, reads included: a refused write must not even fetch the event.
    const size_t before = requests().size();
    Result<RemoteEvent> saved = save(in, c.audit_id);
    ASSERT_FALSE(saved.ok()) << c.name;
    EXPECT_EQ(saved.error(), c.error) << c.name;
    if (c.audit_id && !c.block_id) {  // a delete names no block
      Status deleted = remove("e1", std::nullopt, c.audit_id);
      EXPECT_FALSE(deleted.ok()) << c.name;
    }
    EXPECT_EQ(requests().size(), before) << c.name << ": the refused write reached the server";
  }
  EXPECT_EQ(summary_of(fake_->get("work", "e1")), "Review");
  // The refusals come before anything is recorded, so a1 has no audit record after all the cases.
  EXPECT_TRUE(load_audit_changes("a1").value().empty());
}

// The policy is checked again after the event was read. Without that, a block edited during the
// read would be written out in its outdated form.
TEST_F(GoogleWrites, TheRecheckRightBeforeTheRequestStopsAWriteWhoseBlockChangedMeanwhile) {
  fake_->put("work", j(R"({"id":"e1","summary":"Review","start":{"dateTime":"2026-03-03T09:00:00Z"},
                            "end":{"dateTime":"2026-03-03T10:00:00Z"}})"));
  rows_.block("b1", "google", "work", j(R"({"remoteEventId":"e1","remoteAccount":"me@example.com"})"));
  confirm({"a1"}, {{"e1", tag("e1")}});
  // Someone edits the linked block while the write reads the event.
  fake_->on_request([this](const FakeRequest& r) {
    // The link stays the same and only the title changes, so the first check passes and it is the
    // block's content that stops the write. Only the read of e1 itself sets off the edit.
    if (r.method == "GET" && r.target.ends_with("/events/e1"))
      rows_.block("b1", "google", "work", j(R"({"remoteEventId":"e1","remoteAccount":"me@example.com"})"),
                  "Renamed meanwhile");
  });
  CalendarEventInput in = input("Review (moved)", "2026-03-03T11:00:00Z", "2026-03-03T12:00:00Z");
  in.eventId = "e1";
  in.zarpBlockId = "b1";
  Result<RemoteEvent> saved = save(in, std::string("a1"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), calendar::errors::kBlocksChangedBeforeWrite);
  EXPECT_EQ(fake_->writes().size(), 0u);
  std::vector<RemoteChange> left = records("a1");
  ASSERT_EQ(left.size(), 1u);
  // The record is stored before the last check, so a write stopped there leaves it uncertain and
  // without an after-state, although no write was sent.
  EXPECT_EQ(left[0].status, kChangeUncertain);
  EXPECT_FALSE(left[0].after);
}

}  // namespace
}  // namespace zarp::calendar::google
