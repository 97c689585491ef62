/*
 * Scans SQL text word by word and refuses it at the first forbidden one, without parsing SQL.
 * Empty text holds no words and passes.
 */
#include "zarp/durable_store/statement_check.h"

#include <array>

namespace zarp::durable {

namespace {

bool is_word_char(char c) {
  // Bytes outside ASCII fail all these ranges, so they end a word.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_refused_word(std::string_view word) {
  static constexpr std::array<std::string_view, 3> kRefused = {"ATTACH", "DETACH", "VACUUM"};
  // All refused words have six letters; this also keeps word[i] below in bounds.
  if (word.size() != 6) return false;
  for (std::string_view refused : kRefused) {
    bool same = true;
    for (std::size_t i = 0; i < 6 && same; ++i) same = ascii_upper(word[i]) == refused[i];
    if (same) return true;
  }
  return false;
}

}  // namespace

Status check_statement(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size()) {
    if (!is_word_char(sql[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < sql.size() && is_word_char(sql[i])) ++i;
    if (is_refused_word(sql.substr(start, i - start))) return fail(errors::kStatementNotAllowed);
  }
  return ok();
}

}  // namespace zarp::durable
