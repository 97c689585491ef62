/*
 * Damages the store from outside and checks that operations fail with the right error text and
 * leave the files as they were. The usual pattern is to write a good record, break one thing on
 * disk or in a hook or mutex, and then try the operations again. Failed reads are cached for a
 * short time, so most cases open a fresh store on the same folder to make sure the disk is really
 * consulted. Several tests end by undoing the damage and reading the old secret, which proves that
 * the refused operations destroyed nothing.
 */
#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "temp_store.h"
#include "zarp/credentials/store.h"
#include "zarp/credentials/store_steps.h"

namespace zarp::credentials {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempStore;

using StoreFaults = TempStore;

// ASSERT_FALSE returns from this helper only, which keeps error() from being called on a success;
// the calling test carries on after a failure.
void expect_failure(const Status& s, const char* text) {
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), text);
}

// Reads through the store it is given, so an outcome cached in that store can answer instead of
// the file.
void expect_read_failure(CredentialStore& store, std::string_view account, const char* text) {
  auto r = credential_read(store, "svc", account);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), text);
}

TEST_F(StoreFaults, DamagedRecordsAreRefusedAndNeverOverwritten) {
  ASSERT_TRUE(credential_write(store_, "svc", "acct", R"({"token":"abc"})").ok());
  const auto path = record_path("svc", "acct");
  const std::string good = slurp(path);
  // The layout is magic 8, nonce 12, ciphertext as long as the plaintext, tag 16. Here the
  // plaintext is 32 bytes, because the four quotes in the secret are escaped, so the file has 68
  // bytes. The offsets below follow from this: 0-7 magic, 8-19 nonce, 20-51 ciphertext, 52-67 tag.
  ASSERT_EQ(good.size(), 8 + 12 + std::string(R"({"secret":"{\"token\":\"abc\"}"})").size() + 16);

  struct Damage {
    const char* what;
    std::string bytes;
  };
  // Works on a copy, so good stays intact for the next case and for the restore at the end.
  auto flip = [&](size_t at, int bit) {
    std::string b = good;
    b[at] = static_cast<char>(b[at] ^ (1 << bit));
    return b;
  };
  // 36 bytes is the size of magic, nonce and tag with no ciphertext. Cutting to 35 therefore
  // leaves too little for any record, while 36 passes a plain length check and has to fail when
  // the record is opened.
  const Damage damages[] = {
      {"bit in magic", flip(3, 0)},
      {"bit in nonce", flip(8, 7)},
      {"bit in ciphertext", flip(25, 2)},
      {"last bit of tag", flip(good.size() - 1, 0)},
      {"truncated to 35", good.substr(0, 35)},
      {"truncated to 36", good.substr(0, 36)},
      {"tag cut off", good.substr(0, good.size() - 1)},
      {"empty", ""},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    spit(path, d.bytes);
    // A new store for each case keeps the failure cached for the previous damage from answering.
    CredentialStore fresh(folder_);
    expect_read_failure(fresh, "acct", errors::kCorrupt);
    expect_failure(credential_write(fresh, "svc", "acct", "new"), errors::kCorrupt);
    expect_failure(credential_delete(fresh, "svc", "acct"), errors::kCorrupt);
    expect_failure(credential_write_if_unchanged(fresh, "svc", "acct", R"({"token":"abc"})", "new"), errors::kCorrupt);
    // A damaged record does not count as absent; otherwise an import would replace it.
    auto imported = credential_import_if_absent(fresh, "svc", "acct", "new");
    ASSERT_FALSE(imported.ok());
    // Checked after the write, delete, conditional write and import have all been refused: not one
    // byte may have changed.
    EXPECT_EQ(slurp(path), d.bytes);
  }

  spit(path, good);
  CredentialStore restored(folder_);
  auto r = credential_read(restored, "svc", "acct");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(**r, R"({"token":"abc"})");
}

TEST_F(StoreFaults, ARecordMovedToAnotherKeysNameFailsItsBinding) {
  ASSERT_TRUE(credential_write(store_, "svc", "alice", "alice's token").ok());
  // The record is whole and the device key is the right one, so only the key it was sealed for can
  // make the read under "bob" fail.
  std::filesystem::rename(record_path("svc", "alice"), record_path("svc", "bob"));
  expect_read_failure(store_, "bob", errors::kCorrupt);
  // The same for a change of service only.
  ASSERT_TRUE(credential_write(store_, "svc", "carol", "carol's token").ok());
  std::filesystem::rename(record_path("svc", "carol"), record_path("svc2", "carol"));
  auto r = credential_read(store_, "svc2", "carol");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), errors::kCorrupt);
}

