/*
 * Tests the durable SQL commands through the dispatcher: reading the epoch, running statements
 * with it, and refusing bad arguments or statements. A small harness folds each outcome into one
 * JSON object with a success flag and a value, so one comparison covers both. Statements carry the
 * epoch that was read first. Once the store advances it, the old number is refused and the new one
 * works on the same data.
 */
#include <gtest/gtest.h>

#include "command_harness.h"
#include "zarp/durable_store/durable_store.h"

namespace zarp::dispatch {
namespace {

namespace fs = std::filesystem;
using testing::data_folder;

struct DurableHarness : testing::CommandHarness {
  std::uint64_t epoch() {
    auto r = call("durable_store_epoch", Json::object());
    EXPECT_TRUE(r->resolved);
    EXPECT_TRUE(r->value.is_number_unsigned()) << r->value.dump();
    return r->value.get<std::uint64_t>();
  }
  Json sql(const std::string& op, const std::string& text, Json params, std::optional<std::uint64_t> epoch) {
    Json args{{"op", op}, {"sql", text}, {"params", std::move(params)}};
    // Without an epoch the key is left out altogether, and the statement then runs without the
    // account check.
    if (epoch) args["epoch"] = *epoch;
    auto r = call("durable_sql", std::move(args));
    EXPECT_EQ(r->answers, 1);
    return Json{{"ok", r->resolved}, {"value", r->value}};
  }
};

Json resolved(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }
Json rejected(const std::string& text) { return Json{{"ok", false}, {"value", text}}; }

TEST(DurableCommands, SqlRoundTripInTheActiveOwnersFileAndTheEpochGuard) {
  DurableHarness h;
  const std::uint64_t epoch = h.epoch();
  // One `exec` takes both statements. Together they give an empty table whether or not `kv`
  // existed before.
  EXPECT_EQ(h.sql("exec", "CREATE TABLE IF NOT EXISTS kv(k TEXT PRIMARY KEY, v INTEGER); DELETE FROM kv", Json::array(),
                  epoch),
            resolved(nullptr));
  // The quote in `a'b` would end a literal if it were pasted into the SQL, so this shows that
  // values travel as bound parameters.
  EXPECT_EQ(h.sql("run", "INSERT INTO kv VALUES (?1, ?2)", Json::array({"a'b", 3}), epoch), resolved(nullptr));
  EXPECT_EQ(h.sql("all", "SELECT v, k FROM kv WHERE k = ?1", Json::array({"a'b"}), epoch),
            resolved(Json::array({Json{{"k", "a'b"}, {"v", 3}}})));
  // A `get` that finds no row answers null and is not a failure.
  EXPECT_EQ(h.sql("get", "SELECT * FROM kv WHERE k = ?1", Json::array({"none"}), std::nullopt), resolved(nullptr));
  // The owner of a fresh main database is "local".
  EXPECT_TRUE(fs::exists(data_folder() / "durable" / "25bf8e1a2393f110" / "ra-zevadod.db"));

  {
    // Advances the epoch directly in the store, which needs the store's lock as proof. The block
    // ends the lock's life before the commands below use the store again.
    auto& store = durable::process_store();
    auto held = durable::lock_store(store);
    durable::advance_epoch(store, held);
  }
  EXPECT_EQ(h.epoch(), epoch + 1);
  // The old epoch is refused even for a statement that touches no table.
  EXPECT_EQ(h.sql("get", "SELECT 1 AS one", Json::array(), epoch), rejected("DURABLE_ACCOUNT_CHANGED"));
  // The row inserted under the old epoch is still there, so advancing it changes who may write and
  // read, not the data.
  EXPECT_EQ(h.sql("get", "SELECT count(*) AS n FROM kv", Json::array(), epoch + 1), resolved(Json{{"n", 1}}));
}

TEST(DurableCommands, ArgumentAndStatementRefusals) {
  DurableHarness h;
  struct Case {
    Json args;
    std::string text;
  } cases[] = {
      {Json{{"op", "drop"}, {"sql", ""}, {"params", Json::array()}},
       "invalid args `op` for command `durable_sql`: unknown variant `drop`, expected one of `exec`, `run`, `get`, "
       "`all`, `begin`, `commit`, `rollback`"},
      {Json{{"op", "get"}, {"sql", "SELECT 1"}},
       "invalid args `params` for command `durable_sql`: command durable_sql missing required key params"},
      {Json{{"op", "get"}, {"sql", "SELECT 1"}, {"params", "x"}},
       "invalid args `params` for command `durable_sql`: invalid type: string \"x\", expected a sequence"},
      {Json{{"op", "get"}, {"sql", "SELECT 1"}, {"params", Json::array()}, {"epoch", -1}},
       "invalid args `epoch` for command `durable_sql`: invalid value: integer `-1`, expected u64"},
      {Json{{"op", "exec"}, {"sql", "ATTACH 'x.db' AS x"}, {"params", Json::array()}}, "这条存储语句不被允许"},
      {Json{{"op", "get"}, {"sql", "SELECT ?1"}, {"params", Json::array({Json::array({1, 2})})}},
       "unsupported SQL binding [1,2]"},
  };
  for (const auto& c : cases) {
    auto r = h.call("durable_sql", c.args);
    EXPECT_FALSE(r->resolved) << c.args.dump();
    EXPECT_EQ(r->value, Json(c.text)) << c.args.dump();
  }
}

}  // namespace
}  // namespace zarp::dispatch
