// iCloud event writes against a real CalDAV server: Radicale answering for an
// iCloud CalDAV host (its certificate names the host, a connect-to mapping
// sends the host there), so every iCloud address check stays real. Audited
// creates, updates and deletes of single events, of one occurrence and of a
// whole series, each recorded "uncertain" then "applied", their undo, an undo
// refused after a later edit, and the retried create that finds its event.
#include <gtest/gtest.h>

#include <filesystem>

#include "provider_test_env.h"
#include "radicale_server.h"
#include "write_rows.h"
#include "zarp/calendar/audit/audit_context.h"
#include "zarp/calendar/audit/remote_change.h"
#include "zarp/calendar/audit/undo_changes.h"
#include "zarp/calendar/audit/undo_safety.h"
#include "zarp/calendar/caldav/ics_writer.h"
#include "zarp/calendar/icloud/icloud_event_resources.h"
#include "zarp/calendar/testing/event_builders.h"
#include "zarp/calendar/write_policy/write_confirmation.h"
#include "zarp/calendar/writes/event_bodies.h"
#include "zarp/calendar/writes/write_executor.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar {
namespace {

using testing::WriteRows;

constexpr const char* kHost = "p01-caldav.icloud.com";
// A user name without "@": Radicale spells its collections percent-encoded.
constexpr const char* kUser = "alice";
constexpr const char* kPassword = "abcd-efgh-ijkl-mnop";
constexpr const char* kClientId = "0123456789abcdef0123456789abcdef";
// The uid the tests expect for an event created with kClientId: the client id followed by
// "@zarp-calendar". The two constants have to change together.
constexpr const char* kCreatedUid = "0123456789abcdef0123456789abcdef@zarp-calendar";

// Wraps property lines in a calendar holding one VEVENT. The caller's last line has to end in
// CRLF, because END:VEVENT is appended directly and would otherwise be glued to that property.
std::string vevent(const std::string& lines) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zarp tests//EN\r\nBEGIN:VEVENT\r\nDTSTAMP:20260101T000000Z\r\n" +
         lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Saves, deletes and reads go through the blocking entry points with the real iCloud address,
// while put_resource() and resources() work on the Radicale side. That lets a test plant a
// resource, or count what is stored, independently of the code it exercises.
class IcloudWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    env.use_transport(server.ca_file().string(),
                      {std::string(kHost) + ":443:127.0.0.1:" + std::to_string(server.port())});
    server.add_calendar("work", "Work", "#FF8800FF");
    calendar = std::string("https://") + kHost + "/" + kUser + "/work/";
    // The login is stored under "icloud", whereas settings, events and audit rows call the
    // provider "apple". Its address is the user's folder, directly above `calendar`.
    env.store("icloud", credentials::icloud_login_to_json(
                            {kUser, kPassword, std::string("https://") + kHost + "/" + kUser + "/"}));
    Json settings = Json::object();
    settings["apple"] = WriteRows::provider_entry(kUser, calendar);
    rows.connections(settings);
    rows.record_audit_trail();
  }

  // Sets up the confirmed proposal that an audited write refers to: the account, the etag last
  // read for each uid in `versions`, and the audit ids the operation may use. A create passes no
  // versions since there is nothing to read yet. Call it again with a fresh etag before the next
  // audited write to an existing event; repeated calls reuse the ids p1 and op1.
  void confirm(const std::vector<std::string>& audit_ids, const std::map<std::string, std::string>& versions = {}) {
    Json read = Json::object();
    for (const auto& [uid, tag] : versions) read[read_version_key("apple", calendar, uid)] = tag;
    rows.proposal("p1", "applying", dump_json(Json{{"apple", kUser}}), dump_json(read));
    rows.applying("op1", "p1", audit_ids);
  }
  CalendarEventInput input(const std::string& title, const std::string& start, const std::string& end) {
    return testing::event_input("apple", calendar, title, start, end);
  }
  // Without an audit id no confirm() is needed; the tests that pass nullopt set up no proposal.
  Result<RemoteEvent> save(const CalendarEventInput& in, const std::optional<std::string>& audit_id) {
    return save_event_blocking(SaveEventRequest{in, audit_id, std::string(kUser), std::nullopt});
  }
  // `change` says which part of a series to delete. Leaving it out suits a single event; for a
  // repeating one the delete is refused with kIcloudPickDeleteScope.
  Status remove(const std::string& uid, const std::optional<RecurringChange>& change,
                const std::optional<std::string>& audit_id) {
    return delete_event_blocking(
        DeleteEventRequest{"apple", calendar, uid, change, audit_id, std::string(kUser), std::nullopt});
  }
  // A missing event gives nullopt without a failure, while a failed request gives nullopt and
  // marks the test failed. EXPECT is used because ASSERT cannot return from a function that yields
  // a value.
  std::optional<RemoteEvent> read(const std::string& uid) {
    Result<std::optional<RemoteEvent>> event = get_event_blocking(GetEventRequest{"apple", calendar, uid, kUser});
    EXPECT_TRUE(event.ok()) << event.error();
    return event.ok() ? *event : std::nullopt;
  }
  // Throws when the event is missing or has no etag, so use it for events that are known to exist.
  std::string etag(const std::string& uid) { return read(uid).value().etag.value(); }
  // Counts .ics files in Radicale's own storage folder, adding 1 or 0 per entry, so that other
  // files kept there do not count.
  size_t resources() {
    size_t n = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(server.folder() / "collections" / "collection-root" / kUser / "work"))
      n += entry.path().extension() == ".ics";
    return n;
  }
  // One status per remote change recorded under the audit id, as stored now; rows.audit_trail()
  // instead gives the history of statuses across writes.
  std::vector<std::string> statuses(const std::string& audit_id) {
    std::vector<std::string> out;
    std::vector<RemoteChange> changes = load_audit_changes(audit_id).value();
    for (const RemoteChange& c : changes) out.push_back(c.status);
    return out;
  }

  // Members are built in this order and destroyed in reverse: the server outlives the clients that
  // talk to it, and `rows` needs env.db to exist already.
  testing::RadicaleServer server{kUser, kPassword, {kHost}};
  testing::ProviderTestEnv env;
  WriteRows rows{env.db};
  std::string calendar;
};

