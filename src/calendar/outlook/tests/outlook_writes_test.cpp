// Outlook event writes end to end against the fake of Microsoft Graph:
// audited creates, updates and deletes of single events, of one occurrence
// and of a whole series, each recorded "uncertain" then "applied", their
// undo (a deleted event comes back under a new id and is found through its
// restore mark), an undo refused after a later edit, a retried create that
// finds its event by its creation mark, and the refusals that send nothing.
#include <gtest/gtest.h>

#include "outlook_fixture.h"
#include "write_rows.h"
#include "zarp/calendar/audit/audit_context.h"
#include "zarp/calendar/audit/remote_change.h"
#include "zarp/calendar/audit/undo_changes.h"
#include "zarp/calendar/audit/undo_safety.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/outlook_event_writes.h"
#include "zarp/calendar/testing/event_builders.h"
#include "zarp/calendar/write_policy/write_permission.h"
#include "zarp/calendar/writes/event_bodies.h"

namespace zarp::calendar::outlook {
namespace {

using calendar::testing::WriteRows;
using testing::graph_event;

// Saves, deletes and undoes events through the shared calendar commands, then compares the fake's
// events, the audit rows and the writes that were sent. Audited writes follow a fixed order:
// confirm records the proposal with the audit ids and the etags that were read, save or remove
// uses one of those ids, and undo takes the same id. The "work" calendar and the audit rows are
// the state shared by these steps. OutlookSeries replaces the events of "work" with a weekly
// master and its occurrences.
constexpr const char* kClientId = "0123456789abcdef0123456789abcdef";

Json j(const char* text) { return Json::parse(text); }

class OutlookWrites : public testing::OutlookFixture {
 protected:
  // The settings entry names "work" alone, and the last test relies on "team" not being writable.
  // The sign-in is valid, so no token refresh mixes with the writes.
  OutlookWrites() {
    store_credential(valid_credential());
    add_two_calendars();
    Json settings = Json::object();
    settings["outlook"] = WriteRows::provider_entry(testing::kAccount, "work");
    rows_.connections(settings);
    rows_.record_audit_trail();
  }

  // Records a proposal in the "applying" state. The versions map event ids of "work" to the etags
  // that were read, so a write can tell whether the event changed since. Take the etags just
  // before the call: one read before an earlier write may be out of date.
  void confirm(const std::vector<std::string>& audit_ids, const std::map<std::string, std::string>& versions = {},
               const std::string& proposal = "p1") {
    Json read = Json::object();
    for (const auto& [id, tag] : versions) read[read_version_key("outlook", "work", id)] = tag;
    rows_.proposal(proposal, "applying", dump_json(Json{{"outlook", testing::kAccount}}), dump_json(read));
    rows_.applying("op-" + proposal, proposal, audit_ids);
  }
  void put(Json event) {
    auto guard = graph_->lock();
    graph_->data().events["work"].push_back(std::move(event));
  }
  // Returns a copy, so the caller can inspect the event after the lock is released. Later changes
  // in the fake do not show in it.
  std::optional<Json> stored(const std::string& id) {
    auto guard = graph_->lock();
    for (const Json& e : graph_->data().events["work"])
      if (e.value("id", "") == id) return e;
    return std::nullopt;
  }
  // Plays a change made by another client: the member and the etag both move. The new etag is a
  // fixed text, so two edits in a row cannot be told apart by it.
  void edit(const std::string& id, const char* member, Json value) {
    auto guard = graph_->lock();
    for (Json& e : graph_->data().events["work"])
      if (e.value("id", "") == id) {
        e[member] = std::move(value);
        e["@odata.etag"] = "W/\"edited\"";
      }
  }
  // The event must exist: value() on an empty optional throws.
  std::string etag(const std::string& id) { return stored(id).value()["@odata.etag"].get<std::string>(); }
  size_t writes() {
    size_t n = 0;
    // The comparison adds 1 for a request other than GET and 0 for a GET, so lookups before a
    // write are not counted.
    for (const auto& r : graph_->graph_requests("/v1.0/me/calendars/")) n += r.method != "GET";
    return n;
  }
  size_t count(const std::string& method) {
    size_t n = 0;
    for (const auto& r : graph_->graph_requests("/v1.0/me/calendars/")) n += r.method == method;
    return n;
  }
  CalendarEventInput input(const std::string& title, const std::string& start, const std::string& end) {
    return calendar::testing::event_input("outlook", "work", title, start, end);
  }
  Result<RemoteEvent> save(const CalendarEventInput& in, const std::optional<std::string>& audit_id) {
    return save_event_blocking(SaveEventRequest{in, audit_id, std::string(testing::kAccount), std::nullopt},
                               google::google_env(), *env_);
  }
  Status remove(const std::string& id, const std::optional<RecurringChange>& change,
                const std::optional<std::string>& audit_id) {
    return delete_event_blocking(
        DeleteEventRequest{"outlook", "work", id, change, audit_id, std::string(testing::kAccount), std::nullopt},
        google::google_env(), *env_);
  }
  Status undo(const std::vector<std::string>& ids) { return undo_changes_blocking(ids, google::google_env(), *env_); }
  std::vector<std::string> statuses(const std::string& audit_id) {
    std::vector<std::string> out;
    // The list is held in a named variable so that it outlives the loop. Looping directly over
    // value() of the temporary result could leave the loop with a dangling reference.
    std::vector<RemoteChange> changes = load_audit_changes(audit_id).value();
    for (const RemoteChange& c : changes) out.push_back(c.status);
    return out;
  }

