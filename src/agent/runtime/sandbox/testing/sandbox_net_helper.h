// Where tests find the sandbox's network helper: in the build tree, where
// the build puts it beside the program.
#pragma once

#include <filesystem>

namespace zarp::agent::sandbox::testing {

std::filesystem::path built_net_helper();

}  // namespace zarp::agent::sandbox::testing
