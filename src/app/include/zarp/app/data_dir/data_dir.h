// Where the application keeps its data. The base folder is $XDG_DATA_HOME
// (default ~/.local/share); the application identifier names the folder in it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zarp::data_dir {

namespace errors {
inline constexpr const char* kMigrationFailed = "无法迁移旧数据目录 ";
// {} folder, {} the failure
inline constexpr std::string_view kCannotMakePrivate = "cannot make {} private: {}";
}  // namespace errors

namespace notices {
// {} folder, {} its former mode ("0755")
inline constexpr std::string_view kMadePrivate =
    "{} was open to other users (mode {}); it and its contents are now private";
}  // namespace notices

// The web views' own data (local storage, IndexedDB, salts, HSTS) in the data
// folder, and their HTTP cache in the cache folder, each in this folder.
inline constexpr const char* kWebsiteDataFolder = "website-data";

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

// The data folder of this build, or nothing without a home folder. The first
// call of the process runs the legacy folder's move (migrate_legacy_data_dir)
// if nothing ran it yet; while that move has failed, the data folder is the
// legacy folder, so that nothing creates the current one and the next start
// tries the move again.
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

using Report = std::function<void(const std::string&)>;

// Makes one of the application's folders private: created with 0700 when
// missing; an existing one open to others (an earlier version's) is set to
// 0700 and everything in it loses group and other access, reported as one
// line. `contents_too` narrows the contents even of a folder that was
// already closed (a folder that was just moved in).
void secure_folder(const std::filesystem::path& folder, bool contents_too, const Report& report);

// The migration, then the data folder in use (narrowing what the migration
// moved; the legacy folder when the move failed, so that the current one is
// not made and the next start tries again) and the cache folder made private.
void prepare_folders(const Folders& f, const std::optional<std::filesystem::path>& cache, const Report& report);

// prepare_folders for this build, once per process, reporting on standard
// error. Run at start by the application and by the in-app MCP server.
void prepare_private_folders();

}  // namespace zarp::data_dir
