// Where the application keeps its data. The base folder is $XDG_DATA_HOME
// (default ~/.local/share); the application identifier names the folder in it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zarp::data_dir {

namespace errors {
inline constexpr const char* kMigrationFailed = "无法迁移旧数据目录 ";
}

using Getenv = std::function<const char*(const char*)>;

// The base folder from the environment, or nothing when neither an absolute
// XDG_DATA_HOME nor HOME is set.
std::optional<std::filesystem::path> base_folder(const Getenv& getenv_fn);

struct Folders {
  std::filesystem::path current;  // base / application identifier
  std::filesystem::path legacy;   // base / development identifier of earlier versions
};
std::optional<Folders> folders(const Getenv& getenv_fn, const std::string& identifier,
                               const std::string& legacy_identifier);

// The data folder of this build, or nothing without a home folder.
std::optional<std::filesystem::path> current_data_dir();

// The cache folder of this build: $XDG_CACHE_HOME (default ~/.cache) joined
// with the application identifier, or nothing without a home folder.
std::optional<std::filesystem::path> cache_folder(const Getenv& getenv_fn, const std::string& identifier);
std::optional<std::filesystem::path> current_cache_dir();

enum class MigrationOutcome { nothing_to_do, moved, failed };

// Moves the legacy folder to the current one with one rename when only the
// legacy folder exists. A failure is reported on `report` as one line.
MigrationOutcome migrate_folders(const Folders& f, const std::function<void(const std::string&)>& report);

// Runs the migration for this build at most once per process; a second caller
// waits for a first one still running and then returns.
void migrate_legacy_data_dir();

}  // namespace zarp::data_dir
