// Small helpers that several areas share.
#pragma once

#include <string>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::services {

// Removes the directory entry at `path` (a file or a symbolic link, never a
// folder). Nothing there (ENOENT, also for a missing parent) counts as done;
// any other failure is the system's error text. A path holding a NUL byte is
// refused before the file system is asked.
Status remove_file_if_present(const std::string& path);

// One button of a plugin card.
struct ProjectionAction {
  std::string command;
  std::string label;
};

// Whether the card (none: no card) still offers `command`, compared byte for byte.
bool projection_offers_command(const std::vector<ProjectionAction>* actions, const std::string& command);

}  // namespace zarp::services
