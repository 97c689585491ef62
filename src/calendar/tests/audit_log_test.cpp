// The audit log of remote changes against a real main database, and the
// per-thread audit context.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "cache_test_db.h"
#include "zarp/calendar/audit/audit_context.h"
#include "zarp/calendar/audit/audit_lock.h"
#include "zarp/calendar/audit/remote_change.h"
#include "zarp/calendar/audit/uncertain_report.h"
#include "zarp/db/statements.h"

namespace zarp::calendar {
namespace {

// Builds an uncertain record with account and after left unset. Cases change only the fields they
// are about, so records differ just by id and audit id unless a case says otherwise.
RemoteChange change(const std::string& id, const std::string& audit_id) {
  RemoteChange c;
  c.id = id;
  c.auditId = audit_id;
  c.provider = "google";
  c.calendarId = "work";
  c.resource = "https://www.googleapis.com/calendar/v3/calendars/work/events/e1";
  c.before = nullptr;
  c.intended = Json::parse(R"({"summary":"Plan"})");
  c.status = std::string(kChangeUncertain);
  return c;
}

// Reduces records to their ids, so that one comparison checks both which records came back and in
// what order.
std::vector<std::string> ids(const std::vector<RemoteChange>& changes) {
  std::vector<std::string> out;
  for (const RemoteChange& c : changes) out.push_back(c.id);
  return out;
}

TEST(AuditLog, JsonFormKeepsTheMemberOrderAndWritesAfterAlways) {
  RemoteChange c = change("0123456789abcdef0123456789abcdef", "audit-1");
  // An unset account leaves its key out, while an unset after is written as null.
  EXPECT_EQ(remote_change_to_json(c),
            R"({"id":"0123456789abcdef0123456789abcdef","auditId":"audit-1","provider":"google","calendarId":"work",)"
            R"("resource":"https://www.googleapis.com/calendar/v3/calendars/work/events/e1","before":null,)"
            R"("after":null,"intended":{"summary":"Plan"},"status":"uncertain"})");
  c.account = "me@example.com";
  c.after = Json::parse(R"({"summary":"Plan","etag":"2"})");
  c.status = std::string(kChangeApplied);
  const std::string text = remote_change_to_json(c);
  // Once set, the account stands between calendarId and resource, so its place in the text is
  // fixed too.
  EXPECT_NE(text.find(R"("calendarId":"work","account":"me@example.com","resource")"), std::string::npos) << text;
  Result<RemoteChange> back = remote_change_from_json(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, c);
}

TEST(AuditLog, NullAccountAndAfterReadAsAbsentAndEveryOtherKeyIsRequired) {
  Result<RemoteChange> read = remote_change_from_json(
      R"({"id":"a","auditId":"x","provider":"apple","calendarId":"c","account":null,"resource":"r",)"
      R"("before":null,"after":null,"intended":null,"status":"uncertain"})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read->account);
  EXPECT_FALSE(read->after);
  // Each text breaks one rule: no keys, no JSON, missing keys, an id that is a number, text after
  // the closing brace, and no before key. The last one shows that before may be null but not
  // absent.
  for (const char* damaged : {"{}", "not json", R"({"id":"a"})",
                              R"({"id":1,"auditId":"x","provider":"p","calendarId":"c","resource":"r","before":null,)"
                              R"("intended":null,"status":"s"})",
                              R"({"id":"a","auditId":"x","provider":"p","calendarId":"c","resource":"r",)"
                              R"("before":null,"intended":null,"status":"s"} x")",
                              R"({"id":"a","auditId":"x","provider":"p","calendarId":"c","resource":"r",)"
                              R"("intended":null,"status":"s"})"}) {
    Result<RemoteChange> bad = remote_change_from_json(damaged);
    ASSERT_FALSE(bad.ok()) << damaged;
    EXPECT_EQ(bad.error(), errors::kAuditRecordsDamaged) << damaged;
  }
}

TEST(AuditLog, RecordIdsAreThirtyTwoLowerCaseHexDigitsAndDiffer) {
  Result<std::string> a = new_remote_change_id();
  Result<std::string> b = new_remote_change_id();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos) << *a;
  EXPECT_NE(*a, *b);
}

TEST(AuditLog, AnEmptyListReadsNothingEvenWithoutADatabase) {
  // With no data folder the database cannot be opened. The empty list must therefore be answered
  // before any open, and the failing load of one id below proves that the resolver is in effect.
  db::set_data_folder_resolver([] { return std::optional<std::filesystem::path>(); });
  Result<std::vector<RemoteChange>> none = load_remote_changes({});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->empty());
  Result<std::vector<RemoteChange>> one = load_remote_changes({"a"});
  EXPECT_FALSE(one.ok());
  // The resolver outlives the test, so it is taken away again before other cases run.
  db::set_data_folder_resolver(nullptr);
}

