/*
 * Checks, on a real temporary vault, how folders are created, listed and trashed and how the
 * vault's app settings are read. The fixture first grants the vault in a store kept beside it; the
 * calls under test then take that store and the vault's root as text. Successful replies are
 * compared as dumped JSON, so key order counts too, and refusals by their error.
 */
#include <gtest/gtest.h>

#include "vault_fixture.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_folders.h"

namespace zarp::obsidian_vault {
namespace {

namespace stdfs = std::filesystem;

class Folders : public testing::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    // The grants file lies beside the vault, not in it, so the expected folder lists hold only
    // what a test made.
    grants_ = std::make_unique<VaultGrantStore>(base_ / kGrantsFileName);
    ASSERT_TRUE(grants_->add_vault_grant(vault_).ok());
    root_ = vault_.string();
  }
  std::unique_ptr<VaultGrantStore> grants_;
  std::string root_;
};

TEST_F(Folders, CreatesListsAndTrashesFolders) {
  EXPECT_EQ(dump_json(*vault_create_folder(*grants_, root_, "Projects/New")), R"({"status":"created"})");
  // The first call also made the parent "Projects"; asking again for a folder that is there is an
  // answer, not an error.
  EXPECT_EQ(dump_json(*vault_create_folder(*grants_, root_, "Projects/New")), R"({"status":"exists"})");
  stdfs::create_directories(vault_ / ".obsidian");
  EXPECT_EQ(dump_json(*vault_folders(*grants_, root_)), R"(["Projects","Projects/New"])");

  put(vault_ / "note.md", "x");
  EXPECT_EQ(vault_create_folder(*grants_, root_, "note.md").error(), errors::kNotRegular);
  // The link leads to an existing folder, so a call that followed it would answer "exists" here,
  // and the trash call below would act on base_ itself.
  stdfs::create_directory_symlink(base_, vault_ / "Out");
  EXPECT_EQ(vault_create_folder(*grants_, root_, "Out").error(), errors::kSymlinkTarget);
  EXPECT_EQ(vault_trash_folder(*grants_, root_, "Out").error(), errors::kSymlinkTarget);
  EXPECT_EQ(vault_trash_folder(*grants_, root_, ".obsidian").error(), errors::kInvalidPath);
  EXPECT_EQ(vault_trash_folder(*grants_, root_, "note.md").error(), errors::kNotRegular);
  EXPECT_EQ(dump_json(*vault_trash_folder(*grants_, root_, "Gone")), R"({"status":"missing"})");
  // "note.md" is a file, so nothing can lie below it: the path counts as missing.
  EXPECT_EQ(dump_json(*vault_trash_folder(*grants_, root_, "note.md/x")), R"({"status":"missing"})");

  // Needed before the first folder is really trashed: the call points XDG_DATA_HOME at a private
  // folder, without which "New" would land in the Trash of whoever runs the test.
  const auto data = testing::trash_data_home();
  put(vault_ / "Projects" / "New" / "inside.md", "kept");
  EXPECT_EQ(dump_json(*vault_trash_folder(*grants_, root_, "Projects/New")), R"({"status":"trashed"})");
  EXPECT_FALSE(stdfs::exists(vault_ / "Projects" / "New"));
  EXPECT_EQ(slurp(data / "Trash" / "files" / "New" / "inside.md"), "kept");
}

TEST_F(Folders, SettingsAreTextsOrNullAndABadFileIsAllNull) {
  const char* all_null = R"({"attachmentFolderPath":null,"newFileLocation":null,"newFileFolderPath":null})";
  EXPECT_EQ(dump_json(*vault_settings(*grants_, root_)), all_null);
  put(vault_ / ".obsidian" / "app.json", R"({"attachmentFolderPath":"./assets","newFileLocation":3})");
  EXPECT_EQ(dump_json(*vault_settings(*grants_, root_)),
            R"({"attachmentFolderPath":"./assets","newFileLocation":null,"newFileFolderPath":null})");
  // Spaces after the object are valid JSON, so size alone decides: the 29 bytes filled up to
  // exactly kMaxSettingsBytes are read, and one space more gives all nulls.
  const std::string padded = R"({"newFileFolderPath":"Inbox"})";
  put(vault_ / ".obsidian" / "app.json", padded + std::string(kMaxSettingsBytes - padded.size(), ' '));
  EXPECT_EQ(dump_json(*vault_settings(*grants_, root_)),
            R"({"attachmentFolderPath":null,"newFileLocation":null,"newFileFolderPath":"Inbox"})");
  put(vault_ / ".obsidian" / "app.json", padded + std::string(kMaxSettingsBytes - padded.size() + 1, ' '));
  EXPECT_EQ(dump_json(*vault_settings(*grants_, root_)), all_null);
  // An array, a cut-off object and a byte that is not UTF-8 still give a successful reply, with
  // each setting null.
  for (const char* bad : {"[1]", "{", "\xff"}) {
    put(vault_ / ".obsidian" / "app.json", bad);
    EXPECT_EQ(dump_json(*vault_settings(*grants_, root_)), all_null) << bad;
  }
  // A configuration folder that is a link to somewhere else is not read.
  stdfs::remove_all(vault_ / ".obsidian");
  // The linked file holds a valid setting, so following the link would show "root" in place of
  // null.
  put(base_ / "elsewhere" / "app.json", R"({"newFileLocation":"root"})");
  stdfs::create_directory_symlink(base_ / "elsewhere", vault_ / ".obsidian");
  EXPECT_EQ(dump_json(*vault_settings(*grants_, root_)), all_null);
}

}  // namespace
}  // namespace zarp::obsidian_vault
