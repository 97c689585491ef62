/*
 * Fills a failure pattern with the path first and, for OS errors, the text for the errno value
 * second.
 */
#include "fs_error.h"

#include "zarp/base/errors.h"

namespace zarp {

std::string path_os_error(std::string_view pattern, const std::filesystem::path& path, int errnum) {
  return format_text(pattern, {path.string(), os_error_text(errnum)});
}

std::string path_error(std::string_view pattern, const std::filesystem::path& path) {
  return format_text(pattern, {path.string()});
}

}  // namespace zarp
