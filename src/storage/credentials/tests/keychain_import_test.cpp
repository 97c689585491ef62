/*
 * Runs legacy_keychain_import against a fake keychain whose items, read counter and fault sets the
 * tests edit directly. Each fixture test seeds the fake and the store, passes a list of keys, then
 * checks the returned counts, what is left in the keychain and what reached the disk. The store
 * keeps a cache, so disk checks go through a second store on the same folder. A key that already
 * has a record, tombstones included, is expected to cost no keychain read, which is what makes
 * repeated runs harmless.
 */
#include <gtest/gtest.h>

#include "temp_store.h"
#include "zarp/credentials/calendar_credentials.h"
#include "zarp/credentials/keychain_import.h"
#include "zarp/keychain/fake_keychain.h"

namespace zarp::credentials {
namespace {

using keychain::FakeKeychainState;

// Member order matters: keychain_ is declared before places_, so it is already set when the
// constructor builds the fake from it. The reporting callback captures this and appends to
// reported_, which is constructed last, so it must not run during construction.
class KeychainImport : public testing::TempStore {
 protected:
  KeychainImport()
      : keychain_(std::make_shared<FakeKeychainState>()),
        places_{store_, keychain::fake_keychain(keychain_), nullptr,
                [this](const std::string& line) { reported_.push_back(line); }} {}

  // The new store starts with an empty cache, so the answer comes from the record file and not
  // from what store_ remembers.
  ReadResult read_from_disk(const char* account) {
    CredentialStore fresh(folder_);
    return credential_read(fresh, "svc", account);
  }
  // Looks only for the file, so it is true for a tombstone as well as for a secret; read_from_disk
  // tells the two apart.
  bool has_record(const char* account) const { return std::filesystem::exists(record_path("svc", account)); }

  std::shared_ptr<FakeKeychainState> keychain_;
  KeychainImportPlaces places_;
  std::vector<std::string> reported_;
};

TEST_F(KeychainImport, MovesItemsAndMarksKeysWithoutItems) {
  keychain_->items[{"svc", "google"}] = R"({"access_token":"a"})";
  keychain_->items[{"svc", "todoist"}] = "todo-token";
  // A read before the import leaves "google" cached as missing.
  ASSERT_FALSE(credential_read(store_, "svc", "google")->has_value());

  // Three keys but two items: "outlook" is neither imported nor failed, so the count is 2 and the
  // failed list stays empty.
  auto result = legacy_keychain_import(places_, {{"svc", "google"}, {"svc", "outlook"}, {"svc", "todoist"}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->imported, 2u);
  EXPECT_TRUE(result->failed.empty());
  EXPECT_TRUE(keychain_->items.empty());
  EXPECT_TRUE(reported_.empty());

  EXPECT_EQ(*read_from_disk("google"), R"({"access_token":"a"})");
  EXPECT_EQ(*read_from_disk("todoist"), "todo-token");
  // Its cache entry was dropped, so this process sees the import too.
  EXPECT_EQ(*credential_read(store_, "svc", "google"), R"({"access_token":"a"})");
  // No item: a tombstone, so that a later run leaves the key alone.
  EXPECT_TRUE(has_record("outlook"));
  EXPECT_FALSE(read_from_disk("outlook")->has_value());

  // The counter is compared with its value after the first run, so one more keychain read for any
  // of the three keys would fail the test.
  int reads = keychain_->reads;
  auto second = legacy_keychain_import(places_, {{"svc", "google"}, {"svc", "outlook"}, {"svc", "todoist"}});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->imported, 0u);
  EXPECT_EQ(keychain_->reads, reads);
}

TEST_F(KeychainImport, KeysWithARecordAreLeftAlone) {
  ASSERT_TRUE(credential_write(store_, "svc", "kept", "current").ok());
  ASSERT_TRUE(credential_write(store_, "svc", "deleted", "x").ok());
  ASSERT_TRUE(credential_delete(store_, "svc", "deleted").ok());
  keychain_->items[{"svc", "kept"}] = "stale";
  keychain_->items[{"svc", "deleted"}] = "stale";

  auto result = legacy_keychain_import(places_, {{"svc", "kept"}, {"svc", "deleted"}});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->imported, 0u);
  EXPECT_TRUE(result->failed.empty());
  EXPECT_EQ(keychain_->items.size(), 2u);
  // Zero reads shows that the record is looked up before the keychain is asked, for a live secret
  // and for a tombstone alike.
  EXPECT_EQ(keychain_->reads, 0);
  EXPECT_EQ(*read_from_disk("kept"), "current");
  EXPECT_FALSE(read_from_disk("deleted")->has_value());
}

TEST_F(KeychainImport, FailedKeysAreListedAndTheRestGoesOn) {
  // 0xC3 opens a two-byte UTF-8 sequence and 0x28 is not a continuation byte, so this item is not
  // valid UTF-8 text.
  keychain_->items[{"svc", "binary"}] = std::string("\xc3\x28", 2);
  keychain_->items[{"svc", "locked"}] = "x";
  keychain_->unreadable.insert({"svc", "locked"});
  keychain_->items[{"svc", "sticky"}] = "sticky-token";
  keychain_->unremovable.insert({"svc", "sticky"});

  auto result = legacy_keychain_import(places_, {{"svc", "binary"}, {"svc", "locked"}, {"svc", "sticky"}});
  ASSERT_TRUE(result.ok());
  // Failures are listed in the order of the requested keys, which the indexes below rely on.
  ASSERT_EQ(result->failed.size(), 2u);
  EXPECT_EQ(result->failed[0].account, "binary");
  EXPECT_EQ(result->failed[1].account, "locked");
  EXPECT_EQ(result->failed[1].service, "svc");
  // Copied but not removed from the keychain: still counts, with a note.
  EXPECT_EQ(result->imported, 1u);
  EXPECT_EQ(reported_, (std::vector<std::string>{errors::kKeychainCleanupIncomplete}));
  EXPECT_EQ(*read_from_disk("sticky"), "sticky-token");

  // A failed key gets no tombstone, since that would make a later run skip it while its item is
  // still in the keychain.
  EXPECT_FALSE(has_record("binary"));
  EXPECT_FALSE(has_record("locked"));
  EXPECT_EQ(keychain_->items.count({"svc", "binary"}), 1u);
}

TEST_F(KeychainImport, StoreFailuresStopOrMarkTheKey) {
  auto empty = legacy_keychain_import(places_, {});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->imported, 0u);
  EXPECT_TRUE(empty->failed.empty());

