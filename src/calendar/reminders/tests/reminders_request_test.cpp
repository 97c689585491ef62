/*
 * Checks what surrounds a save: access, list selection, reading, deleting and unknown operations.
 * Requests go through the fixture to the fake store, whose counters show how far each one got. The
 * tests also pin the order of the checks: unsupported fields come first, then access, then the
 * selection, and the operation's name last. Changing that order changes which error a caller sees.
 */
#include <gtest/gtest.h>

#include "reminders_fixture.h"

namespace zarp::calendar::reminders {
namespace {

using calendar_store::Access;
using calendar_store::ReminderFetch;
using testing::RemindersTest;

TEST_F(RemindersTest, StatusReportsTheAccessStateWithoutAsking) {
  struct Case {
    Access access;
    bool authorized, denied;
  };
  // Restricted counts as denied. Write-only access and an undecided state are neither authorized
  // nor denied, so a caller cannot treat the two flags as opposites.
  for (const Case& c : {Case{Access::full, true, false}, Case{Access::not_determined, false, false},
                        Case{Access::restricted, false, true}, Case{Access::denied, false, true},
                        Case{Access::write_only, false, false}}) {
    state_->reminder_access = c.access;
    Result<Json> status = run("status", "{}");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(dump_json(*status), std::string(R"({"available":true,"authorized":)") +
                                      (c.authorized ? "true" : "false") + R"(,"denied":)" +
                                      (c.denied ? "true" : "false") +
                                      R"(,"capabilities":{"subtasks":false,"tags":false,"smartLists":false,)"
                                      R"("recurrence":true}})");
  }
  // Checked after all five states, so it also covers the undecided one, where connect would have
  // asked.
  EXPECT_EQ(state_->access_requests, 0);
}

TEST_F(RemindersTest, ConnectAsksOnlyWithoutAccessAndListsEveryList) {
  Result<Json> lists = run("connect", "{}");
  ASSERT_TRUE(lists.ok());
  EXPECT_EQ(state_->access_requests, 0);
  // A list without a source is reported with a null source instead of losing the key, and the
  // read-only list is included.
  EXPECT_EQ(dump_json(*lists), R"({"lists":[{"id":"work","title":"Work","writable":true,"source":"On This Computer"},)"
                               R"({"id":"shared","title":"Shared","writable":false,"source":null},)"
                               R"({"id":"home","title":"Home","writable":true,"source":"On This Computer"}]})");

  // The first connect had access and did not ask. Now the state is undecided, so the counter goes
  // from 0 to 1.
  state_->reminder_access = Access::not_determined;
  ASSERT_TRUE(run("connect", "{}").ok());
  EXPECT_EQ(state_->access_requests, 1);
}

TEST_F(RemindersTest, RefusedAccessUsesTheStoresReasonOrTheSettingsHint) {
  state_->reminder_access = Access::denied;
  // Without a reason from the store the answer is the settings hint. With one, the store's own
  // text is passed on.
  state_->access_reply = {false, std::nullopt};
  EXPECT_EQ(failure("connect", "{}"), errors::kAllowInSettings);
  state_->access_reply = {false, std::string("The calendar service is not running.")};
  EXPECT_EQ(failure("connect", "{}"), "The calendar service is not running.");
  // The empty payload selects no list and "other" is no known operation, yet all four report
  // missing access, so that check comes before both of the others.
  for (const char* op : {"read", "save", "delete", "other"}) EXPECT_EQ(failure(op, "{}"), errors::kNoAccess) << op;
  EXPECT_EQ(state_->access_requests, 2) << "only connect asks";
}

// Access is denied here, but the error is about the fields, which places this check first. The key
// alone is enough: an empty array and a null are refused like a real value.
TEST_F(RemindersTest, SubtasksTagsAndSmartListsAreRefusedBeforeAnything) {
  state_->reminder_access = Access::denied;
  for (const char* payload : {R"({"tags":[]})", R"({"parentId":null})", R"({"smartListId":"x"})"}) {
    EXPECT_EQ(failure("save", payload), errors::kUnsupportedWrite) << payload;
  }
  EXPECT_EQ(state_->fetches, 0);
}

TEST_F(RemindersTest, TheSelectionMustNameListsThatExistOnce) {
  struct Case {
    const char* payload;
    std::string_view expected;
  };
  // A selection that is absent, empty, not an array or holds a non-string asks the user to choose.
  // A well-formed one that repeats a list or names an unknown one is reported as gone.
  for (const Case& c :
       {Case{R"({})", errors::kChooseList}, Case{R"({"listIds":[]})", errors::kChooseList},
        Case{R"({"listIds":"work"})", errors::kChooseList}, Case{R"({"listIds":["work",7]})", errors::kChooseList},
        Case{R"({"listIds":["work","work"]})", errors::kSelectionGone},
        Case{R"({"listIds":["work","gone"]})", errors::kSelectionGone}}) {
    for (const char* op : {"read", "save", "delete"}) EXPECT_EQ(failure(op, c.payload), c.expected) << op << c.payload;
  }
  // No fetch was made, so the selection is settled before any reminders are read.
  EXPECT_EQ(state_->fetches, 0);
}

TEST_F(RemindersTest, ReadAnswersEveryListWhateverTheSelection) {
  add("a", "work", "Report");
  add("b", "home", "Groceries").completed = true;
  add("c", "shared", "Plan");
  Result<Json> read = run("read", R"({"listIds":["work"]})");
  ASSERT_TRUE(read.ok());
  // Only "work" is selected, yet reminders of all three lists come back, in the order they were
  // added. The size is asserted first because the lines below index into the array.
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[0]["title"], "Report");
  EXPECT_EQ((*read)[1]["completed"], true);
  EXPECT_EQ((*read)[2]["listId"], "shared");
}

TEST_F(RemindersTest, FetchesThatGiveNothingFailTheOperation) {
  state_->fetch_outcome = ReminderFetch::Outcome::no_answer;
  EXPECT_EQ(failure("read", R"({"listIds":["work"]})"), errors::kReadFailed);
  state_->fetch_outcome = ReminderFetch::Outcome::timed_out;
  // This delete names no target, yet it reports the timeout, so the fetch runs before the lack of
  // a target matters.
  EXPECT_EQ(failure("delete", R"({"listIds":["work"]})"), errors::kTimedOut);
}

// A delete that finds nothing succeeds with null, so repeating one does no harm. The id is tried
// first and the client id's marker second, both within the selected lists.
TEST_F(RemindersTest, DeleteFindsTheTargetByIdThenByMarker) {
  add("a", "work", "Report").url = marker_for("task-1");
  add("b", "home", "Other");
  // No such id and no client id: nothing to delete, and no failure.
  Result<Json> none = run("delete", R"({"listIds":["work"],"id":"zzz"})");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->is_null());
  EXPECT_EQ(state_->removals, 0);
  // An id that is gone falls back to the marker.
  ASSERT_TRUE(run("delete", R"({"listIds":["work"],"id":"zzz","clientId":"task-1"})").ok());
  EXPECT_EQ(stored("a"), nullptr);
  // Only reminders of the selected lists are looked at.
  ASSERT_TRUE(run("delete", R"({"listIds":["work"],"id":"b"})").ok());
  // "b" exists but belongs to "home", so the request succeeds and leaves it in place.
  EXPECT_NE(stored("b"), nullptr);
}

