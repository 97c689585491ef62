#include "once_folder.h"

#include <sys/stat.h>

#include <system_error>

#include "zarp/agent/oneshot/once.h"
#include "zarp/agent/process/agent_output.h"

namespace zarp::agent::oneshot {

namespace fs = std::filesystem;

Result<OnceFolder> OnceFolder::create(const fs::path& parent) {
  // mkdir fails on anything already there, so the folder is never one that
  // someone else prepared under the expected name.
  fs::path path = parent / (std::string(kProbeFolderPrefix) + temp_name_new());
  if (::mkdir(path.c_str(), 0700) != 0) return fail(std::string(errors::kCannotCreateFolder));
  return OnceFolder(std::move(path));
}

OnceFolder::~OnceFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace zarp::agent::oneshot
