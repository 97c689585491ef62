/*
 * Works out the data and cache folders from the environment, moves a legacy data folder to its
 * current name, and narrows access to the folders. The move comes before anything that could
 * create the current folder, since an existing one makes migrate_folders do nothing. migrate_once
 * runs it at most once per process and keeps the outcome, which decides both the folder handed out
 * and whether its contents need narrowing too. prepare_folders does the same work on folders given
 * by its caller, without that once-only guard.
 */
#include "zarp/app/data_dir/data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "zarp/app/config/app_config.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::data_dir {

namespace fs = std::filesystem;

// A relative XDG_DATA_HOME is ignored in favour of HOME. The result is empty only when HOME is
// needed and unset.
std::optional<fs::path> base_folder(const Getenv& getenv_fn) {
  if (const char* xdg = getenv_fn("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
  const char* home = getenv_fn("HOME");
  if (home == nullptr) return std::nullopt;
  return fs::path(home) / ".local" / "share";
}

std::optional<Folders> folders(const Getenv& getenv_fn, const std::string& identifier,
                               const std::string& legacy_identifier) {
  auto base = base_folder(getenv_fn);
  if (!base) return std::nullopt;
  return Folders{*base / identifier, *base / legacy_identifier};
}

namespace {

std::optional<Folders> process_folders() {
  return folders([](const char* n) { return std::getenv(n); }, config::kAppIdentifier, config::kDevAppIdentifier);
}

void to_stderr(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The first caller runs the migration; every caller learns what it did.
MigrationOutcome migrate_once() {
  static std::once_flag once;
  static MigrationOutcome outcome = MigrationOutcome::nothing_to_do;
  // Concurrent callers wait here until the move has ended, so outcome is not read while it is
  // being written. It stays nothing_to_do if no base folder can be found.
  std::call_once(once, [] {
    if (auto f = process_folders()) outcome = migrate_folders(*f, to_stderr);
  });
  return outcome;
}

// The folder the data lives in: the legacy one while its move has failed,
// so that nothing makes the current folder and the next start moves it.
const fs::path& folder_in_use(const Folders& f, MigrationOutcome migration) {
  // The result refers into f, so f must outlive its use.
  return migration == MigrationOutcome::failed ? f.legacy : f.current;
}

void secure_folders(const Folders& f, const std::optional<fs::path>& cache, MigrationOutcome migration,
                    const Report& report) {
  // A moved folder brings files with modes from before the move, so its contents are narrowed even
  // if the folder itself was already private.
  secure_folder(folder_in_use(f, migration), migration == MigrationOutcome::moved, report);
  if (cache) secure_folder(*cache, false, report);
}

}  // namespace

std::optional<fs::path> current_data_dir() {
  auto f = process_folders();
  if (!f) return std::nullopt;
  // Whoever asks first moves the legacy folder: nothing may make the current
  // folder before that.
  return folder_in_use(*f, migrate_once());
}

std::optional<fs::path> cache_folder(const Getenv& getenv_fn, const std::string& identifier) {
  if (const char* xdg = getenv_fn("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') return fs::path(xdg) / identifier;
  const char* home = getenv_fn("HOME");
  if (home == nullptr) return std::nullopt;
  return fs::path(home) / ".cache" / identifier;
}

std::optional<fs::path> current_cache_dir() {
  return cache_folder([](const char* n) { return std::getenv(n); }, config::kAppIdentifier);
}

MigrationOutcome migrate_folders(const Folders& f, const std::function<void(const std::string&)>& report) {
  struct stat st {};
  // Anything at the current path stops the move, so existing data is never replaced by the legacy
  // folder.
  if (::stat(f.current.c_str(), &st) == 0) return MigrationOutcome::nothing_to_do;
  if (::stat(f.legacy.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return MigrationOutcome::nothing_to_do;
  std::error_code ignored;
  // An error here can be ignored: if the parent is still missing, the rename fails and is
  // reported.
  fs::create_directories(f.current.parent_path(), ignored);
  if (::rename(f.legacy.c_str(), f.current.c_str()) != 0) {
    report(std::string(errors::kMigrationFailed) + f.legacy.string() + "：" + os_error_text(errno));
    return MigrationOutcome::failed;
  }
  return MigrationOutcome::moved;
}

void migrate_legacy_data_dir() { migrate_once(); }

void secure_folder(const fs::path& folder, bool contents_too, const Report& report) {
  auto state = ensure_private_dir(folder);
  if (!state.ok()) {
    report(format_text(errors::kCannotMakePrivate, {folder.string(), state.error()}));
    return;
  }
  // Any group or other permission bit counts as open: 0755 & 077 is 055, so the tree is narrowed,
  // while 0700 gives 0.
  const bool was_open = state->narrowed_from && (*state->narrowed_from & 077) != 0;
  if (!was_open && !contents_too) return;
  auto narrowed = narrow_tree(folder);
  if (!narrowed.ok()) report(format_text(errors::kCannotMakePrivate, {folder.string(), narrowed.error()}));
  else if (was_open) report(format_text(notices::kMadePrivate, {folder.string(), octal_mode(*state->narrowed_from)}));
}

void prepare_folders(const Folders& f, const std::optional<fs::path>& cache, const Report& report) {
  // The migration is an argument, so it has finished before secure_folders touches either folder.
  secure_folders(f, cache, migrate_folders(f, report), report);
}

void prepare_private_folders() {
  static std::once_flag once;
  std::call_once(once, [] {
    // migrate_once has its own once_flag, so calling it inside this call_once does not deadlock,
    // and an earlier current_data_dir call has its outcome reused here.
    const MigrationOutcome migration = migrate_once();
    if (auto f = process_folders()) secure_folders(*f, current_cache_dir(), migration, to_stderr);
  });
}

}  // namespace zarp::data_dir
