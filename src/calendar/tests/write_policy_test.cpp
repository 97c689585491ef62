// The write policy over a real main database: connection settings, block
// links, the stored confirmation of an AI write and its re-check.
#include <gtest/gtest.h>

#include "cache_test_db.h"
#include "write_rows.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/audit/remote_change.h"
#include "zarp/calendar/write_policy/block_links.h"
#include "zarp/calendar/write_policy/write_permission.h"
#include "zarp/calendar/write_policy/write_policy.h"

namespace zarp::calendar {
namespace {

using testing::WriteRows;

// Already in normalised form (lower case, no outer spaces), so the tests can compare normalised
// results with it directly.
constexpr const char* kPolicyAccount = "me@example.com";

// Names a single provider. Storing the result replaces the connections of the app_state row as a
// whole, so a test that connects "apple" no longer has the "google" entry from SetUp.
Json settings_with(const std::string& provider, const Json& entry) {
  Json s = Json::object();
  s[provider] = entry;
  return s;
}

// Values are any JSON, so a test can also build damaged extras, such as a remoteEventId of 7, or a
// member that is null.
Json extras(std::initializer_list<std::pair<const char*, Json>> members) {
  Json e = Json::object();
  for (const auto& [k, v] : members) e[k] = v;
  return e;
}

// An event id makes the target an existing event; std::nullopt with a client id makes it a
// creation. A block id narrows the search to that one block, and turns "no link" from an empty
// list into an error.
EventTarget target(std::optional<std::string> event_id, std::optional<std::string> client_id = std::nullopt,
                   std::optional<std::string> block_id = std::nullopt, std::string provider = "google",
                   std::string calendar = "work") {
  return EventTarget{std::move(provider), std::move(calendar), std::move(event_id), std::move(client_id),
                     std::move(block_id)};
}

// Each test starts with Google connected as kPolicyAccount and "work" selected and writable. SetUp
// stores no blocks, proposals or operations, so a test adds those it needs before it calls links()
// or load().
class WritePolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    rows.connections(settings_with("google", WriteRows::provider_entry(kPolicyAccount, "work")));
  }

  // One proposal "p1" in its write stage recording the account, with the
  // audit id "a1" of an applying operation and a version of event e1.
  void confirmed_proposal(const std::optional<std::string>& accounts = R"({"google":"me@example.com"})") {
    // A version key is the JSON text of [provider, calendar, event id], and the version keeps its
    // own quotes: the stored value is "v1" with the quote marks inside the string. The null under
    // "other" must come back as a key without a version, not as a missing key.
    rows.proposal("p1", "applying", accounts, R"({"[\"google\",\"work\",\"e1\"]":"\"v1\"","other":null})");
    // "op1" holds the audit id that load() asks for. "op-done" is finished but belongs to the same
    // proposal, so its "a3" counts among the proposal's audit ids, which the Recheck tests rely
    // on.
    rows.applying("op1", "p1", {"a1", "a2"});
    rows.operation("op-done", Json::parse(R"({"status":"done","proposalId":"p1","remoteAuditIds":["a3"]})"));
  }
  Result<std::vector<BlockLink>> links(const EventTarget& t,
                                       const std::optional<std::string>& account = kPolicyAccount) {
    return find_linked_blocks(db.conn, t, account);
  }
  // The audit id is fixed to "a1", so a test steers the result through the stored operations and
  // proposals alone.
  Result<WriteConfirmation> load(const EventTarget& t, const std::optional<std::string>& account = kPolicyAccount) {
    return load_write_confirmation(db.conn, "a1", t, account);
  }

  // rows keeps a reference to db, so db is declared first and outlives it.
  testing::CacheTestDb db;
  WriteRows rows{db};
};

