/*
 * Gives tests temporary folders, migrated databases and an environment made of callbacks. The
 * migration runs on one template file per process, and migrated_connection hands out connections
 * to copies of it.
 */
#include "test_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace zarp::db::testing {

TestFolder::TestFolder() {
  // mkdtemp replaces the six X characters in this buffer, so the string holds the real folder name
  // afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "zarp-db-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TestFolder::~TestFolder() {
  // Using the error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

sqlite::Connection migrated_connection(const std::filesystem::path& folder) {
  // Migrating a new file costs a sync per statement; do it once and copy.
  static TestFolder template_folder;
  // Runs on the first call only. The connection closes when the lambda returns, before the file is
  // copied.
  static const std::filesystem::path template_file = [] {
    const auto file = template_folder.path / kMainDatabaseFile;
    auto conn = sqlite::Connection::open(file);
    if (!conn.ok()) throw std::runtime_error(conn.error());
    MigrateHooks hooks;
    hooks.diagnostic = [](const std::string&) {};
    auto migrated = schema_migrate(*conn, hooks);
    if (!migrated.ok()) throw std::runtime_error(migrated.error());
    return file;
  }();
  std::filesystem::copy_file(template_file, folder / kMainDatabaseFile);
  auto conn = sqlite::Connection::open(folder / kMainDatabaseFile);
  if (!conn.ok()) throw std::runtime_error(conn.error());
  return std::move(conn).value();
}

// The callbacks capture this object, so it must outlive the environment it returns.
OpenEnvironment TestEnvironment::make() {
  OpenEnvironment env;
  env.data_folder = [this]() -> Result<std::filesystem::path> { return folder; };
  env.getenv = [this](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  env.diagnostic = [this](const std::string& line) {
    // Lines can arrive from several threads.
    std::lock_guard lock(lines_mutex);
    lines.push_back(line);
  };
  return env;
}

}  // namespace zarp::db::testing
