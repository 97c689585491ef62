/*
 * Checks which roots a grant store lets through and what it keeps in its JSON file. A folder is
 * first granted, then checked by a root text that may be spelled in several ways; a passing check
 * gives back the canonical folder. The tests also cover a damaged file, a file that vanishes after
 * the first read and one that cannot be written.
 */
#include <gtest/gtest.h>

#include "vault_fixture.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_grants.h"

namespace zarp::obsidian_vault {
namespace {

namespace stdfs = std::filesystem;
using Grants = testing::TempFolder;

TEST_F(Grants, AGrantedFolderPassesHoweverItsRootIsWritten) {
  VaultGrantStore store(base_ / "data" / kGrantsFileName);
  EXPECT_EQ(store.check_vault_root(vault_.string()).error(), errors::kRootNotGranted);
  ASSERT_TRUE(store.add_vault_grant(vault_).ok());
  ASSERT_TRUE(store.add_vault_grant(vault_.string() + "/").ok());  // the same folder: nothing added
  // The exact text proves that the second grant, with its trailing slash, added no second entry.
  EXPECT_EQ(slurp(base_ / "data" / kGrantsFileName), "[\n  \"" + vault_.string() + "\"\n]");

  stdfs::create_directory_symlink(vault_, base_ / "via-link");
  // A trailing slash, a link to the vault and a doubled slash all come down to the one granted
  // path.
  for (const std::string& root :
       {vault_.string(), vault_.string() + "/", (base_ / "via-link").string(), base_.string() + "//Vault"}) {
    auto checked = store.check_vault_root(root);
    ASSERT_TRUE(checked.ok()) << root;
    EXPECT_EQ(*checked, vault_);
  }
  // An empty, a relative and a nonexistent root are reported as not found, before the question of
  // a grant arises.
  for (const std::string& root : {std::string(""), std::string("Vault"), (base_ / "gone").string()})
    EXPECT_EQ(store.check_vault_root(root).error(), errors::kRootNotFound) << root;
  put(base_ / "file", "x");
  EXPECT_EQ(store.check_vault_root((base_ / "file").string()).error(), errors::kRootNotFound);
}

TEST_F(Grants, ADamagedFileCountsAsNoGrantsAndThePickRewritesIt) {
  // No array, an array with an element that is no text, and text after the array: one bad part
  // voids the whole list, "/x" included.
  for (const char* damaged : {R"({"a":1})", R"(["/x", 3])", R"(["/x"] x)"}) {
    put(base_ / kGrantsFileName, damaged);
    VaultGrantStore store(base_ / kGrantsFileName);
    EXPECT_EQ(store.check_vault_root(vault_.string()).error(), errors::kRootNotGranted) << damaged;
    ASSERT_TRUE(store.add_vault_grant(vault_).ok());
    EXPECT_EQ(slurp(base_ / kGrantsFileName), "[\n  \"" + vault_.string() + "\"\n]") << damaged;
  }
  EXPECT_EQ(grants_file_text({}), "[]");
  EXPECT_EQ(grants_file_text({"/a", "/b"}), "[\n  \"/a\",\n  \"/b\"\n]");
}

TEST_F(Grants, TheFileIsReadOnceAndAFailedWriteKeepsTheCache) {
  put(base_ / kGrantsFileName, "[\"" + vault_.string() + "\"]");
  VaultGrantStore store(base_ / kGrantsFileName);
  ASSERT_TRUE(store.check_vault_root(vault_.string()).ok());
  // With the file gone, the second check can only pass from what the store holds in memory.
  stdfs::remove(base_ / kGrantsFileName);
  EXPECT_TRUE(store.check_vault_root(vault_.string()).ok());

  VaultGrantStore blocked(base_ / "a-file" / kGrantsFileName);
  // The store's parent folder is now a regular file, so the grants file cannot be created in it.
  put(base_ / "a-file", "not a folder");
  EXPECT_EQ(blocked.add_vault_grant(vault_).error(), errors::kGrantNotSaved);
  // The grant that could not be saved must not count in memory either.
  EXPECT_EQ(blocked.check_vault_root(vault_.string()).error(), errors::kRootNotGranted);
}

}  // namespace
}  // namespace zarp::obsidian_vault
