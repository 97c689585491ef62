// A private temporary folder for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zarp/db/main_database.h"

namespace zarp::db::testing {

struct TestFolder {
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  std::filesystem::path path;
};

// A connection to a fresh, migrated database file in the folder.
sqlite::Connection migrated_connection(const std::filesystem::path& folder);

// An environment that opens in `folder`, reads variables from `vars` and
// collects diagnostic lines.
struct TestEnvironment {
  std::filesystem::path folder;
  std::map<std::string, std::string> vars;
  std::vector<std::string> lines;
  std::mutex lines_mutex;
  OpenEnvironment make();
};

}  // namespace zarp::db::testing
