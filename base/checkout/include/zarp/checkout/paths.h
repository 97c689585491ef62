// Where a test or benchmark finds its fixtures and the build's programs.
//
// A suite's compile definitions name files relative to the top of the source
// tree (fixtures, scripts) or of the build tree (programs, generated
// folders), so that the compile line is the same in every clone and the
// compiler cache serves a clone in any folder. These put the tree in front.
#pragma once

#include <filesystem>
#include <string_view>

namespace zarp::checkout {

struct CheckoutTrees {
  std::filesystem::path source;
  std::filesystem::path build;
};

// The build tree is the nearest folder above `executable` holding the mark
// CMake writes at its top (zarp-source-dir), which names the source tree.
// Throws std::runtime_error when no folder above holds one.
CheckoutTrees checkout_trees_above(const std::filesystem::path& executable);

// `relative` below the top of the source tree. An absolute path (a file
// outside the checkout, such as a system library) comes back as it is.
// Throws std::runtime_error when the executable does not sit in a build tree.
std::filesystem::path source_path(std::string_view relative);

// `relative` below the top of the build tree, with the same rules.
std::filesystem::path build_path(std::string_view relative);

}  // namespace zarp::checkout
