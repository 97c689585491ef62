// Failure texts that embed a path and the current errno.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zarp {

std::string path_os_error(std::string_view pattern, const std::filesystem::path& path, int errnum);
std::string path_error(std::string_view pattern, const std::filesystem::path& path);

}  // namespace zarp
