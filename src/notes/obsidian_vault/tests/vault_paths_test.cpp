#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "vault_fixture.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_paths.h"
#include "zarp/obsidian_vault/vault_walk.h"

namespace zarp::obsidian_vault {
namespace {

namespace stdfs = std::filesystem;

TEST(VaultPath, TheRulesRefuseEveryWayOutAndHiddenPlaces) {
  struct Case {
    std::string path;
    bool markdown;
    bool ok;
  };
  const std::string longest = std::string(4093, 'a') + ".md";
  const Case cases[] = {
      {"Daily/2024/a.md", true, true},
      {"Note.MD", true, true},
      {".md", true, false},
      {"", false, false},
      {"/a.md", false, false},
      {"a//b.md", false, false},
      {"a/", false, false},
      {".obsidian/app.json", false, false},
      {"x/.hidden.md", false, false},
      {"x/../y.md", false, false},
      {"node_modules/a.md", false, false},
      {"a\\b.md", false, false},
      {std::string("a\0b.md", 6), false, false},
      {"notes/a.txt", true, false},
      {"notes/a.txt", false, true},
      {longest, true, true},
      {longest + "x", false, false},
  };
  for (const auto& c : cases) {
    auto segments = validate_vault_path(c.path, c.markdown);
    EXPECT_EQ(segments.ok(), c.ok) << c.path.substr(0, 40);
    if (!segments.ok()) {
      EXPECT_EQ(segments.error(), errors::kInvalidPath);
    }
  }
  EXPECT_EQ(*validate_vault_path("Daily/2024/a.md", true), (std::vector<std::string>{"Daily", "2024", "a.md"}));
}

TEST(VaultPath, HashAndMillisecondsAreExact) {
  EXPECT_EQ(content_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(modified_ms({1, 999'900'000}), 1999u);
  EXPECT_EQ(modified_ms({-5, 0}), 0u);
}

using Walk = testing::TempFolder;

TEST_F(Walk, ListsNotesSortedAndSkipsHiddenLinkedAndForeignPlaces) {
  put(vault_ / "b.md", "b");
  put(vault_ / "a" / "z.md", "zz");
  put(vault_ / "a.md", "a");
  put(vault_ / "img.png", "png");
  for (const char* hidden : {".git/x.md", ".obsidian/y.md", "node_modules/z.md", "back\\slash/w.md", ".h.md"})
    put(vault_ / hidden, "h");
  put(base_ / "outside" / "secret.md", "s");
  stdfs::create_directory_symlink(base_ / "outside", vault_ / "linked");
  stdfs::create_symlink(base_ / "outside" / "secret.md", vault_ / "link.md");

  auto notes = walk_vault_files(vault_, kMaxNotes, is_markdown_name);
  ASSERT_TRUE(notes.ok()) << notes.error();
  std::vector<std::string> paths;
  for (const auto& n : *notes) paths.push_back(n.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"a.md", "a/z.md", "b.md"}));
  EXPECT_EQ((*notes)[1].size, 2u);
  EXPECT_GT((*notes)[1].modified_ms, 0u);

  auto folders = walk_vault_folders(vault_);
  ASSERT_TRUE(folders.ok());
  EXPECT_EQ(*folders, std::vector<std::string>{"a"});
  EXPECT_EQ(walk_vault_files(base_ / "gone", kMaxNotes, is_markdown_name).error(), errors::kReadFailed);
}

TEST_F(Walk, StopsOneFilePastTheLimit) {
  for (int i = 0; i < 20; ++i) put(vault_ / ("n" + std::to_string(i) + ".md"), "");
  EXPECT_TRUE(walk_vault_files(vault_, 20, is_markdown_name).ok());
  put(vault_ / "deep" / "one-more.md", "");
  EXPECT_EQ(walk_vault_files(vault_, 20, is_markdown_name).error(), errors::kTooManyFiles);
  EXPECT_TRUE(walk_vault_files(vault_, 21, is_markdown_name).ok());
}

TEST_F(Walk, ExactlyTwentyThousandNotesAreListedAndOneMoreFails) {
  for (int f = 0; f < 20; ++f) {
    const auto folder = vault_ / ("f" + std::to_string(f));
    stdfs::create_directory(folder);
    for (int i = 0; i < 1000; ++i) std::ofstream(folder / (std::to_string(i) + ".md"));
  }
  auto all = walk_vault_files(vault_, kMaxNotes, is_markdown_name);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 20000u);
  std::ofstream(vault_ / "extra.md");
  EXPECT_EQ(walk_vault_files(vault_, kMaxNotes, is_markdown_name).error(), errors::kTooManyFiles);
}

using Trash = testing::TempFolder;

// What Debian's trash-list (trash-cli) prints for the trash of this process's XDG_DATA_HOME.
std::string trash_list() {
  std::string out;
  FILE* pipe = ::popen("trash-list 2>&1", "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The freedesktop trash of a private XDG_DATA_HOME: what trash-list reads.
TEST_F(Trash, ATrashedNoteLiesInTheTrashWithItsOriginalPath) {
  const auto data = testing::trash_data_home();
  put(vault_ / "Daily" / "a.md", "note");
  ASSERT_TRUE(move_to_trash(vault_ / "Daily" / "a.md").ok());
  EXPECT_FALSE(stdfs::exists(vault_ / "Daily" / "a.md"));
  EXPECT_EQ(slurp(data / "Trash" / "files" / "a.md"), "note");
  const std::string info = slurp(data / "Trash" / "info" / "a.md.trashinfo");
  EXPECT_NE(info.find("Path=" + (vault_ / "Daily" / "a.md").string()), std::string::npos) << info;
  // The desktop's own trash tools see it there, under its original path.
  EXPECT_NE(trash_list().find((vault_ / "Daily" / "a.md").string()), std::string::npos) << trash_list();

  ASSERT_TRUE(move_to_trash(vault_ / "Daily").ok());
  EXPECT_TRUE(stdfs::is_directory(data / "Trash" / "files" / "Daily"));
  EXPECT_EQ(move_to_trash(vault_ / "gone.md").error(), errors::kTrashFailed);
}

}  // namespace
}  // namespace zarp::obsidian_vault
