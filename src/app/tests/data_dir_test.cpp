/*
 * Checks where the data and cache folders lie, how the legacy data folder moves to its current
 * place, and how the folders are made private. The first test passes the environment in as a
 * function; the others work on real files below a temporary folder that the Migration fixture
 * creates and removes. PrivateFolders extends that fixture and calls prepare_folders(), which
 * covers the move as well as the permissions. Messages are captured in lines_, because silence
 * when nothing is wrong is part of what is tested.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "zarp/app/data_dir/data_dir.h"
#include "zarp/base/errors.h"

namespace zarp::data_dir {
namespace {

namespace fs = std::filesystem;

TEST(DataDir, BaseFolderFollowsXdgThenHome) {
  using Env = std::map<std::string, std::string>;
  // Makes a lookup shaped like getenv: null for an unset name, otherwise a pointer into the map
  // that the closure owns, valid as long as the closure lives.
  auto with = [](Env env) {
    return [env = std::move(env)](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    };
  };
  EXPECT_EQ(base_folder(with({{"HOME", "/home/a"}})), fs::path("/home/a/.local/share"));
  EXPECT_EQ(base_folder(with({{"HOME", "/home/a"}, {"XDG_DATA_HOME", "/data"}})), fs::path("/data"));
  // A relative XDG_DATA_HOME is ignored, as the base-directory rules say.
  EXPECT_EQ(base_folder(with({{"HOME", "/home/a"}, {"XDG_DATA_HOME", "rel"}})), fs::path("/home/a/.local/share"));
  // With neither variable set there is no folder at all, rather than a fallback.
  EXPECT_EQ(base_folder(with({})), std::nullopt);
  EXPECT_EQ(cache_folder(with({{"HOME", "/h"}}), "app.id"), fs::path("/h/.cache/app.id"));
  EXPECT_EQ(cache_folder(with({{"HOME", "/h"}, {"XDG_CACHE_HOME", "/c"}}), "app.id"), fs::path("/c/app.id"));
  EXPECT_EQ(cache_folder(with({}), "app.id"), std::nullopt);
  auto f = folders(with({{"HOME", "/h"}}), "app.id", "app.id.dev");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->current, fs::path("/h/.local/share/app.id"));
  EXPECT_EQ(f->legacy, fs::path("/h/.local/share/app.id.dev"));
}

class Migration : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    base_ = fs::temp_directory_path() / ("zarp-migrate-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_);
    // The parent "nested" is not created here, so a successful move has to make it first.
    f_ = Folders{base_ / "nested" / "app.id", base_ / "app.id.dev"};
  }
  void TearDown() override {
    fs::permissions(base_, fs::perms::owner_all);
    fs::remove_all(base_);
  }
  MigrationOutcome migrate() {
    // Cleared on each call, so lines_ holds the messages of the latest run alone.
    lines_.clear();
    return migrate_folders(f_, [this](const std::string& l) { lines_.push_back(l); });
  }
  fs::path base_;
  Folders f_;
  std::vector<std::string> lines_;
};

TEST_F(Migration, MovesOnlyWhenLegacyFolderAloneExists) {
  struct Case {
    const char* name;
    bool legacy_dir, legacy_file, current_dir, current_file;
    MigrationOutcome expected;
  } cases[] = {
      {"only legacy folder", true, false, false, false, MigrationOutcome::moved},
      {"both folders", true, false, true, false, MigrationOutcome::nothing_to_do},
      {"legacy is a file", false, true, false, false, MigrationOutcome::nothing_to_do},
      {"current path is a file", true, false, false, true, MigrationOutcome::nothing_to_do},
      {"neither", false, false, false, false, MigrationOutcome::nothing_to_do},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp() runs once for the test and not once per row, so each row clears away what the one
    // before it left.
    fs::remove_all(base_);
    fs::create_directories(base_);
    if (c.legacy_dir) {
      fs::create_directories(f_.legacy);
      std::ofstream(f_.legacy / "zarp-calendar.db") << "data";
    }
    if (c.legacy_file) std::ofstream(f_.legacy) << "x";
    if (c.current_dir) fs::create_directories(f_.current);
    if (c.current_file) {
      fs::create_directories(f_.current.parent_path());
      std::ofstream(f_.current) << "x";
    }
    EXPECT_EQ(migrate(), c.expected);
    // A successful move is silent too, as is finding nothing to do.
    EXPECT_TRUE(lines_.empty());
    if (c.expected == MigrationOutcome::moved) {
      EXPECT_FALSE(fs::exists(f_.legacy));
      EXPECT_TRUE(fs::exists(f_.current / "zarp-calendar.db"));
    } else if (c.legacy_dir) {
      // Where nothing is moved, the old data must still be in its old place.
      EXPECT_TRUE(fs::exists(f_.legacy / "zarp-calendar.db"));
    }
  }
}

TEST_F(Migration, IsARenameThatKeepsModificationTimes) {
  fs::create_directories(f_.legacy);
  std::ofstream(f_.legacy / "a.txt") << "a";
  // Two days back, so that a copy, which would give the file a fresh time, could not match by
  // chance.
  auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(f_.legacy / "a.txt", old_time);
  struct stat before {};
  ::stat(f_.legacy.c_str(), &before);
  ASSERT_EQ(migrate(), MigrationOutcome::moved);
  struct stat after {};
  ::stat(f_.current.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);  // same folder, not a copy
  EXPECT_EQ(fs::last_write_time(f_.current / "a.txt"), old_time);
}

TEST_F(Migration, FailedRenameReportsTheLegacyPathAndKeepsData) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  fs::create_directories(f_.legacy);
  fs::create_directories(f_.current.parent_path());
  // Without write permission the parent can be searched but takes no new entry, so the rename
  // fails with EACCES, which is 13 on Linux.
  fs::permissions(f_.current.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(migrate(), MigrationOutcome::failed);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], "无法迁移旧数据目录 " + f_.legacy.string() + "：Permission denied (os error 13)");
  EXPECT_TRUE(fs::exists(f_.legacy));
  fs::permissions(f_.current.parent_path(), fs::perms::owner_all);
}

TEST_F(Migration, FailedRenameAcrossAFileReportsIt) {
  // Works as root too: renaming a folder onto a path below a regular file fails.
  fs::create_directories(f_.legacy);
  // The current folder's path runs through this name, hence ENOTDIR, which is 20 on Linux.
  std::ofstream(base_ / "nested") << "not a folder";
  EXPECT_EQ(migrate(), MigrationOutcome::failed);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], "无法迁移旧数据目录 " + f_.legacy.string() + "：Not a directory (os error 20)");
  EXPECT_TRUE(fs::exists(f_.legacy));
}

// lstat judges a link itself and not its target. The mask drops the file type and keeps the
// permission bits: a folder's 040755 becomes 0755.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder as an earlier version left it: open folders, readable files.
void make_open_tree(const fs::path& top, mode_t top_mode) {
  fs::create_directories(top / "credentials");
  fs::create_directories(top / "usage");
  std::ofstream(top / "zarp-calendar.db") << "rows";
  std::ofstream(top / "usage" / "usage.sqlite") << "usage";
  std::ofstream(top / "credentials" / "device.key") << "key";
  // Set explicitly, because the modes at creation depend on the umask. The tree is mixed on
  // purpose: readable files and an open usage folder beside a credentials folder that is already
  // private.
  for (const char* f : {"zarp-calendar.db", "usage/usage.sqlite"}) ::chmod((top / f).c_str(), 0644);
  ::chmod((top / "credentials" / "device.key").c_str(), 0600);
  ::chmod((top / "credentials").c_str(), 0700);
  ::chmod((top / "usage").c_str(), 0755);
  ::chmod(top.c_str(), top_mode);
}

// The top must be exactly 0700; below it, what counts is that group and others have no bits. 0600
// and 0700 pass, while 0644 & 077 leaves 044 and fails. The contents are compared to show that
// narrowing lost nothing.
void expect_private_tree(const fs::path& top) {
  EXPECT_EQ(mode_of(top), 0700u);
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    const unsigned mode = mode_of(e.path());
    EXPECT_EQ(mode & 077, 0u) << e.path() << " has mode " << std::oct << mode;
  }
  EXPECT_EQ(slurp(top / "zarp-calendar.db"), "rows");
  EXPECT_EQ(slurp(top / "usage" / "usage.sqlite"), "usage");
  EXPECT_EQ(slurp(top / "credentials" / "device.key"), "key");
}

class PrivateFolders : public Migration {
 protected:
  void SetUp() override {
    Migration::SetUp();
    // Under 022 a folder made with default permissions comes out as 0755, so a result of 0700 has
    // to come from the code under test. The umask belongs to the whole process, which is why
    // TearDown() puts it back.
    old_umask_ = ::umask(022);
    cache_ = base_ / "cache" / "app.id";
  }
  void TearDown() override {
    ::umask(old_umask_);
    Migration::TearDown();
  }
  void prepare() {
    lines_.clear();
    prepare_folders(f_, cache_, [this](const std::string& l) { lines_.push_back(l); });
  }
  // Builds the expected notice; mode is what the folder had before it was narrowed, in octal
  // digits.
  std::string made_private(const fs::path& folder, const char* mode) {
    return format_text(notices::kMadePrivate, {folder.string(), mode});
  }
  mode_t old_umask_ = 0;
  fs::path cache_;
};

TEST_F(PrivateFolders, AFirstStartMakesBothFoldersPrivateAndSaysNothing) {
  prepare();
  EXPECT_EQ(mode_of(f_.current), 0700u);
  EXPECT_EQ(mode_of(cache_), 0700u);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(PrivateFolders, AnEarlierVersionsOpenFolderIsClosedOnceWithOneLineAndEveryFileKept) {
  make_open_tree(f_.current, 0755);
  fs::create_directories(cache_);
  ::chmod(cache_.c_str(), 0775);
  prepare();
  expect_private_tree(f_.current);
  EXPECT_EQ(mode_of(cache_), 0700u);
  EXPECT_EQ(lines_, (std::vector<std::string>{made_private(f_.current, "0755"), made_private(cache_, "0775")}));

  // The second run finds both folders private already, so the notices are not repeated at each
  // start.
  prepare();
  // lines_[0] is evaluated just when the expectation fails, and then there is a line to read.
  EXPECT_TRUE(lines_.empty()) << lines_[0];
}

TEST_F(PrivateFolders, TheMigrationNarrowsWhatItMoved) {
  // The notice goes by the top folder's mode. With 0700 on top, the open files and the usage
  // folder inside are still narrowed, but nothing is said.
  for (mode_t legacy_mode : {0755u, 0700u}) {
    SCOPED_TRACE(legacy_mode);
    fs::remove_all(base_);
    fs::create_directories(base_);
    make_open_tree(f_.legacy, legacy_mode);
    prepare();
    EXPECT_FALSE(fs::exists(f_.legacy));
    expect_private_tree(f_.current);
    if (legacy_mode == 0755) EXPECT_EQ(lines_, std::vector<std::string>{made_private(f_.current, "0755")});
    else EXPECT_TRUE(lines_.empty()) << lines_[0];
  }
}

TEST_F(PrivateFolders, AFailedMoveLeavesTheCurrentFolderUnmadeForTheNextStart) {
  // A folder cannot be moved into itself: the rename fails even for root,
  // while the current folder's place could be made.
  f_ = Folders{base_ / "app.id.dev" / "app.id", base_ / "app.id.dev"};
  // Made under the umask of 022, hence the 0755 in the notice expected below.
  fs::create_directories(f_.legacy);
  prepare();
  // The legacy folder stays the data folder for now, private like any.
  ASSERT_EQ(lines_.size(), 2u);
  // Searching backwards from position 0 can match at the start alone, so this tests for a prefix
  // and leaves the rest of the line open.
  EXPECT_EQ(lines_[0].rfind(errors::kMigrationFailed, 0), 0u) << lines_[0];
  EXPECT_EQ(lines_[1], made_private(f_.legacy, "0755"));
  EXPECT_TRUE(fs::is_directory(f_.legacy));
  EXPECT_EQ(mode_of(f_.legacy), 0700u);
  // If the current folder existed now, the next start would see both folders and, as the Migration
  // cases show, do nothing, leaving the data in the old one.
  EXPECT_FALSE(fs::exists(f_.current));
  EXPECT_EQ(mode_of(cache_), 0700u);
}

TEST_F(PrivateFolders, AFolderItCannotUseIsReportedAndStartUpGoesOn) {
  fs::create_directories(f_.current.parent_path());
  std::ofstream(f_.current) << "a file where the folder should be";
  prepare();
  EXPECT_EQ(lines_,
            std::vector<std::string>{format_text(errors::kCannotMakePrivate,
                                                 {f_.current.string(), f_.current.string() + " is not a directory"})});
  // Trouble with the data folder does not keep the cache folder from being made and closed.
  EXPECT_EQ(mode_of(cache_), 0700u);
}

}  // namespace
}  // namespace zarp::data_dir
