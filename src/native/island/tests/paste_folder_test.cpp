// The private paste folder: created private, never borrowed through a link or
// from another mode, new files only, old files removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "zarp/island/paste_folder.h"

namespace zarp::island {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory of its own and removes it with all its content afterwards.
struct PasteFolder : ::testing::Test {
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zarp-paste-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable buffer and not a constant text.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
  }
  void TearDown() override { fs::remove_all(root); }
  // lstat reports on a link itself and not on its target. The mask drops the file type and keeps
  // the permission bits, so the result compares directly with 0700 or 0600.
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  fs::path root;
};

TEST_F(PasteFolder, TheFolderIsMadePrivateAndFilesAreNewAndPrivate) {
  auto folder = open_paste_folder(root);
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(mode_of(*folder), 0700u);
  auto file = store_pasted_image(*folder, "bytes", "png", 0, 1234);
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file->filename(), "paste-1234-0.png");
  EXPECT_EQ(mode_of(*file), 0600u);
  // The same name again is refused rather than overwritten.
  EXPECT_FALSE(store_pasted_image(*folder, "other", "png", 0, 1234).ok());
  // The negative time is written as 0.
  EXPECT_EQ(store_pasted_image(*folder, "x", "gif", 1, -5)->filename(), "paste-0-1.gif");
}

TEST_F(PasteFolder, ALinkOrAnOpenFolderInItsPlaceIsRefused) {
  fs::create_directory(root / "elsewhere");
  // The link leads to a real folder and is still refused.
  fs::create_directory_symlink(root / "elsewhere", root / "zarp-island-paste");
  EXPECT_FALSE(open_paste_folder(root).ok());
  fs::remove(root / "zarp-island-paste");
  // An existing folder with mode 0755 is refused; its mode is not quietly corrected.
  fs::create_directory(root / "zarp-island-paste");
  ::chmod((root / "zarp-island-paste").c_str(), 0755);
  EXPECT_FALSE(open_paste_folder(root).ok());
}

TEST_F(PasteFolder, AFileNamedLikeTheNextImageIsNotFollowed) {
  auto folder = open_paste_folder(root).value();
  // The link points to nothing yet. Had it been followed, the write would have created "target",
  // which the last check rules out.
  fs::create_symlink(root / "target", *&folder / "paste-7-0.png");
  EXPECT_FALSE(store_pasted_image(folder, "bytes", "png", 0, 7).ok());
  EXPECT_FALSE(fs::exists(root / "target"));
}

TEST_F(PasteFolder, OldPastesAreRemovedAndOtherFilesKept) {
  auto folder = open_paste_folder(root).value();
  // The times 1 and 2 only make up the names. Age is taken from the write time of the file, which
  // is why it is set back below.
  auto old_file = store_pasted_image(folder, "old", "png", 0, 1).value();
  auto new_file = store_pasted_image(folder, "new", "png", 0, 2).value();
  std::ofstream(folder / "notes.txt") << "keep";
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(old_file, now - std::chrono::hours(25));
  // As old as the removed paste, so only its name keeps it.
  fs::last_write_time(folder / "notes.txt", now - std::chrono::hours(25));
  remove_pastes_before(folder, now - kPastedImageLifetime);
  EXPECT_FALSE(fs::exists(old_file));
  EXPECT_TRUE(fs::exists(new_file));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

}  // namespace
}  // namespace zarp::island