// Every case but one entry-shape check below asks about "work". The strict flag decides whether
// the calendar must also be among selectedIds: the unselected entry fails with it and passes
// without it.
TEST(CalendarEntryWritable, FollowsEachRuleOfTheStoredEntry) {
  const Json good = WriteRows::provider_entry(kPolicyAccount, "work");
  struct Case {
    const char* name;
    std::string provider;
    Json entry;
    bool strict;
    bool writable;
  };
  // The flags must be JSON booleans. The text "true" and the number 1 are refused even with strict
  // off, so a loosely typed entry never opens a calendar.
  Json text_enabled = good;
  text_enabled["enabled"] = "true";
  Json number_can_write = good;
  number_can_write["canWrite"] = 1;
  Json unselected = good;
  unselected["selectedIds"] = Json::array({"home"});
  Json read_only_first = good;
  // The same id is listed twice, first read-only and then writable. The expected result is
  // writable, so the search may not stop at the first entry with a matching id.
  read_only_first["calendars"] = Json::parse(R"([{"id":"work","writable":false},{"id":"work","writable":true}])");
  Json read_only = good;
  read_only["calendars"] = Json::parse(R"([{"id":"work","writable":false}])");
  // CalDAV and Dida365 get the same good entry as Google, which shows that the provider itself
  // causes the refusal and not a flag in the entry.
  const Case cases[] = {
      {"a good entry", "google", good, true, true},
      {"CalDAV never", "caldav", good, false, false},
      {"Dida365 never", "dida", good, false, false},
      {"enabled as text", "google", text_enabled, false, false},
      {"canWrite as a number", "google", number_can_write, false, false},
      {"not selected, strict", "google", unselected, true, false},
      {"not selected, linked block", "google", unselected, false, true},
      {"a later entry of the same id", "google", read_only_first, true, true},
      {"listed read-only", "google", read_only, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(calendar_entry_writable(settings_with(c.provider, c.entry), c.provider, "work", c.strict), c.writable)
        << c.name;
  // Settings that are an array hold no entry under a provider name, so they count as not writable
  // instead of failing in some other way.
  EXPECT_FALSE(calendar_entry_writable(Json::array({good}), "google", "work", false));
}

TEST(AccountLabels, PlaceholdersAndBlanksNameNoAccount) {
  // These labels are display names shown in place of an account, with or without outer spaces.
  // Taking one for an account would make every later comparison with a real address fail.
  for (const char* none : {"Google 日历", " Apple 日历 ", "Outlook 日历", "Outlook Calendar", "本机日历", "  ", ""})
    EXPECT_FALSE(normalize_account_label(std::string(none))) << none;
  EXPECT_EQ(normalize_account_label(std::string(" Me@Example.COM ")), "me@example.com");
  // A label with " @ " and a server URL keeps its case, while the plain address above is trimmed
  // and lowered. Two CalDAV labels that differ only in case are therefore different accounts.
  EXPECT_EQ(normalize_account_label(std::string("Me @ https://dav.example")), "Me @ https://dav.example");
}

TEST_F(WritePolicy, ConnectionSettingsMustExistAndRead) {
  // Removes the row that SetUp stored. A missing row, text that does not parse and JSON of the
  // wrong shape each have their own error, and the test goes through them in that order.
  db.exec("DELETE FROM app_state");
  Result<Json> none = check_calendar_writable(db.conn, "google", "work", kPolicyAccount, {});
  EXPECT_EQ(none.error(), errors::kNoConnectionSettings);
  rows.connections_text("{not json");
  Result<Json> broken = check_calendar_writable(db.conn, "google", "work", kPolicyAccount, {});
  EXPECT_EQ(broken.error(), errors::kConnectionSettingsDamaged);
  // "[1]" parses, so it is not damaged; it just has no Google entry, and the answer is the same as
  // for a calendar that may not be written.
  rows.connections_text("[1]");
  Result<Json> array = check_calendar_writable(db.conn, "google", "work", kPolicyAccount, {});
  EXPECT_EQ(array.error(), errors::kCalendarNotWritable);
}

TEST_F(WritePolicy, TheConnectedAccountMustBeTheWritesUnlessItIsAPlaceholder) {
  EXPECT_TRUE(check_calendar_writable(db.conn, "google", "work", std::string(" ME@example.com "), {}).ok());
  Result<Json> other = check_calendar_writable(db.conn, "google", "work", std::string("you@example.com"), {});
  EXPECT_EQ(other.error(), errors::kAccountChanged);
  for (const char* label : {"Google 日历", "   "}) {
    rows.connections(settings_with("google", WriteRows::provider_entry(label, "work")));
    EXPECT_TRUE(check_calendar_writable(db.conn, "google", "work", std::string("you@example.com"), {}).ok()) << label;
  }
}

TEST_F(WritePolicy, AnUnselectedCalendarTakesOnlyEventsThatABlockOfThisAccountLinks) {
  Json entry = WriteRows::provider_entry(kPolicyAccount, "work");
  // With nothing selected, only the link from block "b1" can open the calendar, since a linked
  // event does not need the selection.
  entry["selectedIds"] = Json::array();
  rows.connections(settings_with("google", entry));
  rows.block("b1", "google", "work", extras({{"remoteEventId", "e1"}, {"remoteAccount", "Me@Example.com"}}));
  // No account is given, so the block's remoteAccount is not compared in the search, and the
  // result falls back to the connected account.
  Result<std::optional<std::string>> linked = resolve_write_account(target("e1"), std::nullopt, false);
  ASSERT_TRUE(linked.ok()) << linked.error();
  EXPECT_EQ(*linked, std::optional<std::string>(kPolicyAccount));
  // "b1" already has an event id, so it cannot match a creation. Without a link the selection
  // counts again and the write is refused.
  Result<std::optional<std::string>> fresh = resolve_write_account(target(std::nullopt, "c1"), std::nullopt, false);
  EXPECT_EQ(fresh.error(), errors::kCalendarNotWritable);
}

// The blocks cover each state of a link: waiting for its event, already created, without ids,
// under another account and in another calendar. The cases then name one block each, so that a
// mismatch gives an error and not an empty list.
TEST_F(WritePolicy, ANamedBlockMustBeLinkedToTheTargetUnderTheWritesAccount) {
  rows.block("create", "google", "work", extras({{"remoteCreateId", "c1"}}));
  rows.block("created", "google", "work", extras({{"remoteCreateId", "c1"}, {"remoteEventId", "c1"}}));
  rows.block("bare", "google", "work", Json::object());
  rows.block("theirs", "google", "work", extras({{"remoteEventId", "e1"}, {"remoteAccount", "you@example.com"}}));
  rows.block("elsewhere", "google", "home", extras({{"remoteEventId", "e1"}}));
  struct Case {
    const char* name;
    EventTarget t;
    bool linked;
  };
  // Once a block has an event id, only that id counts. "created" therefore refuses the creation
  // "c1" but accepts an update of the event "c1". "elsewhere" and "nope" fail because the query
  // for "work" returns no row with that id.
  const Case cases[] = {
      {"a create from its block", target(std::nullopt, "c1", "create"), true},
      {"a create whose event exists", target(std::nullopt, "c1", "created"), false},
      {"a block without a creation id", target(std::nullopt, "c1", "bare"), false},
      {"an update of the created event", target("c1", std::nullopt, "created"), true},
      {"another account's block", target("e1", std::nullopt, "theirs"), false},
      {"a block of another calendar", target("e1", std::nullopt, "elsewhere"), false},
      {"a block that does not exist", target("e1", std::nullopt, "nope"), false},
  };
  for (const Case& c : cases) {
    Result<std::vector<BlockLink>> found = links(c.t);
    if (c.linked) {
      ASSERT_TRUE(found.ok()) << c.name << ": " << found.error();
      EXPECT_EQ(found->size(), 1u) << c.name;
    } else {
      ASSERT_FALSE(found.ok()) << c.name;
      EXPECT_EQ(found.error(), errors::kBlockLinkChanged) << c.name;
    }
  }
  // Without a block id the mismatching blocks are skipped silently, so "bare" and "theirs" do not
  // spoil the result.
  Result<std::vector<BlockLink>> all = links(target("c1"));
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 2u);  // "create" through its creation id, "created" through its event id
  // Links come in order of block id, which puts "create" before "created". The task id is the one
  // WriteRows::block derives, "t-" followed by the block id.
  EXPECT_EQ((*all)[0], (BlockLink{"create", std::nullopt, std::nullopt, "c1", "t-create"}));
  EXPECT_EQ((*all)[1].block_id, "created");
}

TEST_F(WritePolicy, AnIcloudCreationIdLinksTheUidWithItsSuffix) {
  rows.connections(settings_with("apple", WriteRows::provider_entry(kPolicyAccount, "https://cal/")));
  // The block has a creation id and no event id yet, so the match depends on the id that
  // created_event_id derives: "C" becomes "C@zarp-calendar".
  rows.block("b", "apple", "https://cal/", extras({{"remoteCreateId", "C"}}));
  auto apple = [](std::string event) { return target(event, std::nullopt, "b", "apple", "https://cal/"); };
  EXPECT_TRUE(links(apple("C@zarp-calendar")).ok());
  // The bare "C" is not the UID of the created event. As the target names the block, this is an
  // error and not an empty list.
  EXPECT_EQ(links(apple("C")).error(), errors::kBlockLinkChanged);
}

TEST_F(WritePolicy, DamagedExtrasFailOnlyWhereTheyAreRead) {
  rows.block("a", "google", "work", extras({{"remoteEventId", "e1"}}));
  // "z" would not match the target anyway, but its number in place of a text id must still stop a
  // search through the calendar, because its link cannot be known.
  rows.block("z", "google", "work", extras({{"remoteEventId", 7}}));
  EXPECT_EQ(links(target("e1")).error(), errors::kBlockDataDamaged);
  // Naming block "a" skips "z" before its extras are parsed, so damage elsewhere does not block
  // this write.
  EXPECT_TRUE(links(target("e1", std::nullopt, "a")).ok());
  // "[]" is valid JSON, yet extras must be an object, so it counts as damage too.
  rows.block_extras_text("z", "google", "work", "[]");
  EXPECT_EQ(links(target("e1")).error(), errors::kBlockDataDamaged);
}

TEST_F(WritePolicy, APendingCleanUpEntryLetsADeleteReachAnUnselectedCalendar) {
  Json entry = WriteRows::provider_entry(kPolicyAccount, "work");
  entry["selectedIds"] = Json::array();
  rows.connections(settings_with("google", entry));
  // The entry lies on a block that now belongs to "home" but names "work", where the old event
  // still is. The query for the blocks of "work" cannot find it; only the search through all
  // histories can.
  Json history = Json::parse(R"([{"provider":"google","calendarId":"work","account":"ME@example.com",
                                  "eventId":"old","clientId":"c0","deleted":false}])");
  rows.block("moved", "google", "home", extras({{"remoteCalendarHistory", history}}));
  Result<std::optional<std::string>> deleted = resolve_write_account(target("old"), std::string(kPolicyAccount), true);
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  // The same target without the history search has no link, so the missing selection refuses it.
  // An ordinary update must not profit from a clean-up entry.
  EXPECT_EQ(resolve_write_account(target("old"), std::string(kPolicyAccount), false).error(),
            errors::kCalendarNotWritable);
  // An entry marked deleted is finished and no longer gives a link, so even the delete is refused.
  history[0]["deleted"] = true;
  rows.block("moved", "google", "home", extras({{"remoteCalendarHistory", history}}));
  EXPECT_EQ(resolve_write_account(target("old"), std::string(kPolicyAccount), true).error(),
            errors::kCalendarNotWritable);
  // A history that is an object cannot be read as a list of entries, and is reported as damage
  // rather than taken for an empty history.
  rows.block_extras_text("moved", "google", "home", R"({"remoteCalendarHistory":{}})");
  EXPECT_EQ(resolve_write_account(target("old"), std::string(kPolicyAccount), true).error(), errors::kBlockDataDamaged);
}