TEST_F(IcloudWrites, APlainEventIsCreatedUpdatedDeletedAndEachChangeUndone) {
  // The block remembers the same id that the input carries as clientId, which ties the create to
  // this block.
  rows.block("b1", "apple", calendar, Json{{"remoteCreateId", kClientId}, {"remoteAccount", kUser}});
  confirm({"a1", "a2", "a3"});
  CalendarEventInput in = input("Focus", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
  in.clientId = kClientId;
  in.zarpBlockId = "b1";
  Result<RemoteEvent> created = save(in, std::string("a1"));
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->eventId, kCreatedUid);
  // The calendar was added as "#FF8800FF"; the event reports it without the last two digits.
  EXPECT_EQ(created->color, std::optional<std::string>("#FF8800"));  // its calendar's colour
  EXPECT_EQ(read(kCreatedUid).value().title, "Focus");
  EXPECT_EQ(rows.audit_trail(), (std::vector<std::string>{"uncertain", "applied"}));
  RemoteChange record = load_audit_changes("a1").value().at(0);
  // A null before-state records that the event did not exist, so undoing this change means
  // removing it.
  EXPECT_TRUE(record.before.is_null());
  // The uid has a plain "@", but the recorded address spells it "%40".
  EXPECT_EQ(record.resource, calendar + "0123456789abcdef0123456789abcdef%40zarp-calendar.ics");
  EXPECT_NE(record.intended["data"].get<std::string>().find("SUMMARY:Focus"), std::string::npos);
  EXPECT_TRUE(record.after.value()["etag"].is_string());

  // The event exists now, so the new confirmation has to name the version that was read.
  confirm({"a1", "a2", "a3"}, {{kCreatedUid, etag(kCreatedUid)}});
  CalendarEventInput update = input("Focus (moved)", "2026-03-02T11:00:00Z", "2026-03-02T12:00:00Z");
  update.eventId = kCreatedUid;
  update.etag = etag(kCreatedUid);
  ASSERT_TRUE(save(update, std::string("a2")).ok());
  EXPECT_EQ(read(kCreatedUid).value().title, "Focus (moved)");
  EXPECT_EQ(statuses("a2"), std::vector<std::string>{"applied"});
  // The update changed both title and time, and the undo has to bring back both: "Focus", and
  // 09:00 instead of 11:00.
  Status undone = undo_changes_blocking({"a2"});
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_EQ(read(kCreatedUid).value().title, "Focus");
  EXPECT_EQ(read(kCreatedUid).value().start, "2026-03-02T09:00:00Z");

  // The undo was itself a write to the server, so the etag is read anew instead of reusing the one
  // confirmed for a2.
  confirm({"a1", "a2", "a3"}, {{kCreatedUid, etag(kCreatedUid)}});
  ASSERT_TRUE(remove(kCreatedUid, std::nullopt, std::string("a3")).ok());
  EXPECT_FALSE(read(kCreatedUid));
  ASSERT_TRUE(undo_changes_blocking({"a3"}).ok());  // put back at its old address
  EXPECT_EQ(read(kCreatedUid).value().title, "Focus");
  // The undos of a2 and a3 brought the event back to what a1 had created, which is why this oldest
  // change can still be undone.
  ASSERT_TRUE(undo_changes_blocking({"a1"}).ok());  // and the create undone
  EXPECT_FALSE(read(kCreatedUid));
  // Looks at the server's storage, so a leftover resource that read() does not find would still
  // show.
  EXPECT_EQ(resources(), 0u);
  EXPECT_EQ(statuses("a1"), std::vector<std::string>{"undone"});
}