TEST_F(StoreFaults, ALostDeviceKeyIsNeverReplacedWhileRecordsExist) {
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "secret").ok());
  const std::string key = slurp(folder_ / "device.key");
  std::filesystem::remove(folder_ / "device.key");

  // The new store has no device key in memory and must look for the file.
  CredentialStore fresh(folder_);
  expect_read_failure(fresh, "acct", errors::kKeyLost);
  expect_failure(credential_write(fresh, "svc", "acct", "new"), errors::kKeyLost);
  // A key never written needs the device key too: a new key would strand the old records.
  expect_failure(credential_write(fresh, "svc", "other", "new"), errors::kKeyLost);
  // Neither refused write may have created a key file, since a new key could not open the existing
  // record.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "device.key"));

  spit(folder_ / "device.key", key);
  // Putting the same bytes back is enough for recovery. Another store is opened because the failed
  // read may still be cached in fresh.
  CredentialStore back(folder_);
  auto r = credential_read(back, "svc", "acct");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(**r, "secret");
}

TEST_F(StoreFaults, DamagedDeviceKeyFiles) {
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "secret").ok());
  const std::string key = slurp(folder_ / "device.key");
  std::string wrong_digest = key;
  // The file is a 32-byte key followed by its 32-byte SHA-256, so index 40 is the ninth byte of
  // the digest. The key itself is untouched and only the check fails.
  wrong_digest[40] = static_cast<char>(wrong_digest[40] ^ 1);
  std::string other_key = key;  // valid digest, different key
  {
    // A store on another folder generates its own device key, which gives a well-formed file that
    // cannot open the record here.
    CredentialStore elsewhere(root_ / "elsewhere");
    ASSERT_TRUE(credential_write(elsewhere, "svc", "x", "y").ok());
    other_key = slurp(root_ / "elsewhere" / "device.key");
  }
  struct Case {
    std::string bytes;
    const char* text;
  };
  // The first two fail the file's own check. The third passes it and is found out only because the
  // existing record does not open with it. The last has 65 bytes and is turned down for its size.
  const Case cases[] = {
      {key.substr(0, 63), errors::kCorrupt},
      {wrong_digest, errors::kCorrupt},
      {other_key, errors::kCorrupt},
      {key + "x", errors::kUnavailable},  // beyond the read limit of a key file
  };
  for (const Case& c : cases) {
    spit(folder_ / "device.key", c.bytes);
    CredentialStore fresh(folder_);
    expect_read_failure(fresh, "acct", c.text);
    expect_failure(credential_write(fresh, "svc", "acct", "new"), c.text);
  }
}

TEST_F(StoreFaults, SymbolicLinksAreRefused) {
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "secret").ok());
  const auto elsewhere = root_ / "elsewhere";
  std::filesystem::create_directories(elsewhere);

  struct Link {
    const char* name;
    std::filesystem::path path;
  };
  const Link links[] = {
      {"store.lock", folder_ / "store.lock"},
      {"device.key", folder_ / "device.key"},
      {"record", record_path("svc", "acct")},
  };
  for (const Link& link : links) {
    SCOPED_TRACE(link.name);
    const auto target = elsewhere / link.name;
    // The target keeps its valid contents, so being a link is the only reason left for a refusal.
    std::filesystem::rename(link.path, target);
    std::filesystem::create_symlink(target, link.path);
    CredentialStore fresh(folder_);
    expect_read_failure(fresh, "acct", errors::kUnavailable);
    expect_failure(credential_write(fresh, "svc", "acct", "new"), errors::kUnavailable);
    // remove() deletes the link and not its target, so the rename can put the real file back and
    // each case has just one link.
    std::filesystem::remove(link.path);
    std::filesystem::rename(target, link.path);
  }

  // The folder itself.
  const auto linked = root_ / "linked";
  // Here the files inside are regular and only the last part of the folder path is a link.
  std::filesystem::create_directory_symlink(folder_, linked);
  CredentialStore through_link(linked);
  expect_read_failure(through_link, "acct", errors::kUnavailable);
  expect_failure(credential_write(through_link, "svc", "acct", "new"), errors::kUnavailable);

  CredentialStore back(folder_);
  auto r = credential_read(back, "svc", "acct");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(**r, "secret");
}