// With two matches there is no telling which one is meant, so both operations refuse instead of
// picking one.
TEST_F(RemindersTest, TwoRemindersWithOneMarkerAreRefused) {
  add("a", "work", "One").url = marker_for("task-1");
  add("b", "work", "Two").url = marker_for("task-1");
  EXPECT_EQ(failure("delete", R"({"listIds":["work"],"clientId":"task-1"})"), errors::kMovedOrDeleted);
  EXPECT_EQ(failure("save", R"({"listIds":["work"],"clientId":"task-1","listId":"work","title":"x"})"),
            errors::kMovedOrDeleted);
  // Still two: the delete removed neither, and the save did not add a third.
  EXPECT_EQ(state_->reminders.size(), 2u);
}

TEST_F(RemindersTest, StoreFailuresOfARemovalPassThrough) {
  add("a", "work", "One");
  state_->remove_failure = "Object not found";
  EXPECT_EQ(failure("delete", R"({"listIds":["work"],"id":"a"})"), "Object not found");
}

TEST_F(RemindersTest, UnknownOperationsAreRefusedAfterTheSelection) {
  EXPECT_EQ(failure("", R"({"listIds":["work"]})"), errors::kUnknownOperation);
  // Operation names are case-sensitive, so "Read" is as unknown as an empty name.
  EXPECT_EQ(failure("Read", R"({"listIds":["work"]})"), errors::kUnknownOperation);
  // Both the name and the selection are bad here, and the selection's error wins.
  EXPECT_EQ(failure("archive", R"({"listIds":[]})"), errors::kChooseList);
}

}  // namespace
}  // namespace zarp::calendar::reminders