TEST_F(IcloudWrites, AnUndoOverALaterEditIsRefusedAndChangesNothing) {
  server.put_resource("work", "review.ics",
                      vevent("UID:review\r\nDTSTART:20260303T090000Z\r\nDTEND:20260303T100000Z\r\nSUMMARY:Review\r\n"));
  confirm({"a1"}, {{"review", etag("review")}});
  CalendarEventInput update = input("Review (moved)", "2026-03-03T11:00:00Z", "2026-03-03T12:00:00Z");
  update.eventId = "review";
  ASSERT_TRUE(save(update, std::string("a1")).ok());
  // Someone else edits the event afterwards.
  server.put_resource("work", "review.ics",
                      vevent("UID:review\r\nDTSTART:20260303T110000Z\r\nDTEND:20260303T120000Z\r\n"
                             "SUMMARY:Review (moved)\r\nLOCATION:Hall\r\n"));
  // The foreign edit keeps the title and times that a1 wrote and adds just a location. That single
  // extra property is enough to refuse the undo.
  Status refused = undo_changes_blocking({"a1"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), errors::kUndoUnsafe);
  EXPECT_EQ(read("review").value().location, std::optional<std::string>("Hall"));
  // A refused undo leaves the record "applied"; it is not used up by the attempt.
  EXPECT_EQ(statuses("a1"), std::vector<std::string>{"applied"});
}

TEST_F(IcloudWrites, OneOccurrenceAndTheWholeSeriesAreChangedAndRestored) {
  // A weekly series of six half-hour occurrences at 09:00 UTC: 2, 9, 16, 23 and 30 March and 6
  // April.
  server.put_resource("work", "standup.ics",
                      vevent("UID:standup\r\nDTSTART:20260302T090000Z\r\nDTEND:20260302T093000Z\r\n"
                             "RRULE:FREQ=WEEKLY;COUNT=6\r\nSUMMARY:Standup\r\n"));
  confirm({"a1", "a2", "a3"}, {{"standup", etag("standup")}});
  CalendarEventInput moved = input("Standup (late)", "2026-03-09T10:00:00Z", "2026-03-09T10:30:00Z");
  moved.eventId = "standup";
  // The time names the occurrence by its original start, 9 March 09:00, and not by the new start
  // of 10:00 given in the input.
  moved.recurrence = RecurringChange{RecurringScope::this_event, "standup", "2026-03-09T09:00:00Z"};
  Result<RemoteEvent> occurrence = save(moved, std::string("a1"));
  ASSERT_TRUE(occurrence.ok()) << occurrence.error();
  EXPECT_EQ(occurrence->title, "Standup (late)");
  // The original start marks the returned event as one occurrence of a series rather than the
  // series.
  EXPECT_TRUE(occurrence->originalStartTime);
  EXPECT_EQ(read("standup").value().title, "Standup");  // the series itself is unchanged
  ASSERT_TRUE(undo_changes_blocking({"a1"}).ok());

  // Both the occurrence change and its undo rewrote the resource that holds the series, so its
  // version is read again.
  confirm({"a1", "a2", "a3"}, {{"standup", etag("standup")}});
  // The times are those of the first occurrence. Ending at 09:45 instead of 09:30 lengthens the
  // series from 30 to 45 minutes.
  CalendarEventInput whole = input("Standup (all)", "2026-03-02T09:00:00Z", "2026-03-02T09:45:00Z");
  whole.eventId = "standup";
  whole.recurrence = RecurringChange{RecurringScope::all, "standup", "2026-03-02T09:00:00Z"};
  ASSERT_TRUE(save(whole, std::string("a2")).ok());
  EXPECT_EQ(read("standup").value().title, "Standup (all)");
  ASSERT_TRUE(undo_changes_blocking({"a2"}).ok());
  EXPECT_EQ(read("standup").value().title, "Standup");

  confirm({"a1", "a2", "a3"}, {{"standup", etag("standup")}});
  ASSERT_TRUE(remove("standup", RecurringChange{RecurringScope::this_event, "standup", "2026-03-16T09:00:00Z"},
                     std::string("a3"))
                  .ok());
  // A removed occurrence shows in the resource's text as an EXDATE, so the raw text is fetched
  // instead of the parsed event. The login needs no folder address here because the resource's
  // address is given in full.
  std::string text = icloud_get_event_resource({kUser, kPassword, ""}, calendar + "standup.ics").value()["data"];
  EXPECT_NE(text.find("EXDATE"), std::string::npos) << text;
  ASSERT_TRUE(undo_changes_blocking({"a3"}).ok());
  text = icloud_get_event_resource({kUser, kPassword, ""}, calendar + "standup.ics").value()["data"];
  EXPECT_EQ(text.find("EXDATE"), std::string::npos) << text;
  // The trail runs on through the whole test: three writes with three statuses each, in the order
  // they happened.
  EXPECT_EQ(rows.audit_trail(), (std::vector<std::string>{"uncertain", "applied", "undone", "uncertain", "applied",
                                                          "undone", "uncertain", "applied", "undone"}));
}

