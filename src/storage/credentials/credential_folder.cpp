/*
 * Keeps the process-wide credential folder and the data-folder resolver in one mutex-guarded cell.
 * An explicitly set folder wins; otherwise the folder is derived from the resolver on each
 * request.
 */
#include <mutex>

#include "zarp/credentials/store.h"
#include "zarp_build_settings.h"

namespace zarp::credentials {

namespace {

struct FolderCell {
  std::mutex mutex;
  std::optional<std::filesystem::path> folder;
  DataFolderResolver resolver;
};

FolderCell& folder_cell() {
  static FolderCell cell;
  return cell;
}

}  // namespace

std::string app_service() { return config::kAppIdentifier; }
std::string cloud_session_service() { return std::string(config::kAppIdentifier) + ".cloud-session"; }

Status credential_dir_init(const std::filesystem::path& folder) {
  FolderCell& cell = folder_cell();
  std::lock_guard lock(cell.mutex);
  // The first folder stays for the life of the process, so stores never switch folders midway.
  if (cell.folder) return fail(errors::kFolderAlreadySet);
  cell.folder = folder;
  return ok();
}

Result<std::filesystem::path> credential_folder() {
  {
    // This scope releases the mutex before resolve_data_folder() locks it again; holding it would
    // deadlock.
    FolderCell& cell = folder_cell();
    std::lock_guard lock(cell.mutex);
    if (cell.folder) return *cell.folder;
  }
  // A process without the set-up hook (the MCP server) still finds the
  // folder that the application uses.
  std::optional<std::filesystem::path> data = resolve_data_folder();
  if (!data) return fail(errors::kUnavailable);
  return *data / "credentials";
}

void set_data_folder_resolver(DataFolderResolver resolver) {
  FolderCell& cell = folder_cell();
  std::lock_guard lock(cell.mutex);
  cell.resolver = std::move(resolver);
}

std::optional<std::filesystem::path> resolve_data_folder() {
  DataFolderResolver resolver;
  {
    FolderCell& cell = folder_cell();
    std::lock_guard lock(cell.mutex);
    // Copied so that the callback runs unlocked and may itself use these functions.
    resolver = cell.resolver;
  }
  if (!resolver) return std::nullopt;
  return resolver();
}

}  // namespace zarp::credentials