  // Built after the fixture base, whose database it uses, and before the constructor body above,
  // which already calls it.
  WriteRows rows_{provider_env_.db};
};

TEST_F(OutlookWrites, AnAuditedCreateIsMarkedRecordedAndUndone) {
  // The block, the input below and the mark on the created event carry the same creation id, which
  // ties the three together.
  rows_.block("b1", "outlook", "work", Json{{"remoteCreateId", kClientId}});
  confirm({"a1"});
  CalendarEventInput in = input("Focus", "2026-01-05T09:00:00Z", "2026-01-05T10:00:00Z");
  in.clientId = kClientId;
  in.zarpBlockId = "b1";
  Result<RemoteEvent> saved = save(in, std::string("a1"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->title, "Focus");
  std::optional<Json> created = stored(saved->eventId);
  ASSERT_TRUE(created);
  EXPECT_EQ(outlook_marker_value(*created, kMarkerCreateId), std::optional<std::string>(kClientId));
  // The first status is written while the outcome is still open, so an interrupted write leaves a
  // record that says so instead of none.
  EXPECT_EQ(rows_.audit_trail(), (std::vector<std::string>{"uncertain", "applied"}));
  RemoteChange record = load_audit_changes("a1").value().at(0);
  // The recorded address ends in the creation id, which is known before Graph has answered. The
  // undo can find the event from it through the creation mark.
  EXPECT_EQ(record.resource,
            "https://graph.microsoft.com/v1.0/me/calendars/work/events/0123456789abcdef0123456789abcdef");
  // Nothing existed before a create, so undoing it means deleting the event, as the next lines
  // check.
  EXPECT_TRUE(record.before.is_null());

  ASSERT_TRUE(undo({"a1"}).ok());
  EXPECT_FALSE(stored(saved->eventId));
  EXPECT_EQ(statuses("a1"), std::vector<std::string>{"undone"});
}

TEST_F(OutlookWrites, ARetriedCreateUpdatesTheEventItsFirstAttemptMade) {
  CalendarEventInput in = input("Focus", "2026-01-05T09:00:00Z", "2026-01-05T10:00:00Z");
  in.clientId = kClientId;
  ASSERT_TRUE(save(in, std::nullopt).ok());
  in.title = "Focus again";
  // The same clientId marks this as a retry. The save finds the event that carries the mark and
  // sends a PATCH; a second POST would leave the user with two events.
  Result<RemoteEvent> again = save(in, std::nullopt);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->title, "Focus again");
  EXPECT_EQ(count("POST"), 1u);
  EXPECT_EQ(count("PATCH"), 1u);
  auto guard = graph_->lock();
  EXPECT_EQ(graph_->data().events["work"].size(), 1u);
}

TEST_F(OutlookWrites, AnUpdateAndADeleteAreUndoneAndAnUndoOverALaterEditIsRefused) {
  put(graph_event("e1", "2026-01-06T09:00:00", "2026-01-06T10:00:00"));
  // The etag is read after put and before the save, so the recorded version matches what the fake
  // holds.
  confirm({"a1", "a2"}, {{"e1", etag("e1")}});
  CalendarEventInput in = input("Review", "2026-01-06T11:00:00Z", "2026-01-06T12:00:00Z");
  in.eventId = "e1";
  Result<RemoteEvent> saved = save(in, std::string("a1"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(stored("e1").value()["subject"], "Review");
  EXPECT_EQ(statuses("a1"), std::vector<std::string>{"applied"});

  // Changes a member the audited update is not about. The undo is refused all the same, since the
  // event is no longer in the state the update left it in.
  edit("e1", "location", Json{{"displayName", "Hall"}});
  const size_t before = writes();
  Status refused = undo({"a1"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), calendar::errors::kUndoUnsafe);
  // The refusal comes before anything is written, so the event is not left half restored.
  EXPECT_EQ(writes(), before);

  // A new proposal reads the edited event: its update is undone.
  confirm({"a2", "a3"}, {{"e1", etag("e1")}}, "p2");
  in.title = "Review (moved)";
  Result<RemoteEvent> again = save(in, std::string("a3"));
  ASSERT_TRUE(again.ok()) << again.error();
  ASSERT_TRUE(undo({"a3"}).ok());
  // The undo goes back to the state just before a3, which is the "Review" of the first update and
  // not the event's original subject.
  EXPECT_EQ(stored("e1").value()["subject"], "Review");
  EXPECT_EQ(stored("e1").value()["location"]["displayName"], "Hall");  // the other edit stays

  // A delete, undone: the event comes back under a new id with a restore mark.
  confirm({"a2", "a3"}, {{"e1", etag("e1")}}, "p2");
  // The confirm above reads the etag once more, because the save and the undo since the last one
  // have both written to the event.
  ASSERT_TRUE(remove("e1", std::nullopt, std::string("a2")).ok());
  EXPECT_FALSE(stored("e1"));
  Status restored = undo({"a2"});
  ASSERT_TRUE(restored.ok()) << restored.error();
  Result<std::optional<RemoteEvent>> back = get_event_blocking(
      GetEventRequest{"outlook", "work", "e1", std::string(testing::kAccount)}, google::google_env(), *env_);
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_TRUE(back->has_value());
  EXPECT_EQ((*back)->title, "Review");
  EXPECT_EQ((*back)->eventId, "e1");  // still addressed by the id the calendar knew
  EXPECT_FALSE(stored("e1"));         // though Graph gave the event a new one
  {
    auto guard = graph_->lock();
    // The undo must create exactly one event, and "e1" survives just in its restore mark, which is
    // what the lookup above went by.
    ASSERT_EQ(graph_->data().events["work"].size(), 1u);
    EXPECT_EQ(outlook_marker_value(graph_->data().events["work"][0], kMarkerRestoreId),
              std::optional<std::string>("e1"));
  }
  EXPECT_EQ(statuses("a2"), std::vector<std::string>{"undone"});
}

class OutlookSeries : public OutlookWrites {
 protected:
  // The base constructor has already stored the sign-in, the calendars and the settings, so the
  // series goes into a calendar that exists.
  OutlookSeries() { put_series(); }
  // A weekly master "s1" and its three occurrences, in place of every event of "work".
  void put_series() {
    {
      // The inner block releases the lock before put is called, because put takes the lock itself.
      auto guard = graph_->lock();
      graph_->data().events["work"].clear();
    }
    Json master = graph_event("s1", "2026-01-05T09:00:00", "2026-01-05T09:30:00");
    master["type"] = "seriesMaster";
    master["subject"] = "Standup";
    master["originalStartTimeZone"] = "UTC";
    master["originalEndTimeZone"] = "UTC";
    // Three weekly occurrences from Monday 5 January fall on the 5th, 12th and 19th, the same days
    // the loop below adds. Change the range and the loop together.
    master["recurrence"] = j(R"({"pattern":{"type":"weekly","interval":1,"daysOfWeek":["monday"],
                                 "firstDayOfWeek":"sunday"},
                                 "range":{"type":"numbered","startDate":"2026-01-05","numberOfOccurrences":3,
                                          "recurrenceTimeZone":"UTC"}})");
    put(master);
    for (const char* day : {"05", "12", "19"}) {
      Json occurrence = graph_event(std::string("s1-") + day, std::string("2026-01-") + day + "T09:00:00",
                                    std::string("2026-01-") + day + "T09:30:00", "s1");
      occurrence["subject"] = "Standup";
      put(occurrence);
    }
  }
};

TEST_F(OutlookSeries, OneOccurrenceAndTheWholeSeriesAreChangedAndRestored) {
  // Takes the versions of the occurrence and of its master, so the proposal covers both events
  // involved in the change.
  confirm({"a1", "a2"}, {{"s1-12", etag("s1-12")}, {"s1", etag("s1")}});
  CalendarEventInput one = input("Standup (late)", "2026-01-12T10:00:00Z", "2026-01-12T10:30:00Z");
  one.eventId = "s1-12";
  // The last member is the start the occurrence had in the series, 09:00, and not the new 10:00
  // from the input. It says which occurrence is meant even when the change moves it.
  one.recurrence = RecurringChange{RecurringScope::this_event, "s1", "2026-01-12T09:00:00Z"};
  Result<RemoteEvent> changed = save(one, std::string("a1"));
  ASSERT_TRUE(changed.ok()) << changed.error();
  EXPECT_EQ(stored("s1-12").value()["subject"], "Standup (late)");
  // The master keeps its subject, so the other two occurrences are not touched by this save.
  EXPECT_EQ(stored("s1").value()["subject"], "Standup");
  ASSERT_TRUE(undo({"a1"}).ok());
  EXPECT_EQ(stored("s1-12").value()["subject"], "Standup");

  confirm({"a1", "a2"}, {{"s1", etag("s1")}});
  CalendarEventInput all = input("Standup (all)", "2026-01-12T09:00:00Z", "2026-01-12T09:30:00Z");
  // The input still names the occurrence the user opened. The scope below redirects the write to
  // the master "s1", whose etag is the one confirmed above.
  all.eventId = "s1-12";
  all.recurrence = RecurringChange{RecurringScope::all, "s1", "2026-01-12T09:00:00Z"};
  Result<RemoteEvent> series = save(all, std::string("a2"));
  ASSERT_TRUE(series.ok()) << series.error();
  EXPECT_EQ(series->eventId, "s1-12");  // the occurrence the change named, not the master
  EXPECT_EQ(stored("s1").value()["subject"], "Standup (all)");
  ASSERT_TRUE(undo({"a2"}).ok());
  EXPECT_EQ(stored("s1").value()["subject"], "Standup");
  // Two writes, each passing through three states in order. Their entries do not interleave,
  // because the first is undone before the second begins.
  EXPECT_EQ(rows_.audit_trail(),
            (std::vector<std::string>{"uncertain", "applied", "undone", "uncertain", "applied", "undone"}));
}

// Deleting one occurrence removes only it; deleting the whole series
// removes the master and with it every occurrence. The undo brings back
// what was deleted under a new id with a restore mark, found again through
// the id the calendar knew.
TEST_F(OutlookSeries, AnOccurrenceDeleteAndAWholeSeriesDeleteAreEachUndone) {
  // The event shown and the event deleted are separate members because they differ for a whole
  // series: the user picks "s1-12", but the master "s1" is what goes.
  struct Case {
    const char* name;
    const char* event_id;  // what the calendar showed
    RecurringScope scope;
    const char* deleted;  // the event the delete removed
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"one occurrence", "s1-12", RecurringScope::this_event, "s1-12", {"s1", "s1-05", "s1-19"}},
      {"the whole series", "s1-12", RecurringScope::all, "s1", {}},
  };
  auto ids_in_work = [&] {
    std::vector<std::string> ids;
    auto guard = graph_->lock();
    for (const Json& e : graph_->data().events["work"]) ids.push_back(e.value("id", ""));
    return ids;
  };
  // Taken from the series the fixture has just built, this is the starting state that later rounds
  // must match.
  const std::vector<std::string> whole = ids_in_work();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before left a restored event under a new id, so the series is rebuilt and then
    // compared with the starting state.
    put_series();
    ASSERT_EQ(ids_in_work(), whole);
    const std::string audit_id = "d" + std::to_string(++n);
    // The confirmed version is that of the event the delete will hit: "s1-12" in the first case,
    // the master in the second.
    confirm({audit_id}, {{c.deleted, etag(c.deleted)}});
    // Copied before the delete, since the fake no longer holds the event afterwards and the
    // restored one is compared with it.
    const Json was = stored(c.deleted).value();
    Status deleted = remove(c.event_id, RecurringChange{c.scope, "s1", "2026-01-12T09:00:00Z"}, audit_id);
    ASSERT_TRUE(deleted.ok()) << deleted.error();
    EXPECT_EQ(ids_in_work(), c.left);
    std::vector<RemoteChange> recorded = load_audit_changes(audit_id).value();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].status, kChangeApplied);
    EXPECT_EQ(recorded[0].resource,
              std::string("https://graph.microsoft.com/v1.0/me/calendars/work/events/") + c.deleted);
    // The record keeps the deleted event itself, and without that an undo would have nothing to
    // build the event from.
    EXPECT_EQ(recorded[0].before["subject"], "Standup");

    Status restored = undo({audit_id});
    ASSERT_TRUE(restored.ok()) << restored.error();
    Result<std::optional<RemoteEvent>> back = get_event_blocking(
        GetEventRequest{"outlook", "work", c.deleted, std::string(testing::kAccount)}, google::google_env(), *env_);
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_TRUE(back->has_value());
    EXPECT_EQ((*back)->eventId, c.deleted);
    EXPECT_EQ((*back)->title, "Standup");
    std::optional<Json> comeback;
    {
      auto guard = graph_->lock();
      // The new id is not known here, so the restored event is recognised by its mark, which holds
      // the id of the deleted one.
      for (const Json& e : graph_->data().events["work"])
        if (outlook_marker_value(e, kMarkerRestoreId) == std::optional<std::string>(c.deleted)) comeback = e;
    }
    ASSERT_TRUE(comeback);
    EXPECT_EQ((*comeback)["subject"], "Standup");
    // The first 19 characters are the date and time down to the second, such as
    // "2026-01-12T09:00:00". A fraction or suffix after them may differ without being a different
    // start.
    EXPECT_EQ((*comeback)["start"]["dateTime"].get<std::string>().substr(0, 19),
              was["start"]["dateTime"].get<std::string>().substr(0, 19));
    // A restored master must repeat again, while a restored occurrence comes back as a single
    // event. The contains test goes first because the copy is const and reading a missing member
    // of it is not allowed.
    EXPECT_EQ(comeback->contains("recurrence"), was.contains("recurrence") && !was["recurrence"].is_null());
    EXPECT_EQ(statuses(audit_id), std::vector<std::string>{"undone"});
  }
}

