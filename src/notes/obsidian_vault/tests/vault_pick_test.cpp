/*
 * Exercises what happens once the folder panel closes: finish_vault_pick turns the chosen path
 * into a JSON answer and records a grant for it in the grants file. The tests of that step build
 * their own store on the fixture's temporary folders. The last test covers the texts shown in the
 * panel and the folder it starts in.
 */
#include <gtest/gtest.h>

#include "vault_fixture.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_pick.h"

namespace zarp::obsidian_vault {
namespace {

namespace stdfs = std::filesystem;
using Pick = testing::TempFolder;

TEST_F(Pick, AClosedPanelRecordsNothingAndAChosenFolderIsGrantedOnce) {
  VaultGrantStore grants(base_ / "data" / kGrantsFileName);
  EXPECT_TRUE(finish_vault_pick(grants, std::nullopt)->is_null());
  EXPECT_FALSE(stdfs::exists(base_ / "data" / kGrantsFileName));

  // The pick goes through a link, and the answer must name the folder it leads to. The grant is
  // recorded for that folder too, which is why picking vault_ directly below adds nothing.
  stdfs::create_directory_symlink(vault_, base_ / "shortcut");
  auto picked = finish_vault_pick(grants, (base_ / "shortcut").string());
  ASSERT_TRUE(picked.ok()) << picked.error();
  EXPECT_EQ(dump_json(*picked), R"({"root":")" + vault_.string() + R"(","name":"Vault","obsidian":false})");
  const auto written = stdfs::last_write_time(base_ / "data" / kGrantsFileName);
  EXPECT_EQ(dump_json(*finish_vault_pick(grants, vault_.string())), dump_json(*picked));
  // An unchanged write time shows that the second pick found the grant and did not rewrite the
  // file.
  EXPECT_EQ(stdfs::last_write_time(base_ / "data" / kGrantsFileName), written);
  EXPECT_TRUE(grants.check_vault_root(vault_.string()).ok());
}

TEST_F(Pick, OnlyARealObsidianFolderCounts) {
  VaultGrantStore grants(base_ / kGrantsFileName);
  const std::pair<const char*, bool> cases[] = {{"file", false}, {"link", false}, {"folder", true}};
  for (const auto& [kind, expected] : cases) {
    const auto vault = base_ / kind;
    stdfs::create_directory(vault);
    if (std::string(kind) == "file") put(vault / ".obsidian", "x");
    // The link leads to a real directory, so a check that followed links would wrongly answer
    // true.
    if (std::string(kind) == "link") stdfs::create_directory_symlink(base_, vault / ".obsidian");
    if (std::string(kind) == "folder") stdfs::create_directory(vault / ".obsidian");
    EXPECT_EQ((*finish_vault_pick(grants, vault.string()))["obsidian"], expected) << kind;
  }
  EXPECT_EQ(finish_vault_pick(grants, "relative").error(), errors::kRootNotFound);
  EXPECT_EQ(finish_vault_pick(grants, (base_ / "gone").string()).error(), errors::kRootNotFound);
  EXPECT_EQ(finish_vault_pick(grants, std::string("/tmp/\xff")).error(), errors::kInvalidPath);
}

TEST(PanelTextForm, ObjectOrArrayOfTwoTexts) {
  // The extra key x is ignored, while a missing text fails either form.
  auto object = read_panel_text(*parse_json(R"({"message":"Pick","prompt":"Use","x":1})"));
  ASSERT_TRUE(object.ok());
  EXPECT_EQ(object->prompt, "Use");
  auto array = read_panel_text(*parse_json(R"(["Pick","Use"])"));
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array->message, "Pick");
  EXPECT_FALSE(read_panel_text(*parse_json(R"({"message":"Pick"})")).ok());
  EXPECT_FALSE(read_panel_text(*parse_json(R"(["Pick"])")).ok());
  ::unsetenv("HOME");
  // With HOME unset the start folder falls back to the root.
  EXPECT_EQ(pick_start_folder(), "/");
}

}  // namespace
}  // namespace zarp::obsidian_vault
