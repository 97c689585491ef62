/*
 * Checks the path functions on fixed strings: normalizing, joining, resolving and splitting into
 * parts. The working directory is handed to path_resolve as an argument, so the expected results
 * do not depend on where the tests run.
 */
#include "path_text.h"

#include <gtest/gtest.h>

namespace zarp::shell {
namespace {

TEST(PathText, Normalize) {
  // A ".." cancels the name before it. At the root it is dropped, so "/../a" gives "/a"; in a
  // relative path with no name left it stays, so "a/b/../../.." gives "..".
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"/a/./b/../c", "/a/c"},
      {"/../a", "/a"},
      {"a/../..", ".."},
      {"../../x", "../../x"},
      {"a/b/../../..", ".."},
      {"./a/", "a"},
      {"/a/b/..", "/a"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(path_normalize(in), out) << in;
}

TEST(PathText, JoinAndResolve) {
  EXPECT_EQ(path_join({"/a", "b", "../c"}), "/a/c");
  EXPECT_EQ(path_join({"a", "", "b/"}), "a/b");
  EXPECT_EQ(path_join({"/a", "/b"}), "/a/b");  // join concatenates, it does not restart
  EXPECT_EQ(path_join({}), ".");
  EXPECT_EQ(path_resolve({"/a", "/b", "c"}, "/cwd"), "/b/c");  // resolve restarts at an absolute part
  EXPECT_EQ(path_resolve({"x", "../y"}, "/cwd/d"), "/cwd/d/y");
  EXPECT_EQ(path_resolve({"../y"}, "/cwd/d"), "/cwd/y");
  EXPECT_EQ(path_resolve({}, "/cwd"), "/cwd");
}

TEST(PathText, Parts) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
  };
  // The extension starts at the last dot, so "file.tar.gz" gives ".gz". A dot that begins the name
  // starts no extension, and a final dot is an extension by itself.
  const Case cases[] = {
      {"/home/a/file.tar.gz", "/home/a", "file.tar.gz", ".gz"},
      {"/home/a/dir/", "/home/a", "dir", ""},
      {"/file", "/", "file", ""},
      {"/", "/", "", ""},
      {"name", ".", "name", ""},
      {"a/.bashrc", "a", ".bashrc", ""},
      {"a/b.", "a", "b.", "."},
      {"", ".", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(path_basename(c.path), c.base) << c.path;
    EXPECT_EQ(path_extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(path_basename("/a/b.html", ".html"), "b");
  EXPECT_EQ(path_basename("/a/.html", ".html"), ".html");  // never strips to nothing
  EXPECT_TRUE(path_is_absolute("/x"));
  EXPECT_FALSE(path_is_absolute("x/y"));
  EXPECT_FALSE(path_is_absolute(""));
}

}  // namespace
}  // namespace zarp::shell
