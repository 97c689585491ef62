/*
 * Runs move_website_data on a temporary tree built anew for each test: old data and cache folders
 * with files others may read, and two private target folders. move_both moves the old data folder
 * first and the old cache folder second, and both calls append what they report to lines_, so an
 * empty lines_ means that no entry was reported. The tests then compare contents, permission bits
 * and what is left in the old folders.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "website_data.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::shell {
namespace {

namespace fs = std::filesystem;

// lstat looks at a symbolic link itself, not at its target. The mask drops the file type: 040700
// for a directory becomes 0700.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// fails when the file is missing.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << bytes;
}

// WebKit's default places as an earlier version left them, and the new
// private folders.
class WebsiteDataMove : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarp-website-data-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so root_ must be taken from pattern after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    old_data_ = root_ / "share" / "zarp-calendar";
    old_cache_ = root_ / "cache" / "zarp-calendar";
    to_ = {root_ / "share" / "app.id" / "website-data", root_ / "cache" / "app.id" / "website-data"};
    put(old_data_ / "localstorage" / "zarp-app_localhost_0.localstorage", "zarp:page-zoom 1.25");
    put(old_data_ / "storage" / "salt", "salt");
    // The HSTS files start in the old data folder but are expected in the new cache folder, unlike
    // localstorage and storage, which stay data.
    put(old_data_ / "hsts-storage.sqlite", "hsts");
    put(old_data_ / "hsts-storage.sqlite-journal", "journal");
    put(old_cache_ / "WebKitCache" / "Version 17" / "salt", "cache salt");
    // Explicit modes keep the umask from making the files private beforehand, which would leave
    // the later permission check with nothing to prove.
    for (const fs::path& top : {old_data_, old_cache_})
      for (const auto& e : fs::recursive_directory_iterator(top))
        ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    ASSERT_TRUE(ensure_private_dir(to_.data).ok());
    ASSERT_TRUE(ensure_private_dir(to_.cache).ok());
  }
  void TearDown() override { fs::remove_all(root_); }
  void move_both() {
    auto report = [this](const std::string& line) { lines_.push_back(line); };
    move_website_data(old_data_, to_, report);
    // Both targets are the new cache folder here, so whatever the old cache holds ends up there.
    move_website_data(old_cache_, {to_.cache, to_.cache}, report);
  }
  fs::path root_, old_data_, old_cache_;
  WebsiteDataFolders to_;
  std::vector<std::string> lines_;
};

TEST_F(WebsiteDataMove, EachKindGoesWhereWebKitNowLooksForItPrivateAndTheOldFoldersGo) {
  move_both();
  EXPECT_TRUE(lines_.empty());
  EXPECT_EQ(slurp(to_.data / "localstorage" / "zarp-app_localhost_0.localstorage"), "zarp:page-zoom 1.25");
  EXPECT_EQ(slurp(to_.data / "storage" / "salt"), "salt");
  EXPECT_EQ(slurp(to_.cache / "hsts-storage.sqlite"), "hsts");
  EXPECT_EQ(slurp(to_.cache / "hsts-storage.sqlite-journal"), "journal");
  EXPECT_EQ(slurp(to_.cache / "WebKitCache" / "Version 17" / "salt"), "cache salt");
  EXPECT_FALSE(fs::exists(old_data_));
  EXPECT_FALSE(fs::exists(old_cache_));
  for (const fs::path& top : {to_.data, to_.cache}) {
    EXPECT_EQ(mode_of(top), 0700u);
    // Only the group and other bits count: 0600 & 077 is 0, while the starting 0644 would give
    // 044.
    for (const auto& e : fs::recursive_directory_iterator(top)) EXPECT_EQ(mode_of(e.path()) & 077, 0u) << e.path();
  }

  // Once moved, a second start finds nothing to move.
  move_both();
  EXPECT_TRUE(lines_.empty());
}

TEST_F(WebsiteDataMove, AKindTheNewPlaceHoldsAlreadyStaysBehindUntouched) {
  put(to_.data / "localstorage" / "zarp-app_localhost_0.localstorage", "newer");
  move_both();
  EXPECT_EQ(slurp(to_.data / "localstorage" / "zarp-app_localhost_0.localstorage"), "newer");
  // The old copy survives beside the newer one, while the storage folder, which has no rival,
  // still moves.
  EXPECT_EQ(slurp(old_data_ / "localstorage" / "zarp-app_localhost_0.localstorage"), "zarp:page-zoom 1.25");
  EXPECT_EQ(slurp(to_.data / "storage" / "salt"), "salt");
  EXPECT_TRUE(fs::exists(old_data_)) << "not empty, so kept";
}

TEST_F(WebsiteDataMove, NothingMovesIntoItselfOrFromNowhere) {
  // A program named like the application identifier: its default place is the
  // data folder itself, which holds the new place.
  move_website_data(root_ / "share" / "app.id", to_, [this](const std::string& l) { lines_.push_back(l); });
  move_website_data(root_ / "missing", to_, [this](const std::string& l) { lines_.push_back(l); });
  move_website_data({}, to_, [this](const std::string& l) { lines_.push_back(l); });
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(fs::is_directory(to_.data));
  EXPECT_TRUE(fs::is_empty(to_.data));
}

TEST_F(WebsiteDataMove, AnEntryThatCannotMoveIsReportedAndStays) {
  // The new data place is a file: nothing can be renamed into it.
  fs::remove(to_.data);
  std::ofstream(to_.data) << "in the way";
  move_website_data(old_data_, to_, [this](const std::string& l) { lines_.push_back(l); });
  const fs::path entry = old_data_ / "localstorage";
  // Searches for the line instead of comparing the whole list, because other entries bound for the
  // data folder may be reported too.
  EXPECT_NE(std::find(lines_.begin(), lines_.end(),
                      format_text(errors::kWebsiteDataNotMoved,
                                  {entry.string(), to_.data.string(), "Not a directory (os error 20)"})),
            lines_.end());
  EXPECT_TRUE(fs::exists(entry / "zarp-app_localhost_0.localstorage"));
  // HSTS files go to the cache folder, which the blocked data folder does not affect.
  EXPECT_EQ(slurp(to_.cache / "hsts-storage.sqlite"), "hsts") << "the other kinds move";
}

}  // namespace
}  // namespace zarp::shell