TEST_F(WritePolicy, TheConfirmationNamesTheLastApplyingProposalOfTheAuditId) {
  confirmed_proposal();
  // "p2" has no recorded accounts or versions (SQL NULL), and "op2" lists "a1" again after "op1"
  // did. The result must come from "p2" throughout, with nothing of "p1" mixed in.
  rows.proposal("p2", "applying", std::nullopt, std::nullopt);
  rows.applying("op2", "p2", {"a1", "b1"});
  Json undone = Json::parse(R"({"status":"undone","proposalId":"p2","remoteAuditIds":["u1"]})");
  rows.operation("op3", undone);
  // Finished operations of the proposal add their audit ids, undone ones do not. The 5 is not text
  // and is left out, so "op2" and "op4" give a1, b1, d1, d2.
  Json later = Json::parse(R"({"status":"done","proposalId":"p2","remoteAuditIds":["d1",5,"d2"]})");
  rows.operation("op4", later);
  Result<WriteConfirmation> c = load(target("e1"));
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->proposal_id, "p2");
  EXPECT_EQ(c->remote_audit_ids, (std::vector<std::string>{"a1", "b1", "d1", "d2"}));
  EXPECT_FALSE(c->account);  // p2 recorded none, although the write gives one
  EXPECT_TRUE(c->remote_versions.empty());
}