TEST(AuditLog, RewritingARecordKeepsItsPlaceAndRecordsOfSeveralIdsInterleave) {
  testing::CacheTestDb db;
  ASSERT_TRUE(save_remote_change(change("r1", "a")).ok());
  ASSERT_TRUE(save_remote_change(change("r2", "b")).ok());
  ASSERT_TRUE(save_remote_change(change("r3", "a")).ok());
  // Same id as the first record, now applied. The save must update that row in place: a delete and
  // new insert could move r1 behind r3.
  RemoteChange applied = change("r1", "a");
  applied.status = std::string(kChangeApplied);
  applied.after = Json::parse(R"({"summary":"Plan"})");
  ASSERT_TRUE(save_remote_change(applied).ok());

  EXPECT_EQ(db.text("SELECT CAST(COUNT(*) AS TEXT) FROM ai_remote_changes"), "3");
  // The ids are asked for as b, a, yet the records come back as r1, r2, r3: the order is that of
  // the first save, not that of the arguments.
  Result<std::vector<RemoteChange>> both = load_remote_changes({"b", "a"});
  ASSERT_TRUE(both.ok()) << both.error();
  EXPECT_EQ(ids(*both), (std::vector<std::string>{"r1", "r2", "r3"}));
  EXPECT_EQ(both->front(), applied);
  Result<std::vector<RemoteChange>> only_a = load_audit_changes("a");
  ASSERT_TRUE(only_a.ok());
  EXPECT_EQ(ids(*only_a), (std::vector<std::string>{"r1", "r3"}));
  EXPECT_EQ(db.text("SELECT audit_id FROM ai_remote_changes WHERE id = 'r2'"), "b");
}

TEST(AuditLog, OneDamagedPayloadFailsTheWholeLoad) {
  testing::CacheTestDb db;
  ASSERT_TRUE(save_remote_change(change("r1", "a")).ok());
  // The payload is valid JSON but lacks the required keys. It goes in by plain SQL because
  // save_remote_change takes a whole record and could not write it.
  db.exec("INSERT INTO ai_remote_changes (id, audit_id, payload) VALUES ('r2', 'a', '{}')");
  Result<std::vector<RemoteChange>> loaded = load_audit_changes("a");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), errors::kAuditRecordsDamaged);
  // The damage is confined to its own audit id; loads of other ids still succeed.
  EXPECT_TRUE(load_audit_changes("other").ok());
}

// One row of the log as a case writes it: a record of a write (audit id and
// event) with its status, or a payload that is no record.
struct LogRow {
  std::string id;
  std::string audit_id;
  std::string event;
  std::string_view status;
  // When set, the row is written with this text as its payload, and event and status are ignored.
  const char* damaged_payload = nullptr;
};

// One state of the log and what a start should report from it. Both expected lists follow the
// order of the rows in the log.
struct StartReportCase {
  const char* name;
  std::vector<LogRow> rows;
  std::vector<std::string> uncertain;  // record ids reported, in order
  std::vector<std::string> damaged;    // row ids named
};

