// Replaces the installed program with the new one in one step.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::updater {

// Writes next to `path`, fsyncs, renames over it and fsyncs the folder, so the
// program on disk is always either the old or the new one. The new file gets
// the old one's permission bits (0755 when it did not exist).
Status install_program(const std::string& path, std::string_view program);

}  // namespace zarp::updater