TEST_F(WritePolicy, TheConfirmationRefusesWhatItCannotRestOn) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* error;
  };
  // The cases go from no usable operation, through a missing or inactive proposal, to unreadable
  // records and a foreign account. The text "null" in the versions column is damage, while a NULL
  // column, as in the test before, means no versions.
  const Case cases[] = {
      {"no applying operation", [&] { rows.proposal("p1", "applying", std::nullopt, std::nullopt); },
       errors::kNoConfirmedOperation},
      {"an operation without a proposal id",
       [&] { rows.operation("op", Json::parse(R"({"status":"applying","remoteAuditIds":["a1"]})")); },
       errors::kNoConfirmedOperation},
      {"a missing proposal", [&] { rows.applying("op", "p1", {"a1"}); }, errors::kProposalMissing},
      {"a proposal not being written",
       [&] {
         rows.applying("op", "p1", {"a1"});
         rows.proposal("p1", "pending", std::nullopt, std::nullopt);
       },
       errors::kProposalNotApplying},
      {"versions stored as the text null",
       [&] {
         rows.applying("op", "p1", {"a1"});
         rows.proposal("p1", "applying", std::nullopt, "null");
       },
       errors::kAuditRecordsDamaged},
      {"a version that is a number",
       [&] {
         rows.applying("op", "p1", {"a1"});
         rows.proposal("p1", "applying", std::nullopt, R"({"k":1})");
       },
       errors::kAuditRecordsDamaged},
      {"an unreadable operation", [&] { db.exec("INSERT INTO ai_operation_history (id, payload) VALUES ('x', '{')"); },
       errors::kAuditRecordsDamaged},
      {"another recorded account", [&] { confirmed_proposal(R"({"google":"you@example.com"})"); },
       errors::kAccountChanged},
  };
  for (const Case& c : cases) {
    // All cases share one database, so both tables are emptied first. Otherwise an applying
    // operation left by an earlier case could answer for "a1" and hide the error expected here.
    db.exec("DELETE FROM ai_operation_history");
    db.exec("DELETE FROM proposals");
    c.arrange();
    Result<WriteConfirmation> loaded = load(target("e1"));
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error(), c.error) << c.name;
  }
}