// A record is reported if it is uncertain and no later record has the same audit id and resource.
// With r1 and r2 both uncertain for a and e1, only r2 is reported; if r2 is applied or undone,
// nothing is. A different audit id or event settles nothing, and neither does an earlier applied
// record.
TEST(AuditLog, AStartReportsOnlyWritesStillUncertainAndNamesEachDamagedRow) {
  const std::string_view u = kChangeUncertain, a = kChangeApplied, x = kChangeUndone;
  const std::vector<StartReportCase> cases = {
      {"a record left uncertain", {{"r1", "a", "e1", u}}, {"r1"}, {}},
      {"applied and undone records", {{"r1", "a", "e1", a}, {"r2", "b", "e1", x}}, {}, {}},
      {"a retry that completed the killed write", {{"r1", "a", "e1", u}, {"r2", "a", "e1", a}}, {}, {}},
      {"an undo after the retry", {{"r1", "a", "e1", u}, {"r2", "a", "e1", x}}, {}, {}},
      {"a retry cut off again: only its own record", {{"r1", "a", "e1", u}, {"r2", "a", "e1", u}}, {"r2"}, {}},
      {"another event of the same proposal stays uncertain", {{"r1", "a", "e1", u}, {"r2", "a", "e2", a}}, {"r1"}, {}},
      {"another proposal's write of the same event settles nothing",
       {{"r1", "a", "e1", u}, {"r2", "b", "e1", a}},
       {"r1"},
       {}},
      {"an attempt after an applied one", {{"r1", "a", "e1", a}, {"r2", "a", "e1", u}}, {"r2"}, {}},
      {"a damaged row is named and the rows after it are read",
       {{"r1", "a", "e1", u}, {"r2", "b", "", u, "not json"}, {"r3", "c", "e3", u}, {"r4", "d", "", u, "{}"}},
       {"r1", "r3"},
       {"r2", "r4"}},
  };
  testing::CacheTestDb db;  // one database a process: each case empties the log
  for (const StartReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows left from the case before could settle or add to this one's records, since the cases
    // reuse the same audit ids and events.
    db.exec("DELETE FROM ai_remote_changes");
    for (const LogRow& row : c.rows) {
      if (row.damaged_payload) {
        db.exec("INSERT INTO ai_remote_changes (id, audit_id, payload) VALUES ('" + row.id + "', '" + row.audit_id +
                "', '" + row.damaged_payload + "')");
        continue;
      }
      RemoteChange record = change(row.id, row.audit_id);
      // The event becomes part of the resource, which together with the audit id tells a retry
      // from a write of something else.
      record.resource = "https://www.googleapis.com/calendar/v3/calendars/work/events/" + row.event;
      record.status = std::string(row.status);
      ASSERT_TRUE(save_remote_change(record).ok());
    }
    Result<UncertainRemoteChanges> found = load_uncertain_remote_changes();
    // Damaged rows do not fail this load, unlike load_audit_changes; they are listed by row id
    // beside the good records.
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(ids(found->uncertain), c.uncertain);
    EXPECT_EQ(found->damaged_rows, c.damaged);

    std::vector<std::string> lines;
    // The returned count covers uncertain records only. In the last case it is 2 although four
    // lines are written, because each damaged row gets a line as well.
    EXPECT_EQ(report_uncertain_remote_changes([&](const std::string& line) { lines.push_back(line); }),
              c.uncertain.size());
    // Lines for uncertain records come first and those for damaged rows after them, so the last
    // case gives r1, r3, r2, r4 and not the order of the log.
    std::vector<std::string> expected;
    for (const RemoteChange& record : found->uncertain) expected.push_back(describe_uncertain_change(record));
    for (const std::string& row : c.damaged) expected.push_back(describe_damaged_row(row));
    EXPECT_EQ(lines, expected);
  }
}

TEST(AuditLog, AReportLineNamesTheProposalCalendarAccountAndResource) {
  RemoteChange left = change("r1", "a");
  left.account = "me@example.com";
  const std::string line = describe_uncertain_change(left);
  EXPECT_NE(line.find("proposal a to google calendar work (me@example.com)"), std::string::npos) << line;
  EXPECT_NE(line.find(left.resource), std::string::npos) << line;
  const std::string damaged = describe_damaged_row("r9");
  // The space after r9 makes sure the id ends there and is not the start of a longer one.
  EXPECT_NE(damaged.find("record r9 "), std::string::npos) << damaged;
  EXPECT_NE(damaged.find(errors::kAuditRecordsDamaged), std::string::npos) << damaged;
}

TEST(AuditLog, AnUnreadableLogIsReportedOnce) {
  db::set_data_folder_resolver([] { return std::optional<std::filesystem::path>(); });
  std::vector<std::string> lines;
  // A log that cannot be opened counts as 0 uncertain writes, so the count alone does not tell it
  // from an empty log; the single line does.
  EXPECT_EQ(report_uncertain_remote_changes([&](const std::string& line) { lines.push_back(line); }), 0u);
  db::set_data_folder_resolver(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("cannot be read"), std::string::npos) << lines[0];
}

