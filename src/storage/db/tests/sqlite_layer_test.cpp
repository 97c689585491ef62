/*
 * Pins down the SQLite wrapper: locking between connections, the ways a transaction can end, the
 * conversion of values and the exact error texts. Connections opened through the fixture within
 * one test share the file t.db, so they contend for real locks. A write gate takes part only when
 * a test hands the same one to several connections. Where a refusal is expected the busy time-out
 * is short, because the test has to wait it out.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "test_folder.h"
#include "zarp/db/sqlite/connection.h"

namespace zarp::db::sqlite {
namespace {

using testing::TestFolder;

// The folder belongs to the fixture while connections are locals of the test bodies, so the
// connections are closed before the folder is removed.
struct DbSqliteLayer : ::testing::Test {
  TestFolder dir;
  Connection open(std::chrono::milliseconds busy = std::chrono::seconds(10),
                  std::shared_ptr<WriteGate> gate = nullptr) {
    OpenOptions options;
    options.busy_timeout = busy;
    options.write_gate = std::move(gate);
    auto c = Connection::open(dir.path / "t.db", options);
    // Non-fatal because this function returns a value, which the fatal assertions do not allow.
    EXPECT_TRUE(c.ok()) << c.error();
    return std::move(c).value();
  }
};

// Every way a transaction ends gives the write gate back; a writer that finds
// it taken waits, then fails with SQLite's own busy text.
TEST_F(DbSqliteLayer, TheWriteGateIsHeldExactlyWhileAnImmediateTransactionIsOpen) {
  auto gate = make_write_gate();
  auto first = open(std::chrono::milliseconds(30), gate);
  auto second = open(std::chrono::milliseconds(30), gate);
  ASSERT_TRUE(first.execute("CREATE TABLE t (x INTEGER)").ok());
  struct Ending {
    const char* name;
    std::function<void(Connection&, Transaction&)> end;
  };
  // A fatal assertion inside one of these functions leaves only that function; the loop below then
  // goes on to its own checks.
  const Ending endings[] = {
      {"commit", [](Connection&, Transaction& tx) { ASSERT_TRUE(tx.commit().ok()); }},
      {"rollback", [](Connection&, Transaction& tx) { ASSERT_TRUE(tx.rollback().ok()); }},
      {"dropped, then the next statement",
       [](Connection& conn, Transaction& tx) {
         // Passes the transaction through two further owners, of which only the last one is
         // dropped while holding it. Dropping merely marks the connection for a rollback, so the
         // SELECT is what actually ends the transaction and frees the gate.
         Transaction gone = std::move(tx);
         { Transaction dropped = std::move(gone); }
         ASSERT_TRUE(conn.query_all("SELECT 1").ok());
       }},
  };
  for (const auto& ending : endings) {
    auto tx = first.begin();
    ASSERT_TRUE(tx.ok()) << ending.name;
    // The same gate is taken by the first connection, so this call waits its 30 ms and gives up.
    auto refused = second.begin();
    ASSERT_FALSE(refused.ok()) << ending.name;
    EXPECT_EQ(refused.error(), "database is locked") << ending.name;
    ending.end(first, *tx);
    auto next = second.begin();
    ASSERT_TRUE(next.ok()) << ending.name << ": " << next.error();
    // Has to end here, or the first connection could not begin the next round.
    ASSERT_TRUE(next->commit().ok());
  }
  // A connection closed inside its transaction gives the gate back too.
  {
    // Locals are destroyed in reverse order, so the transaction is dropped before its connection
    // closes. No further statement runs on that connection, which leaves closing it as the only
    // step that can free the gate.
    auto third = open(std::chrono::milliseconds(30), gate);
    auto tx = third.begin();
    ASSERT_TRUE(tx.ok());
    Transaction abandoned = std::move(tx).value();
    (void)abandoned;
  }
  auto after_close = second.begin();
  EXPECT_TRUE(after_close.ok()) << after_close.error();
}

// Deferred transactions and plain statements leave the gate alone.
TEST_F(DbSqliteLayer, DeferredTransactionsDoNotTakeTheWriteGate) {
  auto gate = make_write_gate();
  auto first = open(std::chrono::milliseconds(30), gate);
  auto second = open(std::chrono::milliseconds(30), gate);
  ASSERT_TRUE(first.execute("CREATE TABLE t (x INTEGER)").ok());
  // No statement runs inside this transaction, so SQLite itself takes no lock for it and the gate
  // is the only thing that could stop the second connection.
  auto reading = first.begin(BeginKind::deferred);
  ASSERT_TRUE(reading.ok());
  auto writing = second.begin();
  ASSERT_TRUE(writing.ok()) << writing.error();
  ASSERT_TRUE(second.execute("INSERT INTO t VALUES (1)").ok());
  ASSERT_TRUE(writing->commit().ok());
  ASSERT_TRUE(reading->commit().ok());
}

TEST_F(DbSqliteLayer, DroppedTransactionIsRolledBackBeforeTheNextStatement) {
  auto conn = open();
  ASSERT_TRUE(conn.execute("CREATE TABLE t (x INTEGER)").ok());
  {
    auto tx = conn.begin();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (1)").ok());
  }  // dropped unfinished
  // The destructor does not roll back by itself; it leaves a flag that the next statement on the
  // connection acts on.
  EXPECT_TRUE(conn.rollback_pending());
  // The rollback happens before this query is run, so the query already sees the table without the
  // inserted row.
  auto rows = conn.query_all("SELECT COUNT(*) FROM t");
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(*row_get_integer(rows->at(0), 0), 0);
  EXPECT_FALSE(conn.rollback_pending());
  // The connection is usable for a new transaction afterwards.
  auto tx = conn.begin(BeginKind::deferred);
  ASSERT_TRUE(tx.ok()) << tx.error();
  ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (2)").ok());
  ASSERT_TRUE(tx->commit().ok());
  EXPECT_EQ(conn.query_all("SELECT x FROM t")->size(), 1u);
}

TEST_F(DbSqliteLayer, RowGettersReportMisuseWithTheirTexts) {
  auto conn = open();
  auto rows = conn.query_all("SELECT NULL, 'a', 7, 1.5");
  ASSERT_TRUE(rows.ok());
  const Row& row = rows->at(0);
  // Only the optional getter accepts NULL. It still refuses a number, as the 1.5 in column 3
  // shows.
  EXPECT_FALSE(row_get_optional_text(row, 0)->has_value());
  EXPECT_EQ(row_get_text(row, 0).error(), "Null value");
  EXPECT_EQ(row_get_integer(row, 0).error(), "Null value");
  EXPECT_EQ(*row_get_text(row, 1), "a");
  EXPECT_EQ(row_get_integer(row, 1).error(), "invalid column type");
  EXPECT_EQ(row_get_text(row, 2).error(), "invalid column type");
  EXPECT_EQ(row_get_optional_text(row, 3).error(), "invalid column type");
  EXPECT_EQ(*row_get_integer(row, 2), 7);

  auto two = conn.query_all("SELECT 1, 2");
  // Index 3 is past the two columns, and the text names both numbers. The index is checked before
  // the type.
  EXPECT_EQ(row_get_text(two->at(0), 3).error(), "column index 3 out of bounds (row has 2 columns)");
}

// Stepping without copying reads each row's columns in place, with the row
// getters' failures; the texts seen are the current row's, not an earlier one's.
TEST_F(DbSqliteLayer, SteppedRowsAreReadInPlaceWithTheRowGettersFailures) {
  auto conn = open();
  // The two rows deliberately put different types in the same column, because in SQLite the type
  // belongs to the value and has to be looked up again after each step.
  auto cursor = conn.prepare("SELECT NULL, 'first', 7, 1.5, X'0102' UNION ALL SELECT 3, 'second', 8, NULL, 'b'");
  ASSERT_TRUE(cursor.ok()) << cursor.error();
  // The star unwraps the result to the flag that says whether there is a row; the same call
  // returns false once the rows are used up.
  ASSERT_TRUE(*cursor->step());
  EXPECT_EQ(cursor->column_integer(0).error(), "Null value");
  EXPECT_EQ(cursor->column_integer(1).error(), "invalid column type");
  EXPECT_EQ(cursor->column_integer(3).error(), "invalid column type");
  EXPECT_EQ(*cursor->column_integer(2), 7);
  EXPECT_EQ(cursor->column_text(1), std::optional<std::string_view>("first"));
  // Unlike the row getters, column_text reports no reason: NULL, integer, real and blob all give
  // an empty optional.
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(cursor->column_text(i), std::nullopt) << i;
  EXPECT_EQ(value_form(cursor->column(4)), "Blob([1, 2])");
  EXPECT_EQ(value_form(cursor->column(3)), "Real(1.5)");
  ASSERT_TRUE(*cursor->step());
  EXPECT_EQ(cursor->column_text(1), std::optional<std::string_view>("second"));
  EXPECT_EQ(*cursor->column_integer(0), 3);
  EXPECT_FALSE(*cursor->step());
  // A failing step carries SQLite's text.
  auto failing = conn.prepare("SELECT abs(-9223372036854775807 - 1)");
  // Preparing succeeds because the value is computed only when stepping. The argument is the
  // smallest 64-bit integer, whose absolute value is one more than the largest.
  ASSERT_TRUE(failing.ok());
  EXPECT_EQ(failing->step().error(), "integer overflow");
}

TEST_F(DbSqliteLayer, BatchStopsAtTheFirstFailureKeepingWhatRanBefore) {
  auto conn = open();
  // The doubled semicolon forms an empty statement, which the batch has to step over without
  // stopping. No transaction surrounds the batch, so the row in table a survives the later
  // failure.
  auto status = conn.execute_batch(
      "CREATE TABLE a (x); INSERT INTO a VALUES (1);; INSERT INTO missing VALUES (2); CREATE TABLE b (y);");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "no such table: missing");
  EXPECT_EQ(conn.query_all("SELECT x FROM a")->size(), 1u);
  EXPECT_FALSE(conn.query_all("SELECT y FROM b").ok());
}

TEST_F(DbSqliteLayer, ValuesBindByPositionAndComeBackWithTheirClass) {
  auto conn = open();
  // The columns have no declared type, so SQLite stores each value in its own class and converts
  // nothing.
  ASSERT_TRUE(conn.execute("CREATE TABLE v (a, b, c, d, e)").ok());
  auto changed =
      conn.execute("INSERT INTO v VALUES (?1, ?2, ?3, ?4, ?5)",
                   {Value{}, Value{std::int64_t{-3}}, Value{2.5}, Value{std::string("x\"y")}, Value{Blob{1, 2, 255}}});
  ASSERT_TRUE(changed.ok()) << changed.error();
  EXPECT_EQ(*changed, 1u);
  auto rows = conn.query_all("SELECT a, b, c, d, e FROM v");
  ASSERT_TRUE(rows.ok());
  std::vector<std::string> forms;
  for (const auto& v : rows->at(0).columns) forms.push_back(value_form(v));
  // The forms name the class and escape quotes, backslashes and line breaks as in source code. A
  // whole real keeps its decimal point, which tells 2.0 from the integer 2.
  EXPECT_EQ(forms,
            (std::vector<std::string>{"Null", "Integer(-3)", "Real(2.5)", "Text(\"x\\\"y\")", "Blob([1, 2, 255])"}));
  EXPECT_EQ(value_form(Value{2.0}), "Real(2.0)");
  EXPECT_EQ(value_form(Value{std::string("a\nb\\")}), "Text(\"a\\nb\\\\\")");
}

TEST_F(DbSqliteLayer, ConnectionsAreDefensiveAndCannotLoadExtensions) {
  auto conn = open();
  int defensive = -1;
  // Passing -1 changes nothing and only writes the current setting to the output variable.
  sqlite3_db_config(conn.raw(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
  EXPECT_EQ(defensive, 1);
  auto load = conn.query_all("SELECT load_extension('/nonexistent/ext')");
  ASSERT_FALSE(load.ok());
  // The refusal comes from the authorisation check and not from a failed file lookup, so it does
  // not matter that the path does not exist.
  EXPECT_EQ(load.error(), "not authorized");
  // Defensive mode ignores attempts to edit the schema table directly.
  ASSERT_TRUE(conn.execute("CREATE TABLE t (x)").ok());
  ASSERT_TRUE(conn.execute("PRAGMA writable_schema = ON").ok());
  EXPECT_FALSE(conn.execute("UPDATE sqlite_master SET sql = 'CREATE TABLE t (y)' WHERE name = 't'").ok());
}

TEST_F(DbSqliteLayer, ASecondWriterFailsWithTheBusyMessageAfterItsTimeOut) {
  auto first = open();
  ASSERT_TRUE(first.execute("CREATE TABLE t (x)").ok());
  // An immediate transaction takes the write lock at once, before anything has been written.
  auto tx = first.begin(BeginKind::immediate);
  ASSERT_TRUE(tx.ok());
  auto second = open(std::chrono::milliseconds(50));
  // No gate is involved, so SQLite's own lock refuses after 50 ms, with the same text that a taken
  // gate gives.
  auto blocked = second.begin();  // the default kind is IMMEDIATE
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "database is locked");
  // A deferred reader takes no write lock.
  auto reader = second.begin(BeginKind::deferred);
  ASSERT_TRUE(reader.ok());
  EXPECT_TRUE(second.query_all("SELECT * FROM t").ok());
  ASSERT_TRUE(reader->commit().ok());
  ASSERT_TRUE(tx->commit().ok());
}

}  // namespace
}  // namespace zarp::db::sqlite