// Deleting one occurrence leaves the series with an EXDATE; deleting the
// whole series removes its resource. Each undo puts the series back as it
// was, at its old address.
TEST_F(IcloudWrites, AnOccurrenceDeleteAndAWholeSeriesDeleteAreEachUndone) {
  // Kept in one string because both cases must start from the same series, the second after the
  // first has been deleted and restored.
  const std::string series = vevent(
      "UID:standup\r\nDTSTART:20260302T090000Z\r\nDTEND:20260302T093000Z\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n"
      "SUMMARY:Standup\r\n");
  struct Case {
    const char* name;
    // The time is the original start of the occurrence: the third one, 16 March, in the first
    // case, and the series' own start when the scope is `all`.
    RecurringChange change;
    bool resource_left;  // after the delete
  };
  const std::vector<Case> cases = {
      {"one occurrence", {RecurringScope::this_event, "standup", "2026-03-16T09:00:00Z"}, true},
      {"the whole series", {RecurringScope::all, "standup", "2026-03-02T09:00:00Z"}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.put_resource("work", "standup.ics", series);
    // A separate id per case, "d1" then "d2", so that load_audit_changes finds exactly one change
    // for each.
    const std::string audit_id = "d" + std::to_string(++n);
    confirm({audit_id}, {{"standup", etag("standup")}});
    const std::string resource = calendar + "standup.ics";
    Status deleted = remove("standup", c.change, audit_id);
    ASSERT_TRUE(deleted.ok()) << deleted.error();
    // A resource that is gone comes back as a successful null rather than an error, so ok() is
    // checked first and null afterwards.
    Result<Json> after = icloud_get_event_resource({kUser, kPassword, ""}, resource);
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(!after->is_null(), c.resource_left);
    if (c.resource_left) {
      EXPECT_NE((*after)["data"].get<std::string>().find("EXDATE"), std::string::npos);
    }
    std::vector<RemoteChange> recorded = load_audit_changes(audit_id).value();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].status, kChangeApplied);
    EXPECT_EQ(recorded[0].resource, resource);
    // The before-state holds the full calendar text including the rule. After a whole-series
    // delete the server no longer has it, so the undo depends on this copy.
    EXPECT_NE(recorded[0].before["data"].get<std::string>().find("RRULE:FREQ=WEEKLY;COUNT=6"), std::string::npos);

    Status undone = undo_changes_blocking({audit_id});
    ASSERT_TRUE(undone.ok()) << undone.error();
    std::optional<RemoteEvent> back = read("standup");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, "Standup");
    const std::string text = icloud_get_event_resource({kUser, kPassword, ""}, resource).value()["data"];
    EXPECT_EQ(text.find("EXDATE"), std::string::npos) << text;
    EXPECT_NE(text.find("RRULE:FREQ=WEEKLY;COUNT=6"), std::string::npos) << text;
    // One file means that the series was put back under its old name and no second copy was made.
    EXPECT_EQ(resources(), 1u);
    EXPECT_EQ(statuses(audit_id), std::vector<std::string>{"undone"});
  }
}

