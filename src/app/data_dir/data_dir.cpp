#include "zarp/app/data_dir/data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "zarp/app/config/app_config.h"
#include "zarp/base/errors.h"

namespace zarp::data_dir {

namespace fs = std::filesystem;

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

std::optional<fs::path> current_data_dir() {
  auto f = folders([](const char* n) { return std::getenv(n); }, config::kAppIdentifier, config::kDevAppIdentifier);
  if (!f) return std::nullopt;
  return f->current;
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
  if (::stat(f.current.c_str(), &st) == 0) return MigrationOutcome::nothing_to_do;
  if (::stat(f.legacy.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return MigrationOutcome::nothing_to_do;
  std::error_code ignored;
  fs::create_directories(f.current.parent_path(), ignored);
  if (::rename(f.legacy.c_str(), f.current.c_str()) != 0) {
    report(std::string(errors::kMigrationFailed) + f.legacy.string() + "：" + os_error_text(errno));
    return MigrationOutcome::failed;
  }
  return MigrationOutcome::moved;
}

void migrate_legacy_data_dir() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto f = folders([](const char* n) { return std::getenv(n); }, config::kAppIdentifier, config::kDevAppIdentifier);
    if (!f) return;
    migrate_folders(*f, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  });
}

}  // namespace zarp::data_dir