TEST_F(WritePolicy, AccountsCompareNormalisedExceptCaldavLabels) {
  // The recorded account has outer spaces and mixed case, the write's account is in capitals. Both
  // normalise to kPolicyAccount, which is also the form the confirmation returns.
  confirmed_proposal(R"({"google":"  Me@Example.com "})");
  Result<WriteConfirmation> c = load(target("e1"), std::string("ME@EXAMPLE.COM"));
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->account, std::optional<std::string>(kPolicyAccount));
  // The key is looked up as exact text, so the JSON array must be written without spaces, just as
  // it was stored.
  EXPECT_EQ(c->remote_versions.at(R"(["google","work","e1"])"), std::optional<std::string>("\"v1\""));
  EXPECT_EQ(c->remote_versions.at("other"), std::nullopt);
  // Here both sides are CalDAV labels. They keep their case, so "me" and "ME" differ and the write
  // is refused.
  confirmed_proposal(R"({"google":"me @ https://dav"})");
  EXPECT_EQ(load(target("e1"), std::string("ME @ https://dav")).error(), errors::kAccountChanged);
}

TEST_F(WritePolicy, APendingCleanUpOfTheTargetRefusesTheWrite) {
  confirmed_proposal();
  // A finished clean-up of the same event does not stand in the way. The entries below have no
  // "deleted" member, which counts as pending just as false does.
  Json done = Json::parse(R"([{"provider":"google","calendarId":"work","eventId":"e1","deleted":true}])");
  rows.block("x", "google", "home", extras({{"remoteCalendarHistory", done}}));
  EXPECT_TRUE(load(target("e1")).ok());
  Json pending = Json::parse(R"([{"provider":"google","calendarId":"work","account":"me@example.com",
                                  "eventId":"e1"}])");
  rows.block("x", "google", "home", extras({{"remoteCalendarHistory", pending}}));
  EXPECT_EQ(load(target("e1")).error(), errors::kCleanupPending);
  EXPECT_TRUE(load(target("e2")).ok());
  // This target is a creation from block "x" itself. The pending entry of "x" refuses it, although
  // the entry names "work" and event "e1" and the creation goes to "home".
  EXPECT_EQ(load(target(std::nullopt, "c1", "x", "google", "home")).error(), errors::kCleanupPending);

  rows.connections(settings_with("apple", WriteRows::provider_entry(kPolicyAccount, "cal")));
  // The entry knows only the creation id, so the event it still has to remove is
  // "C@zarp-calendar". A target with that id is refused, while plain "C" is a different event and
  // passes.
  Json by_client = Json::parse(R"([{"provider":"apple","calendarId":"cal","clientId":"C"}])");
  rows.block("x", "google", "home", extras({{"remoteCalendarHistory", by_client}}));
  EXPECT_EQ(load(target("C@zarp-calendar", std::nullopt, std::nullopt, "apple", "cal")).error(),
            errors::kCleanupPending);
  EXPECT_TRUE(load(target("C", std::nullopt, std::nullopt, "apple", "cal")).ok());
}

