// A main database opened and migrated in a temporary folder, removed after
// the benchmark.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "zarp/db/main_database.h"

namespace zarp::bench {

// Ties a database connection to the life of its own scratch folder: the constructor makes a
// uniquely named folder and points db_open at it, and a failing step throws, so a constructed
// object holds an open connection.
struct TempMainDatabase {
  std::filesystem::path folder;
  db::MainDatabaseSlot slot;
  std::optional<db::Connection> conn;

  explicit TempMainDatabase(const char* name) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder = tmpl;
    db::OpenEnvironment env;
    env.data_folder = [this]() -> Result<std::filesystem::path> { return folder; };
    // Each variable looked up through this hook reads as unset, whatever the caller's environment
    // holds.
    env.getenv = [](const char*) { return std::optional<std::string>{}; };
    auto c = db::db_open(slot, env);
    if (!c.ok()) throw std::runtime_error(c.error());
    conn.emplace(std::move(c).value());
  }
  ~TempMainDatabase() {
    // Closes the connection first, so the folder is not deleted under it.
    conn.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  TempMainDatabase(const TempMainDatabase&) = delete;
  TempMainDatabase& operator=(const TempMainDatabase&) = delete;
};

}  // namespace zarp::bench
