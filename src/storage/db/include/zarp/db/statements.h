// The statement, row and transaction operations on a main-database
// connection under the names the rest of the core uses. Failures carry the
// engine's message text as they stand.
#pragma once

#include "zarp/db/main_database.h"

namespace zarp::db {

inline Result<std::uint64_t> db_execute(Connection& conn, std::string_view sql) { return conn.execute(sql); }
inline Result<std::uint64_t> db_execute_with_values(Connection& conn, std::string_view sql,
                                                    const std::vector<Value>& values) {
  return conn.execute(sql, values);
}
inline Status db_execute_batch(Connection& conn, std::string_view sql) { return conn.execute_batch(sql); }
inline Result<sqlite::Statement> db_prepare(Connection& conn, std::string_view sql) { return conn.prepare(sql); }
inline Result<std::uint64_t> db_statement_execute(sqlite::Statement& stmt, const std::vector<Value>& values) {
  return stmt.execute(values);
}
inline Status db_statement_query(sqlite::Statement& stmt, const std::vector<Value>& values) {
  return stmt.bind(values);
}
inline Result<sqlite::Statement> db_query(Connection& conn, std::string_view sql,
                                          const std::vector<Value>& values = {}) {
  return conn.query(sql, values);
}
inline Result<std::optional<Row>> db_rows_next(sqlite::Statement& cursor) { return cursor.next(); }
// Every row of a query, read before any is turned into a record.
inline Result<std::vector<Row>> query_all_rows(Connection& conn, std::string_view sql) { return conn.query_all(sql); }
inline Result<Transaction> db_begin(Connection& conn, BeginKind kind = BeginKind::connection_default) {
  return conn.begin(kind);
}
inline Status db_commit(Transaction& tx) { return tx.commit(); }
inline Status db_rollback(Transaction& tx) { return tx.rollback(); }
inline Status db_finish_dangling_transaction(Connection& conn) { return conn.finish_dangling_transaction(); }

using sqlite::row_get_integer;
using sqlite::row_get_optional_text;
using sqlite::row_get_text;

}  // namespace zarp::db
