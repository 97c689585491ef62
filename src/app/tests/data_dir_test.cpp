#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "zarp/app/data_dir/data_dir.h"

namespace zarp::data_dir {
namespace {

namespace fs = std::filesystem;

TEST(DataDir, BaseFolderFollowsXdgThenHome) {
  using Env = std::map<std::string, std::string>;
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
    base_ = fs::temp_directory_path() / ("zarp-migrate-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_);
    f_ = Folders{base_ / "nested" / "app.id", base_ / "app.id.dev"};
  }
  void TearDown() override {
    fs::permissions(base_, fs::perms::owner_all);
    fs::remove_all(base_);
  }
  MigrationOutcome migrate() {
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
    EXPECT_TRUE(lines_.empty());
    if (c.expected == MigrationOutcome::moved) {
      EXPECT_FALSE(fs::exists(f_.legacy));
      EXPECT_TRUE(fs::exists(f_.current / "zarp-calendar.db"));
    } else if (c.legacy_dir) {
      EXPECT_TRUE(fs::exists(f_.legacy / "zarp-calendar.db"));
    }
  }
}

TEST_F(Migration, IsARenameThatKeepsModificationTimes) {
  fs::create_directories(f_.legacy);
  std::ofstream(f_.legacy / "a.txt") << "a";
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
  std::ofstream(base_ / "nested") << "not a folder";
  EXPECT_EQ(migrate(), MigrationOutcome::failed);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], "无法迁移旧数据目录 " + f_.legacy.string() + "：Not a directory (os error 20)");
  EXPECT_TRUE(fs::exists(f_.legacy));
}

}  // namespace
}  // namespace zarp::data_dir
