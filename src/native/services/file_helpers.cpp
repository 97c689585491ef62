/*
 * Unlinks a path, counting a missing entry as success, and searches a card's actions for a
 * command.
 */
#include "zarp/services/file_helpers.h"

#include <unistd.h>

#include <cerrno>

#include "zarp/base/errors.h"

namespace zarp::services {

Status remove_file_if_present(const std::string& path) {
  // c_str() would end at the NUL, so unlink would act on a different, shorter path.
  if (path.find('\0') != std::string::npos) return fail("file name contained an unexpected NUL byte");
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return ok();
  return fail(os_error_text(errno));
}

bool projection_offers_command(const std::vector<ProjectionAction>* actions, const std::string& command) {
  if (actions == nullptr) return false;
  for (const auto& action : *actions)
    if (action.command == command) return true;
  return false;
}

}  // namespace zarp::services