TEST(AuditContextSlot, IsPerThreadAndEmptyOutsideAnAuditedWrite) {
  EXPECT_FALSE(current_audit_context());
  AuditContext context;
  context.audit_id = "audit-1";
  // The key is the JSON array text of provider, calendar and event, as the lookup by literal text
  // below confirms.
  context.read_versions[read_version_key("google", "work", "e1")] = "\"v1\"";
  set_audit_context(context);
  // Starts out filled, so that finding it empty after the join proves the other thread read an
  // empty slot and did not merely leave the variable alone.
  std::optional<AuditContext> elsewhere = AuditContext{};
  std::thread([&] { elsewhere = current_audit_context(); }).join();
  EXPECT_FALSE(elsewhere);
  std::optional<AuditContext> here = current_audit_context();
  ASSERT_TRUE(here);
  EXPECT_EQ(here->audit_id, "audit-1");
  EXPECT_EQ(here->read_versions.count(R"(["google","work","e1"])"), 1u);
  clear_audit_context();
  EXPECT_FALSE(current_audit_context());
}

TEST(AuditedRun, ChecksTheIdBeforeTheLockAndAlwaysEmptiesTheSlot) {
  // Bad ids: empty, one character over the limit of 128, and characters outside the allowed set
  // (space, dot, a non-ASCII letter).
  for (const std::string& bad :
       {std::string(), std::string(129, 'a'), std::string("a b"), std::string("a.b"), std::string("é")}) {
    bool ran = false;
    Result<int> r = run_audited<int>(bad, AuditContext{}, std::nullopt, [&]() -> Result<int> {
      ran = true;
      return 1;
    });
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), errors::kAuditIdInvalid);
    // The id is refused before the body runs, so a bad id cannot lead to a remote write.
    EXPECT_FALSE(ran);
  }
  // 64 + 62 + 2 = 128 characters, the longest id accepted, which also covers letters, digits,
  // hyphen and underscore.
  const std::string longest = std::string(64, 'a') + std::string(62, '0') + "-_";
  AuditContext context;
  context.audit_id = longest;
  Result<int> failed = run_audited<int>(longest, context, std::nullopt, [&]() -> Result<int> {
    // The slot is filled while the body runs and must be empty again after it, even though the
    // body fails.
    EXPECT_TRUE(current_audit_context());
    return fail("provider failed");
  });
  EXPECT_EQ(failed.error(), "provider failed");
  EXPECT_FALSE(current_audit_context());
  // An ordinary error leaves the lock usable, in contrast to an exception, which breaks it.
  EXPECT_TRUE(audit_lock().lock());
}

// Four threads make 50 runs each. Every body counts itself in and out, and the highest count seen
// must stay 1; two bodies at once would raise it to 2.
TEST(AuditedRun, AuditedRunsNeverOverlap) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        Result<int> r = run_audited<int>("audit", AuditContext{}, std::nullopt, [&]() -> Result<int> {
          int now = ++inside;
          int seen = most.load();
          // Raises the maximum without losing another thread's higher value: a failed exchange
          // reloads seen, and the loop ends once seen is at least now.
          while (now > seen && !most.compare_exchange_weak(seen, now)) {}
          // Gives other threads a chance to enter while this body is still counted, so that a
          // missing lock would show.
          std::this_thread::yield();
          --inside;
          return 0;
        });
        EXPECT_TRUE(r.ok());
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);
}

// The break lasts for the rest of the process. Cases that need a working lock must run before this
// one, so keep it last among those in this file that call run_audited.
TEST(AuditedRun, AnExceptionInsideBreaksTheLockForGood) {
  EXPECT_THROW((void)run_audited<int>("audit", AuditContext{}, std::nullopt,
                                      []() -> Result<int> { throw std::runtime_error("x"); }),
               std::runtime_error);
  // The slot is emptied while the exception passes through, even though the lock stays broken.
  EXPECT_FALSE(current_audit_context());
  Result<int> after = run_audited<int>("audit", AuditContext{}, std::nullopt, []() -> Result<int> { return 1; });
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), errors::kAuditUnavailable);
}

}  // namespace
}  // namespace zarp::calendar
