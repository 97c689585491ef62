// Starting helper programs (xdg-open) without waiting for them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarp::shell {

// argv[0] is looked up in PATH; nullopt on success, else the failure text.
std::optional<std::string> launch_detached(const std::vector<std::string>& argv);

}  // namespace zarp::shell
