#include <gtest/gtest.h>

#include "zarp/durable_store/statement_check.h"

namespace zarp::durable {
namespace {

TEST(StatementCheck, RefusesTheThreeWordsAnywhereAndPassesLongerWords) {
  struct Case {
    const char* sql;
    bool allowed;
  } cases[] = {
      {"ATTACH DATABASE '/tmp/x.db' AS other", false},
      {"detach other", false},
      {"VACUUM", false},
      {"SELECT 'vacuum'", false},           // inside a literal
      {"SELECT \"Attach\" FROM t", false},  // inside an identifier
      {"SELECT 1 -- detach later", false},  // inside a comment
      {"SELECT 1;vacuum;", false},          // punctuation separates words
      {"SELECT * FROM attach_log", true},   // longer word with the prefix
      {"SELECT * FROM attachments", true},
      {"SELECT * FROM xvacuum", true},
      {"SELECT * FROM détach", true},  // non-ASCII splits: "d", "tach"
      {"SELECT 1", true},
      {"", true},
  };
  for (const auto& c : cases) {
    auto status = check_statement(c.sql);
    EXPECT_EQ(status.ok(), c.allowed) << c.sql;
    if (!status.ok()) {
      EXPECT_EQ(status.error(), "这条存储语句不被允许") << c.sql;
    }
  }
}

}  // namespace
}  // namespace zarp::durable
