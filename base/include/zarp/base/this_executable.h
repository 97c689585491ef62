// This process's own executable, which programs use to find what ships
// beside them.
#pragma once

#include <filesystem>

#include "zarp/base/result.h"

namespace zarp {

// From /proc/self/exe; fails with the system's text when it cannot be read.
Result<std::filesystem::path> this_executable();

}  // namespace zarp