TEST_F(StoreFaults, OversizedOrIrregularRecordFilesAreUnavailable) {
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "secret").ok());
  // Content of this kind would be corrupt if it were parsed; kUnavailable shows that the size
  // limit is applied first.
  spit(record_path("svc", "acct"), std::string(kMaxRecordBytes + 1, 'Z'));
  CredentialStore fresh(folder_);
  expect_read_failure(fresh, "acct", errors::kUnavailable);

  std::filesystem::create_directory(record_path("svc", "dir"));
  expect_read_failure(fresh, "dir", errors::kUnavailable);

  CredentialStore relative(std::filesystem::path("relative/credentials"));
  expect_read_failure(relative, "acct", errors::kUnavailable);
}

TEST_F(StoreFaults, RandomSourceFailuresWriteNothing) {
  // The first write to an empty folder needs random bytes for the device key before it needs a
  // nonce, hence the key error here and the nonce error further down.
  store_.random_bytes = [](size_t) -> Result<std::string> { return fail("no entropy"); };
  expect_failure(credential_write(store_, "svc", "acct", "secret"), errors::kKeyRandomFailed);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "device.key"));

  CredentialStore working(folder_);
  ASSERT_TRUE(credential_write(working, "svc", "acct", "secret").ok());
  const std::string before = slurp(record_path("svc", "acct"));
  // The device key exists by now, so only the nonce draw can fail.
  working.random_bytes = store_.random_bytes;
  expect_failure(credential_write(working, "svc", "acct", "next"), errors::kNonceRandomFailed);
  EXPECT_EQ(slurp(record_path("svc", "acct")), before);
}

TEST_F(StoreFaults, PoisonedMutexesMakeTheOperationsFail) {
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "secret").ok());
  // The exception unwinds through the guard while the lock is held, which is what poisons the
  // mutex; catching it lets the test go on.
  auto die_holding = [](PoisonMutex& m) {
    try {
      auto guard = m.lock();
      throw std::runtime_error("holder died");
    } catch (const std::runtime_error&) {}
  };

  die_holding(key_mutex(store_, Key{"svc", "acct"}));
  expect_read_failure(store_, "acct", errors::kCacheUnavailable);
  expect_failure(credential_write(store_, "svc", "acct", "x"), errors::kCacheUnavailable);
  // Other keys are unaffected.
  ASSERT_TRUE(credential_write(store_, "svc", "other", "x").ok());

  // The cache mutex belongs to the whole store, so "other", which worked a moment ago, now fails
  // too.
  die_holding(store_.cache_mutex);
  // Reads treat an unusable cache as a miss but cannot store the outcome.
  expect_read_failure(store_, "other", errors::kCacheUnavailable);
  expect_failure(credential_write(store_, "svc", "other", "y"), errors::kCacheUnavailable);
}

TEST_F(StoreFaults, LeftoverTemporaryFilesAreRemovedByTheNextWrite) {
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "secret").ok());
  // The name is a dot, the record's file name, ".tmp-" and a suffix. It belongs to "acct" while
  // the next write is for "other", so the clean-up is not limited to the key being written.
  const auto leftover = folder_ / ("." + record_path("svc", "acct").filename().string() + ".tmp-0123abcd");
  spit(leftover, "half");
  ASSERT_TRUE(credential_write(store_, "svc", "other", "x").ok());
  EXPECT_FALSE(std::filesystem::exists(leftover));
}

}  // namespace
}  // namespace zarp::credentials