TEST_F(WritePolicy, ConfirmationWithoutAnAuditIdTouchesNoDatabase) {
  // The resolver now gives no data folder, so a result of ok shows that the call returned before
  // it needed the database.
  db::set_data_folder_resolver([] { return std::optional<std::filesystem::path>(); });
  // A numeric id would count as damaged block data in a normal confirmation. Without an audit id
  // the blocks are not looked at, and the result is an empty confirmation.
  std::vector<Json> anything = {Json::parse(R"({"id":1})")};
  Result<WriteConfirmation> c = confirm_write_state(std::nullopt, target("e1"), kPolicyAccount, anything);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_TRUE(*c == WriteConfirmation{});
}

// Adds the proposal and two blocks linked to "e1", so confirm() can compare the blocks a caller
// was shown with the stored ones.
class ExpectedBlocks : public WritePolicy {
 protected:
  void SetUp() override {
    WritePolicy::SetUp();
    confirmed_proposal();
    rows.block("b2", "google", "work", extras({{"remoteEventId", "e1"}, {"remoteAccount", kPolicyAccount}}));
    // "b1" records no account and so links under any account. Its colour is an extra that the
    // comparison must notice when it changes.
    rows.block("b1", "google", "work", extras({{"remoteEventId", "e1"}, {"color", "#ff0000"}}));
  }
  // Differs from the stored rows only where it must not matter: "b2" comes before "b1", the
  // account has spaces and capitals, and "kind" is null where the stored extras have no such
  // member.
  std::vector<Json> shown() {
    return {WriteRows::expected_block("b2", "google", "work",
                                      extras({{"remoteEventId", "e1"}, {"remoteAccount", " ME@Example.COM "}})),
            WriteRows::expected_block("b1", "google", "work",
                                      extras({{"remoteEventId", "e1"}, {"color", "#ff0000"}, {"kind", nullptr}}))};
  }
  Result<WriteConfirmation> confirm(const std::optional<std::vector<Json>>& blocks) {
    return confirm_write_state("a1", target("e1"), std::string(kPolicyAccount), blocks);
  }
};