TEST_F(OutlookSeries, TheFollowingOccurrencesAndUnwritableCalendarsAreRefusedWithoutARequest) {
  CalendarEventInput following = input("Standup (later)", "2026-01-12T10:00:00Z", "2026-01-12T10:30:00Z");
  following.eventId = "s1-12";
  following.recurrence = RecurringChange{RecurringScope::following, "s1", "2026-01-12T09:00:00Z"};
  Result<RemoteEvent> saved = save(following, std::nullopt);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), calendar::errors::kOutlookNoFollowingSave);
  // Reuses the scope of the refused save. Save and delete report separate errors, so each has to
  // be checked.
  Status deleted = remove("s1-12", following.recurrence, std::nullopt);
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error(), calendar::errors::kOutlookNoFollowingDelete);
  // Counts requests other than GET, so this shows that nothing was changed, whatever was read.
  EXPECT_EQ(writes(), 0u);

  // "team" is read-only in the settings: the policy refuses before any request.
  CalendarEventInput elsewhere =
      calendar::testing::event_input("outlook", "team", "X", "2026-01-05T09:00:00Z", "2026-01-05T10:00:00Z");
  elsewhere.clientId = kClientId;
  // The total covers reads as well as writes, which makes this stricter than writes(): the policy
  // has to refuse before even a lookup by creation mark goes out.
  const size_t requests = graph_->requests().size();
  Result<RemoteEvent> refused = save(elsewhere, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), calendar::errors::kCalendarNotWritable);
  EXPECT_EQ(graph_->requests().size(), requests);
}

}  // namespace
}  // namespace zarp::calendar::outlook
