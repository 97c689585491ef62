/*
 * Runs owner switches against a real migrated database and checks the returned snapshot as well as
 * the stored rows. The fixture seeds the local workspace with one task and gives the switch a
 * durable store of its own. Most tests go through switch_to, which fills in the current owner and
 * generation; the test of stale requests builds them by hand. Covered are import, archiving and
 * return, refusals and their rollback, credential removal and the rewriting of the older queue
 * copy.
 */
#include <gtest/gtest.h>

#include "queue_fixture.h"
#include "zarp/cloud_workspace/owner_state.h"
#include "zarp/cloud_workspace/workspace_switch.h"
#include "zarp/db/document_rows.h"

namespace zarp::cloud_workspace {
namespace {

using testing::j;

// A queue without entities. Extra is placed after the last member, so it needs a leading comma.
Json account_queue(const std::string& owner, const std::string& extra = "") {
  return j(R"({"version":1,"owner":")" + owner +
           R"(","deviceId":"d","cursor":"0","desired":{},"remote":{},"dirty":{})" + extra + "}");
}

struct WorkspaceSwitch : testing::QueueDatabase {
  // A separate store keeps these tests off the process-wide one. The lambda is called at once to
  // build the environment; dir belongs to the base class and therefore exists before this member.
  durable::DurableStore store{[this] {
    durable::StoreEnvironment env;
    env.data_folder = [this]() -> Result<std::filesystem::path> { return dir.path; };
    env.active_owner = [] { return Result<std::string>("local"); };
    return env;
  }()};
  const Json local_document = j(R"({"view":"day","board":"tasks","displayName":"Me",
      "tasks":[{"id":"t1","projectId":"p","title":"Mine","hours":1}],"externalAgent":{"grants":["g"]}})");

  void SetUp() override { ASSERT_TRUE(db::replace_document_rows(conn, local_document).ok()); }
  // On failure the error text is returned in place of a number, so a request built with it cannot
  // match a real generation.
  std::string current_generation() {
    auto state = read_active_owner_state(conn);
    return state.ok() ? decimal_text(state->generation) : state.error();
  }
  // Reads owner and generation right before the call, so a refusal seen through this helper comes
  // from something other than a stale request.
  Result<CloudWorkspaceState> switch_to(const std::string& target, std::optional<Json> projection = std::nullopt,
                                        bool import_local = false) {
    auto owner = read_active_owner_state(conn);
    return switch_workspace_owner(
        conn, {owner.ok() ? owner->owner : "", current_generation(), target, std::move(projection), import_local},
        store);
  }
};

TEST_F(WorkspaceSwitch, ImportingTheLocalDocumentIntoANewAccountArchivesTheLocalOne) {
  const auto epoch = durable::durable_store_epoch(store);
  auto switched = switch_to("acct", account_queue("acct"), true);
  ASSERT_TRUE(switched.ok()) << switched.error();
  EXPECT_EQ(switched->owner, "acct");
  // The new meta row starts at 0 and the switch itself adds 1.
  EXPECT_EQ(switched->generation, "1");
  ASSERT_TRUE(switched->state.has_value());
  EXPECT_EQ((*switched->document)["tasks"][0]["title"], "Mine");
  // The local grant "g" must not follow the import: the account gets an empty agent section,
  // marked with its own workspace id.
  EXPECT_EQ(
      dump_json((*switched->document)["externalAgent"]),
      R"({"grants":[],"ledger":{"changeSets":[],"handles":[],"idempotency":[],"operations":[]},"workspaceId":"acct"})");
  EXPECT_EQ(scalar("SELECT owner FROM cloud_active"), "acct");
  EXPECT_NE(scalar("SELECT archived_document FROM cloud_workspaces WHERE owner='local'").find("\"Mine\""),
            std::string::npos);
  EXPECT_EQ(scalar("SELECT format || ',' || legacy_generation FROM cloud_queue_meta WHERE owner='acct'"), "2,0");
  // A SHA-256 digest written in hex has 64 characters; a NULL hash would have shown up as "NULL".
  EXPECT_EQ(scalar("SELECT length(legacy_hash) FROM cloud_queue_meta WHERE owner='acct'"), "64");
  EXPECT_EQ(durable::durable_store_epoch(store), epoch + 1);

  // Back to the local workspace: its archive returns and is cleared.
  auto back = switch_to("local");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ((*back->document)["displayName"], "Me");
  EXPECT_EQ(scalar("SELECT archived_document FROM cloud_workspaces WHERE owner='local'"), "NULL");
  // The grant was kept in the archive, so leaving and returning loses nothing of the local agent
  // section.
  EXPECT_EQ(dump_json((*back->document)["externalAgent"]["grants"]), R"(["g"])");

  // The first switch created the row for "acct", and import is allowed only into an account that
  // has none.
  EXPECT_EQ(switch_to("acct", account_queue("acct"), true).error(), "CLOUD_IMPORT_NOT_ALLOWED");
}