TEST_F(IcloudWrites, IcloudRefusesTheFollowingOccurrencesBeforeWritingAnything) {
  server.put_resource("work", "standup.ics",
                      vevent("UID:standup\r\nDTSTART:20260302T090000Z\r\nDTEND:20260302T093000Z\r\n"
                             "RRULE:FREQ=WEEKLY;COUNT=6\r\nSUMMARY:Standup\r\n"));
  // Compared again at the end: an unchanged etag shows that none of the three refused requests
  // altered the series.
  const std::string before = etag("standup");
  CalendarEventInput following = input("Standup (later)", "2026-03-16T10:00:00Z", "2026-03-16T10:30:00Z");
  following.eventId = "standup";
  following.recurrence = RecurringChange{RecurringScope::following, "standup", "2026-03-16T09:00:00Z"};
  Result<RemoteEvent> saved = save(following, std::nullopt);
  ASSERT_FALSE(saved.ok());
  // Saving and deleting with the `following` scope are refused with different errors, so the two
  // checks are not interchangeable.
  EXPECT_EQ(saved.error(), errors::kIcsNoFollowing);
  Status deleted = remove("standup", following.recurrence, std::nullopt);
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error(), errors::kIcloudNoFollowingDelete);
  Status unscoped = remove("standup", std::nullopt, std::nullopt);
  EXPECT_EQ(unscoped.error(), errors::kIcloudPickDeleteScope);
  EXPECT_EQ(etag("standup"), before);
}

TEST_F(IcloudWrites, ARetriedCreateFindsItsEventAndAForeignResourceBlocksTheName) {
  rows.block("b1", "apple", calendar, Json{{"remoteCreateId", kClientId}});
  CalendarEventInput in = input("Focus", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
  in.clientId = kClientId;
  in.zarpBlockId = "b1";
  ASSERT_TRUE(save(in, std::nullopt).ok());
  in.title = "Focus again";
  // The same client id from the same block leads to the same resource, so the retry updates it:
  // the title changes and the count stays at one.
  ASSERT_TRUE(save(in, std::nullopt).ok());
  EXPECT_EQ(resources(), 1u);
  EXPECT_EQ(read(kCreatedUid).value().title, "Focus again");

  // Another block's retry may not take this event over.
  in.zarpBlockId = std::nullopt;
  // The client id is unchanged but the block is missing, and that alone turns the retry into a
  // conflict.
  Result<RemoteEvent> stranger = save(in, std::nullopt);
  ASSERT_FALSE(stranger.ok());
  EXPECT_EQ(stranger.error(), errors::kCreateIdConflict);

  // The file has the name that the next client id would produce, but the event inside has another
  // UID. The create must be refused instead of overwriting it.
  server.put_resource("work", "fedcba9876543210fedcba9876543210@zarp-calendar.ics",
                      vevent("UID:someone-else\r\nDTSTART:20260302T090000Z\r\nDTEND:20260302T100000Z\r\n"));
  CalendarEventInput taken = input("Other", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
  taken.clientId = "fedcba9876543210fedcba9876543210";
  Result<RemoteEvent> refused = save(taken, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), errors::kIcloudNameTaken);
}

TEST_F(IcloudWrites, AnEventWhoseResourceIsNamedOtherwiseIsFoundThroughTheIndex) {
  // The file name has nothing in common with the UID, so an address derived from "abc-123" would
  // miss it.
  server.put_resource("work", "made-elsewhere.ics",
                      vevent("UID:abc-123\r\nDTSTART:20260304T090000Z\r\nDTEND:20260304T100000Z\r\nSUMMARY:Lunch\r\n"));
  std::optional<RemoteEvent> found = read("abc-123");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->title, "Lunch");
  EXPECT_EQ(found->color, std::optional<std::string>());  // no colour remembered without a calendar fetch
  CalendarEventInput update = input("Lunch (moved)", "2026-03-04T12:00:00Z", "2026-03-04T13:00:00Z");
  update.eventId = "abc-123";
  update.etag = found->etag;
  ASSERT_TRUE(save(update, std::nullopt).ok());
  EXPECT_EQ(read("abc-123").value().title, "Lunch (moved)");
  // The update has to go back to the resource where the event was found; a new file named after
  // the uid would leave two copies.
  EXPECT_TRUE(std::filesystem::exists(server.folder() / "collections" / "collection-root" / kUser / "work" /
                                      "made-elsewhere.ics"));
  // A uid that no resource carries is a normal empty answer, since read() would fail the test on
  // an error.
  EXPECT_FALSE(read("nobody"));
}

}  // namespace
}  // namespace zarp::calendar
