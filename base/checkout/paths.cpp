#include "zarp/checkout/paths.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "zarp/base/this_executable.h"

namespace zarp::checkout {

namespace {

namespace fs = std::filesystem;

// Written by CMake at the top of the build tree; holds the source tree's path.
constexpr const char* kSourceDirMark = "zarp-source-dir";
constexpr const char* kNoExecutableText = "cannot read this test's own executable: ";
constexpr const char* kNoBuildTreeText = "no build tree above this test's executable (no zarp-source-dir mark): ";

// Found once per process: every suite asks for its paths many times.
const CheckoutTrees& trees() {
  static const CheckoutTrees found = [] {
    auto executable = this_executable();
    if (!executable) throw std::runtime_error(kNoExecutableText + executable.error());
    return checkout_trees_above(*executable);
  }();
  return found;
}

}  // namespace

CheckoutTrees checkout_trees_above(const fs::path& executable) {
  for (fs::path dir = executable.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    std::ifstream mark(dir / kSourceDirMark);
    std::string source;
    if (mark && std::getline(mark, source) && !source.empty()) return {fs::path(source), dir};
    if (dir == dir.root_path()) break;
  }
  throw std::runtime_error(kNoBuildTreeText + executable.string());
}

fs::path source_path(std::string_view relative) {
  const fs::path path(relative);
  return path.is_absolute() ? path : trees().source / path;
}

fs::path build_path(std::string_view relative) {
  const fs::path path(relative);
  return path.is_absolute() ? path : trees().build / path;
}

}  // namespace zarp::checkout