TEST_F(ExpectedBlocks, TheBlocksShownInAnyOrderConfirmTheWrite) {
  Result<WriteConfirmation> c = confirm(shown());
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->links.size(), 2u);
  EXPECT_EQ(c->block_states.size(), 2u);
  // No list means that the caller has nothing to compare, and the check is left out. An empty list
  // states that no block was shown, which two linked blocks contradict.
  EXPECT_TRUE(confirm(std::nullopt).ok());
  EXPECT_EQ(confirm(std::vector<Json>{}).error(), errors::kBlocksChangedBeforeWrite);
}

TEST_F(ExpectedBlocks, EachDifferenceOrDamageIsNamed) {
  struct Case {
    const char* name;
    std::function<void(std::vector<Json>&)> change;
    const char* error;
  };
  // Index 0 is "b2" and index 1 is "b1". A well-formed difference gives the changed error, a block
  // that cannot be the target's gives the link error, and a wrong type gives the damage error. So
  // 540.0 is damage although it equals 540, since minutes must be JSON integers.
  const Case cases[] = {
      {"a changed title", [](auto& b) { b[0]["title"] = "Other"; }, errors::kBlocksChangedBeforeWrite},
      {"another colour", [](auto& b) { b[1]["color"] = "#00ff00"; }, errors::kBlocksChangedBeforeWrite},
      {"a block missing", [](auto& b) { b.pop_back(); }, errors::kBlocksChangedBeforeWrite},
      {"another calendar", [](auto& b) { b[0]["calendarId"] = "home"; }, errors::kBlockLinkChanged},
      {"not an object", [](auto& b) { b[0] = Json::array(); }, errors::kBlockLinkChanged},
      {"a float minute", [](auto& b) { b[0]["startMin"] = 540.0; }, errors::kBlockDataDamaged},
      {"a numeric id", [](auto& b) { b[0]["id"] = 2; }, errors::kBlockDataDamaged},
      {"a repeated id", [](auto& b) { b[0]["id"] = "b1"; }, errors::kBlockDataDamaged},
      {"all-day as text", [](auto& b) { b[0]["allDay"] = "no"; }, errors::kBlockDataDamaged},
      {"a missing title", [](auto& b) { b[0].erase("title"); }, errors::kBlockDataDamaged},
      {"a numeric task id", [](auto& b) { b[0]["taskId"] = 3; }, errors::kBlockDataDamaged},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh copy, so the changes do not add up.
    std::vector<Json> blocks = shown();
    c.change(blocks);
    Result<WriteConfirmation> confirmed = confirm(blocks);
    ASSERT_FALSE(confirmed.ok()) << c.name;
    EXPECT_EQ(confirmed.error(), c.error) << c.name;
  }
  // The stored all_day is 0. shown() leaves allDay out, and here false and null must pass as well:
  // all three mean "not all day".
  std::vector<Json> with_all_day = shown();
  with_all_day[0]["allDay"] = false;
  with_all_day[1]["allDay"] = nullptr;
  EXPECT_TRUE(confirm(with_all_day).ok());
}

