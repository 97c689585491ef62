/*
 * Checks how resolve_vault_parent goes from the vault root to the folder holding a path's last
 * segment. Its result has three outcomes: an error, success without a folder when one is missing,
 * and success with an opened folder. The tests cover the create flag, links and files on the way,
 * and a folder replaced in the middle of the walk.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "vault_fixture.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_resolve.h"

namespace zarp::obsidian_vault {
namespace {

namespace stdfs = std::filesystem;
using Resolve = testing::TempFolder;

TEST_F(Resolve, MissingFoldersAreReportedOrCreated) {
  const std::vector<std::string> path{"Daily", "2024", "a.md"};
  auto missing = resolve_vault_parent(vault_, path, false);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  auto created = resolve_vault_parent(vault_, path, true);
  ASSERT_TRUE(created.ok() && created->has_value()) << (created.ok() ? "" : created.error());
  EXPECT_EQ((*created)->path(), vault_ / "Daily" / "2024");
  EXPECT_TRUE(stdfs::is_directory(vault_ / "Daily" / "2024"));
  // A path of one segment has no folders to pass, so the root itself is the parent even with
  // create off.
  auto top = resolve_vault_parent(vault_, {"a.md"}, false);
  ASSERT_TRUE(top.ok() && top->has_value());
  EXPECT_EQ((*top)->path(), vault_);
}

TEST_F(Resolve, LinksAndFilesOnTheWayAreRefused) {
  stdfs::create_directory(vault_ / "Inner");
  // This link stays inside the vault and is still refused: links are not followed, wherever they
  // lead.
  stdfs::create_directory_symlink(vault_ / "Inner", vault_ / "Link");
  stdfs::create_directory_symlink(base_, vault_ / "Out");
  put(vault_ / "Daily", "a file");
  struct Case {
    std::vector<std::string> path;
    const char* error;
  };
  const Case cases[] = {
      {{"Link", "a.md"}, errors::kOutsideVault},
      {{"Out", "a.md"}, errors::kOutsideVault},
      {{"Daily", "a.md"}, errors::kNotRegular},
  };
  for (const auto& c : cases)
    for (bool create : {false, true}) EXPECT_EQ(resolve_vault_parent(vault_, c.path, create).error(), c.error);
}

TEST_F(Resolve, AFolderSwappedForALinkAfterItsCheckIsNotFollowed) {
  stdfs::create_directories(vault_ / "Notes");
  stdfs::create_directories(base_ / "elsewhere");
  // The hook runs between the check of a folder and its opening, so the swap happens at the moment
  // a check alone would not notice.
  vault_testing::set_between_check_and_open([&](const stdfs::path& place) {
    if (place != vault_ / "Notes") return;
    stdfs::rename(vault_ / "Notes", base_ / "moved-away");
    stdfs::create_directory_symlink(base_ / "elsewhere", vault_ / "Notes");
  });
  auto swapped = resolve_vault_parent(vault_, {"Notes", "a.md"}, true);
  // The hook refers to this test's fixture, so it is cleared before an assertion can leave the
  // test.
  vault_testing::set_between_check_and_open(nullptr);
  ASSERT_FALSE(swapped.ok());
  EXPECT_EQ(swapped.error(), errors::kOutsideVault);
  EXPECT_TRUE(stdfs::is_empty(base_ / "elsewhere"));
}

}  // namespace
}  // namespace zarp::obsidian_vault
