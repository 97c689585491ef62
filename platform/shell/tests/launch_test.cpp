#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "launch.h"
#include "zarp/base/fs.h"

namespace zarp::shell {
namespace {

namespace fs = std::filesystem;

// Programs the opener starts work for the user: they get the umask the
// program was started with, not its private one.
TEST(LaunchDetached, TheProgramGetsTheUsersUmask) {
  std::string pattern = (fs::temp_directory_path() / "zarp-launch-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path result = dir / "umask";

  const mode_t old_umask = ::umask(027);
  make_new_files_private();  // as main does
  auto failure = launch_detached({"sh", "-c", "umask > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", result.string()});
  ::umask(old_umask);
  ASSERT_EQ(failure, std::nullopt) << *failure;

  for (int i = 0; i < 500 && !fs::exists(result); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(result);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0027\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zarp::shell
