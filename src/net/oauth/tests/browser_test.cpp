#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "zarp/base/fs.h"
#include "zarp/oauth/browser.h"

namespace zarp::oauth {
namespace {

namespace fs = std::filesystem;

// PATH holds only a folder with a stand-in xdg-open that records its umask
// and its argument.
class BrowserFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarp-browser-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const char* path = ::getenv("PATH");
    old_path_ = path ? path : "";
    ::setenv("PATH", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  void install_stand_in() {
    const fs::path script = dir_ / "xdg-open";
    // PATH holds nothing else: the script names mv by its full path. The
    // umask file appears whole and last.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (dir_ / "address").string() << "'\n"
                          << "umask > '" << (dir_ / "umask.tmp").string() << "'\n"
                          << "/bin/mv '" << (dir_ / "umask.tmp").string() << "' '" << (dir_ / "umask").string()
                          << "'\n";
    fs::permissions(script, fs::perms(0755));
  }
  std::string wait_for(const char* name) {
    const fs::path file = dir_ / name;
    for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
  std::string old_path_;
};

TEST_F(BrowserFallback, TheBrowserGetsTheUsersUmaskNotTheProgramsPrivateOne) {
  install_stand_in();
  const mode_t old_umask = ::umask(022);
  make_new_files_private();  // as main does
  Status opened = open_browser_fallback("https://example.test/sign-in?x=1");
  ::umask(old_umask);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(wait_for("umask"), "0022\n");
  EXPECT_EQ(wait_for("address"), "https://example.test/sign-in?x=1");
}

TEST_F(BrowserFallback, AProgramThatCannotStartIsReportedWithTheSystemsReason) {
  Status opened = open_browser_fallback("https://example.test/");
  EXPECT_EQ(opened.error(), "无法打开浏览器：No such file or directory (os error 2)");
  EXPECT_EQ(open_browser_fallback("--help").error(), "无法打开浏览器：invalid address");
}

}  // namespace
}  // namespace zarp::oauth