TEST_F(WorkspaceSwitch, ANewAccountWithoutImportGetsTheBlankDocumentWithTheViewSettings) {
  auto switched = switch_to("acct", account_queue("acct"));
  ASSERT_TRUE(switched.ok()) << switched.error();
  const Json& doc = *switched->document;
  EXPECT_TRUE(doc["tasks"].empty());
  // View and board are carried over from the document being left, while its task and the name "Me"
  // are not.
  EXPECT_EQ(doc["view"], "day");
  EXPECT_EQ(doc["board"], "tasks");
  EXPECT_EQ(doc["displayName"], "本地");
  EXPECT_EQ(doc["agentApprovalMode"], "request");
}

TEST_F(WorkspaceSwitch, StaleOwnerGenerationAndBusyWorkspacesAreRefused) {
  // The generation is right and only the expected owner is wrong, which shows that the owner check
  // stands on its own.
  auto stale = switch_workspace_owner(conn, {"acct", current_generation(), "local", std::nullopt, false}, store);
  EXPECT_EQ(stale.error(), "CLOUD_STALE_ACCOUNT");
  const std::string generation = current_generation();
  // Generations are compared as text: a leading zero turns "1" into "01", the same number but
  // still a mismatch.
  auto changed = switch_workspace_owner(conn, {"local", "0" + generation, "acct", account_queue("acct")}, store);
  EXPECT_EQ(changed.error(), "CLOUD_LOCAL_CHANGED");

  struct Busy {
    const char* name;
    const char* document;
    bool busy;
  };
  const Busy cases[] = {
      {"a running activity", R"({"aiActivities":[{"status":"running"}]})", true},
      {"an operation being undone", R"({"aiOperations":[{"status":"undoing"}]})", true},
      {"a proposal being generated", R"({"proposals":{"p":{"generating":true}}})", true},
      {"an applied proposal", R"({"proposals":{"p":{"status":"applied"}}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(workspace_is_busy(j(c.document)), c.busy) << c.name;

  // The activity is put into its table rather than into the document, so this also shows that the
  // loaded document includes the history rows.
  run(R"(INSERT INTO ai_activity_history(id,payload) VALUES('a','{"id":"a","status":"running"}'))");
  auto busy = switch_to("acct", account_queue("acct"));
  EXPECT_EQ(busy.error(), "CLOUD_WORKSPACE_BUSY");
  EXPECT_EQ(scalar("SELECT owner FROM cloud_active"), "local");
  // The busy check comes before the first write, so no header for "acct" may exist.
  EXPECT_EQ(count("cloud_queue_header"), 0u);
  // Switching to the active owner only reads, busy or not.
  EXPECT_TRUE(switch_to("local").ok());
}

TEST_F(WorkspaceSwitch, TargetsAreCheckedBeforeAnythingIsLocked) {
  // A newline counts as a control character. This and the next three requests fail on their
  // arguments alone, before the transaction begins.
  EXPECT_EQ(switch_to("a\nb").error(), "Invalid cloud account");
  EXPECT_EQ(switch_to("").error(), "Invalid cloud account");
  EXPECT_EQ(switch_to("local", account_queue("local")).error(), "Local workspace cannot have a cloud queue");
  EXPECT_EQ(switch_to("acct", account_queue("other")).error(), "CLOUD_STALE_ACCOUNT");
  EXPECT_EQ(switch_to("acct").error(), "Cloud queue missing for account");
  // A workspace row without a meta row: the switch prepares a queue for it, finds no header
  // afterwards and refuses.
  run("INSERT INTO cloud_workspaces(owner) VALUES('known')");
  EXPECT_EQ(switch_to("known").error(), "Cloud queue missing for account");
  // The failed switch rolled back the queue it prepared; a newer queue format admits the owner.
  EXPECT_EQ(count("cloud_queue_meta"), 1u);
  // Format 4 lies above the limit of 3 in the admission check, so the missing header does not
  // matter.
  run("INSERT INTO cloud_queue_meta(owner,format,generation,legacy_generation) VALUES('known',4,0,0)");
  EXPECT_TRUE(switch_to("known").ok());
}

TEST_F(WorkspaceSwitch, ArchivedDocumentsComeBackWithoutCredentials) {
  // The credentials sit at two depths, in a connection and in a task, to show that the removal
  // reaches into nested objects and arrays.
  run(R"(INSERT INTO cloud_workspaces(owner,archived_document)
         VALUES('acct','{"view":"month","connections":{"google":{"refresh_token":"r","account":"a"}},"tasks":[{"id":"x","projectId":"p","title":"T","hours":1,"apiKey":"k"}]}'))");
  // The refused switch must leave the archive in place, since the second attempt below reads it.
  ASSERT_TRUE(switch_to("acct", std::nullopt).error() == "Cloud queue missing for account");
  run("INSERT INTO cloud_queue_meta(owner,format,generation,legacy_generation) VALUES('acct',2,0,0);"
      "INSERT INTO cloud_queue_header(owner,version,device_id,cursor) VALUES('acct',1,'d','0')");
  auto switched = switch_to("acct");
  ASSERT_TRUE(switched.ok()) << switched.error();
  EXPECT_EQ((*switched->document)["view"], "month");
  EXPECT_EQ(dump_json((*switched->document)["connections"]), R"({"google":{"account":"a"}})");
  // Looks at the stored row too, because a task member without a column of its own could survive
  // there unnoticed.
  const std::string stored = scalar("SELECT extras FROM tasks WHERE id='x'");
  EXPECT_EQ(stored.find("apiKey"), std::string::npos) << stored;
}

TEST_F(WorkspaceSwitch, AStaleOlderCopyIsRewrittenWhenItsOwnerIsLeft) {
  ASSERT_TRUE(switch_to("acct", account_queue("acct")).ok());
  // The entity is added behind the back of the stored copy, and the flag marks that copy as out of
  // date. Only a rebuild from the rows can bring the 4 into it.
  run(R"(INSERT INTO cloud_queue_entities(owner,key,kind,entity_id,restored) VALUES('acct','["task","t"]','task','t',4);
         UPDATE cloud_queue_meta SET copy_stale=1, problem='x' WHERE owner='acct')");
  ASSERT_TRUE(switch_to("local").ok());
  // The entity key is itself JSON text, so its quotes appear escaped inside the state.
  EXPECT_NE(
      scalar("SELECT state FROM cloud_workspaces WHERE owner='acct'").find(R"("restored":{"[\"task\",\"t\"]":4})"),
      std::string::npos);
  // Joining with NULL gives NULL in SQL, hence ifnull for the cleared problem.
  EXPECT_EQ(scalar("SELECT copy_stale || ',' || ifnull(problem,'none') FROM cloud_queue_meta WHERE owner='acct'"),
            "0,none");
}

}  // namespace
}  // namespace zarp::cloud_workspace
