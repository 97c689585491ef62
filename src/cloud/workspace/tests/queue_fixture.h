// A migrated main database in a temporary folder, with helpers that make a
// cloud account's change queue and read back what the tests look at.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_folder.h"
#include "zarp/base/json.h"
#include "zarp/db/sqlite/connection.h"
#include "zarp/testing/json.h"

namespace zarp::cloud_workspace::testing {

using zarp::test_support::j;

struct QueueDatabase : ::testing::Test {
  db::testing::TestFolder dir;
  db::sqlite::Connection conn = db::testing::migrated_connection(dir.path);

  // A workspace row, a meta row (format 2, the generation) and a header for
  // the owner, which becomes the active owner.
  void make_cloud_owner(const std::string& owner, std::int64_t generation = 0,
                        const Json& header_extra = Json::object());
  void activate(const std::string& owner);
  void run(const std::string& sql);
  // The first column of the first row as text ("NULL" for NULL).
  std::string scalar(const std::string& sql);
  std::int64_t generation(const std::string& owner);
  std::optional<Json> load_document();
  std::size_t count(const std::string& table);
};

// A projected record of a task.
Json task_record(const std::string& id, const Json& data);
// A full projection of the given records, nothing held.
Json full_projection(const Json& records);

}  // namespace zarp::cloud_workspace::testing
