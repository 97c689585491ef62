/*
 * Checks how the source and build trees are found, both in the real build and in made-up folders.
 * The first tests go through source_path and build_path, which search from the running executable
 * and keep the answer for the process. The MarkedTree tests call checkout_trees_above directly, so
 * their marks do not touch that answer; the executable they name need not exist, since only the
 * folders above it are searched.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "zarp/base/this_executable.h"
#include "zarp/checkout/paths.h"

namespace zarp::checkout {
namespace {

namespace fs = std::filesystem;

// The suite runs from the real build tree: the roots it finds are the ones
// every other suite gets.
TEST(CheckoutPaths, FindsTheRealTreesFromTheRunningTest) {
  EXPECT_TRUE(fs::is_regular_file(source_path("base/checkout/tests/paths_test.cpp")));
  auto executable = this_executable();
  ASSERT_TRUE(executable);
  const fs::path own = fs::relative(*executable, build_path(""));
  EXPECT_FALSE(own.empty());
  // rfind from position 0 tests the start only: a leading ".." would mean the executable lies
  // outside the build tree.
  EXPECT_EQ(own.native().rfind("..", 0), std::string::npos) << own;
  EXPECT_TRUE(fs::equivalent(build_path(own.string()), *executable));
}

TEST(CheckoutPaths, AbsolutePathsPassThrough) {
  EXPECT_EQ(source_path("/usr/lib/libx.so"), fs::path("/usr/lib/libx.so"));
  EXPECT_EQ(build_path("/opt/tool"), fs::path("/opt/tool"));
}

class MarkedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarp-checkout-test-XXXXXX").string();
    // mkdtemp writes the final name into `pattern` itself.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "build" / "src" / "deep");
  }
  void TearDown() override { fs::remove_all(root_); }
  // The temporary stream closes at the end of the statement, so the mark is on disk before a
  // search reads it.
  void mark(const fs::path& dir, const std::string& text) { std::ofstream(dir / "zarp-source-dir") << text; }
  fs::path root_;
};

TEST_F(MarkedTree, TheNearestMarkAboveTheExecutableNamesTheTrees) {
  mark(root_ / "build", "/somewhere/checkout\n");
  const auto found = checkout_trees_above(root_ / "build" / "src" / "deep" / "suite");
  EXPECT_EQ(found.source, fs::path("/somewhere/checkout"));
  EXPECT_EQ(found.build, root_ / "build");

  // A build tree nested in another (a sub-build) wins over the outer one.
  mark(root_ / "build" / "src", "/other/checkout");
  const auto nested = checkout_trees_above(root_ / "build" / "src" / "deep" / "suite");
  EXPECT_EQ(nested.source, fs::path("/other/checkout"));
  EXPECT_EQ(nested.build, root_ / "build" / "src");
}

TEST_F(MarkedTree, AnEmptyOrMissingMarkIsNoTree) {
  mark(root_ / "build" / "src", "");
  // An empty mark does not end the search, which goes on to the root. No folder above the
  // temporary one may hold a mark.
  EXPECT_THROW(checkout_trees_above(root_ / "build" / "src" / "deep" / "suite"), std::runtime_error);
  EXPECT_THROW(checkout_trees_above(root_ / "suite"), std::runtime_error);
}

}  // namespace
}  // namespace zarp::checkout
