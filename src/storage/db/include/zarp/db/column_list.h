// The column list of a SELECT whose columns are read back by name: a name's
// index is its position in the list, found while compiling, so the statement
// and its readers cannot drift apart and a misspelt name does not compile.
//
//   constexpr ColumnList kColumns{"id", "payload"};
//   rows = conn.query_all(kColumns.select("FROM t"));
//   read_text(row, kColumns["payload"]);
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zarp::db {

template <std::size_t N>
struct ColumnList {
  std::array<std::string_view, N> names;

  consteval std::size_t operator[](std::string_view name) const {
    for (std::size_t i = 0; i < N; ++i)
      if (names[i] == name) return i;
    throw "no such column in the list";  // not a constant expression: a compile error
  }

  // "SELECT a, b " followed by `rest` ("FROM t WHERE ...").
  std::string select(std::string_view rest) const {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < N; ++i) {
      if (i > 0) sql += ", ";
      sql += names[i];
    }
    sql += ' ';
    sql += rest;
    return sql;
  }
};

template <typename... Names>
ColumnList(Names...) -> ColumnList<sizeof...(Names)>;

}  // namespace zarp::db