  // A damaged record stops the whole import at its first read.
  ASSERT_TRUE(credential_write(store_, "svc", "damaged", "x").ok());
  // Eight bytes are the magic alone, without nonce, ciphertext or tag, so the record cannot be
  // opened.
  testing::spit(record_path("svc", "damaged"), "ZCRED001");
  keychain_->items[{"svc", "later"}] = "y";
  auto stopped = legacy_keychain_import(places_, {{"svc", "damaged"}, {"svc", "later"}});
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), errors::kCorrupt);
  // "later" comes after the damaged key in the list, so its item must still be in the keychain.
  EXPECT_EQ(keychain_->items.count({"svc", "later"}), 1u);

  // A store with a relative folder is refused, and that fails the whole import instead of adding
  // "later" to the failed list.
  CredentialStore relative(std::filesystem::path("relative"));
  KeychainImportPlaces nowhere{relative, keychain::fake_keychain(keychain_), nullptr, nullptr};
  auto unavailable = legacy_keychain_import(nowhere, {{"svc", "later"}});
  ASSERT_FALSE(unavailable.ok());
  EXPECT_EQ(unavailable.error(), errors::kUnavailable);
}

TEST_F(KeychainImport, PendingLegacyLoginFileIsImportedNotTombstoned) {
  const auto data = root_ / "data";
  std::filesystem::create_directories(data);
  CalendarCredentialPlaces calendar{store_, "svc", data};
  testing::spit(data / "icloud-auth.json", icloud_login_to_json({"me@icloud.com", "pw", "https://home/"}));
  // The hook captures locals of this test by reference, so it may only be called before the test
  // body ends.
  places_.legacy_file_pending = [&](const Key& key) {
    return key.account == "icloud" && std::filesystem::exists(*legacy_icloud_auth_path(calendar));
  };

  auto result = legacy_keychain_import(places_, {{"svc", "icloud"}});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->imported, 0u);
  // The keychain has no "icloud" item, which would normally leave a tombstone; the pending file
  // prevents that, and the load below can still take the login from it.
  EXPECT_FALSE(has_record("icloud"));

  auto login = icloud_credentials_load(calendar, nullptr);
  ASSERT_TRUE(login.ok()) << login.error();
  EXPECT_EQ(login->apple_id, "me@icloud.com");
  EXPECT_FALSE(std::filesystem::exists(data / "icloud-auth.json"));
}

TEST(KeychainImportKeys, CalendarAndServiceAccountsInOrder) {
  std::vector<std::string> accounts;
  for (const Key& key : legacy_keychain_account_keys()) {
    EXPECT_EQ(key.service, app_service());
    accounts.push_back(key.account);
  }
  // Vector equality checks order and length too, so an added, dropped or moved key fails here.
  EXPECT_EQ(accounts, (std::vector<std::string>{"google", "icloud", "outlook", "caldav", "dida-calendar",
                                                "microsoft-todo", "google-tasks", "todoist", "dida", "byok"}));
}

}  // namespace
}  // namespace zarp::credentials
