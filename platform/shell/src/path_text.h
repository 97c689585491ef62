// Path text operations on POSIX paths, with the semantics of Node's path
// module (the front end's developers know them): nothing touches the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarp::shell {

bool path_is_absolute(std::string_view path);
// Collapses "//", "." and "dir/.."; keeps leading ".." of relative paths; "" → ".".
std::string path_normalize(std::string_view path);
// Joins every non-empty part with "/" and normalises.
std::string path_join(const std::vector<std::string>& parts);
// From right to left until an absolute path is formed, then from `cwd`; normalised.
std::string path_resolve(const std::vector<std::string>& parts, std::string_view cwd);
std::string path_dirname(std::string_view path);
// The last part; `ext` is removed when the name ends with it and is longer than it.
std::string path_basename(std::string_view path, std::string_view ext = {});
// From the last "." of the last part ("" when none, or when it is the first character).
std::string path_extname(std::string_view path);

}  // namespace zarp::shell