class Recheck : public ExpectedBlocks {
 protected:
  // Confirms first and keeps the result, since the re-check compares the database with this
  // snapshot. It must be taken before a test changes any row.
  WriteTarget write_target() {
    WriteConfirmation c = confirm(shown()).value();
    return WriteTarget{target("e1"), c, std::string("a1"), std::string(kPolicyAccount)};
  }
};

TEST_F(Recheck, PassesWhileNothingMovedAndNamesWhatMovedOtherwise) {
  WriteTarget t = write_target();
  // The unchanged state has to pass first; otherwise the refusals below would prove nothing.
  ASSERT_TRUE(recheck_write_policy(t, std::nullopt).ok());
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* error;
  };
  // Undoing "op-done" removes "a3" from the proposal's audit ids and "op9" adds "z", so both
  // change the confirmed list. Undoing "op1" leaves no applying operation for "a1", so loading the
  // confirmation already fails, with a different error.
  const Case cases[] = {
      {"a linked block retitled",
       [&] {
         rows.block("b1", "google", "work", extras({{"remoteEventId", "e1"}, {"color", "#ff0000"}}), "New");
       },
       errors::kBlocksChangedBeforeWrite},
      {"another operation of the proposal undone",
       [&] {
         rows.operation("op-done", Json::parse(R"({"status":"undone","proposalId":"p1","remoteAuditIds":["a3"]})"));
       },
       errors::kConfirmationChanged},
      {"a new audit id of the proposal", [&] { rows.applying("op9", "p1", {"z"}); }, errors::kConfirmationChanged},
      {"the write's own operation undone",
       [&] { rows.operation("op1", Json::parse(R"({"status":"undone","proposalId":"p1","remoteAuditIds":["a1"]})")); },
       errors::kNoConfirmedOperation},
      {"the provider reconnected as someone else",
       [&] { rows.connections(settings_with("google", WriteRows::provider_entry("you@example.com", "work"))); },
       errors::kAccountChanged},
      {"the calendar no longer writable",
       [&] {
         Json entry = WriteRows::provider_entry(kPolicyAccount, "work");
         entry["canWrite"] = false;
         rows.connections(settings_with("google", entry));
       },
       errors::kCalendarNotWritable},
  };
  for (const Case& c : cases) {
    // app_state is not emptied, because SetUp overwrites its connections, which also reverts the
    // two cases that change them. The target is then confirmed anew to match the fresh rows.
    for (const char* table : {"ai_operation_history", "proposals", "blocks"})
      db.exec(std::string("DELETE FROM ") + table);
    SetUp();
    t = write_target();
    c.change();
    Status checked = recheck_write_policy(t, std::nullopt);
    ASSERT_FALSE(checked.ok()) << c.name;
    EXPECT_EQ(checked.error(), c.error) << c.name;
    // The check rolled back: the database takes a write at once.
    EXPECT_NO_THROW(db.exec("UPDATE app_state SET view = 'day'")) << c.name;
  }
}

TEST_F(Recheck, APlaceholderConnectionIsNotComparedAndNoAuditIdChecksNothing) {
  WriteTarget t = write_target();
  // The placeholder replaces the real address after the confirmation. It names no account, so it
  // is no sign that someone else is connected.
  rows.connections(settings_with("google", WriteRows::provider_entry("Google 日历", "work")));
  EXPECT_TRUE(recheck_write_policy(t, std::nullopt).ok());
  t.audit_id.reset();
  // With its audit id this target would now fail, as no applying operation is left. Without one
  // the re-check has nothing to compare and passes.
  db.exec("DELETE FROM ai_operation_history");
  EXPECT_TRUE((*write_policy_recheck(t))(std::nullopt).ok());
}

}  // namespace
}  // namespace zarp::calendar
