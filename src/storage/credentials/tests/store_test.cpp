/*
 * Pins down the normal behaviour of the store: round trips, file modes, the record format,
 * caching, tombstones, conditional writes and size limits. Tests write through store_ and then
 * often read through a second store on the same folder, whose empty cache forces the file to be
 * read. Where the cache itself is under test, the same store is asked again, or the clock hook is
 * replaced so that time moves only when the test moves it. Format checks use exact sizes and
 * names, because records already on disk must stay readable.
 */
#include <stdlib.h>

#include <chrono>

#include <gtest/gtest.h>

#include "sealed_record.h"
#include "secret_buffer.h"
#include "temp_store.h"
#include "zarp/base/crypto.h"
#include "zarp/credentials/store.h"

namespace zarp::credentials {
namespace {

using testing::mode_of;
using testing::slurp;
using testing::TempStore;

using StoreTest = TempStore;

// Flattens a read to its secret. A missing key and a tombstone both give nullopt; a failed read
// does too, but has already been reported by the EXPECT, so it cannot pass for a missing key.
std::optional<std::string> secret_of(const ReadResult& r) {
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? *r : std::nullopt;
}

TEST_F(StoreTest, SecretsRoundTripThroughTheDiskUnchanged) {
  // The empty secret must come back as an empty string and not as missing. The nul is appended as
  // a string of its own, because building a std::string from a literal stops at the first nul.
  const std::string secrets[] = {
      "plain",
      "",
      R"({"access_token":"a\"b","n":1})",
      std::string("quote \" backslash \\ tab \t nl \n cr \r bell \x07 nul ") + std::string(1, '\0') + "end",
      "中文 and emoji 🎉",
  };
  int n = 0;
  for (const std::string& secret : secrets) {
    std::string account = "acct-" + std::to_string(n++);
    ASSERT_TRUE(credential_write(store_, "svc", account, secret).ok());
    EXPECT_EQ(secret_of(credential_read(store_, "svc", account)), secret);
    // A second store has an empty cache: this read decrypts the file.
    CredentialStore fresh(folder_);
    // Comparing with the optional also fails when no secret comes back.
    EXPECT_EQ(secret_of(credential_read(fresh, "svc", account)), secret) << account;
  }
}

TEST_F(StoreTest, FoldersAndFilesArePrivateWhateverTheUmaskAndOpenOnesAreClosed) {
  // With 022 a folder created with default permissions would be 0755 and a file 0644, so private
  // modes must come from the store. The umask is process-wide and is put back once the second
  // write is done.
  const mode_t old_umask = ::umask(022);
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "v").ok());
  EXPECT_EQ(mode_of(folder_.parent_path()), 0700u) << "a missing data folder is made private too";
  EXPECT_EQ(mode_of(folder_), 0700u);

  // As an earlier version might have left them.
  ::chmod(folder_.c_str(), 0755);
  ::chmod((folder_ / "store.lock").c_str(), 0644);
  CredentialStore fresh(folder_);
  ASSERT_TRUE(credential_write(fresh, "svc", "acct", "w").ok());
  ::umask(old_umask);
  // The second write must tighten what it finds, not just create new files with the right mode.
  EXPECT_EQ(mode_of(folder_), 0700u);
  EXPECT_EQ(mode_of(folder_ / "store.lock"), 0600u);
  EXPECT_EQ(mode_of(record_path("svc", "acct")), 0600u);
}

TEST_F(StoreTest, FolderFilesAndRecordFormat) {
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "top-secret-value").ok());
  EXPECT_EQ(mode_of(folder_), 0700u);
  EXPECT_EQ(mode_of(folder_ / "device.key"), 0600u);
  EXPECT_EQ(mode_of(folder_ / "store.lock"), 0600u);

  std::string key_file = slurp(folder_ / "device.key");
  ASSERT_EQ(key_file.size(), 64u);
  // The first 32 bytes are the key and the last 32 their SHA-256, which lets a damaged key file be
  // recognised before it is used.
  auto digest = sha256(key_file.substr(0, 32));
  EXPECT_EQ(key_file.substr(32), std::string(reinterpret_cast<const char*>(digest.data()), 32));

  // The file name is the SHA-256 of the binding text, which JSON-escapes the key.
  Key key{"s\"vc", "a\x01\n"};
  // A quote, a control character and a newline show the exact escaping. The file name is a hash of
  // this text, so any other spelling of the same key would lead to another file.
  EXPECT_EQ(binding_text(key), R"(["zarp-calendar-credentials-v1","s\"vc","a\u0001\n"])");
  // The label is part of the hashed text: changing it would give every key a new file name, and
  // existing records would no longer be found.
  EXPECT_EQ(kBindingLabel.size(), 28u);
  ASSERT_TRUE(credential_write(store_, key.service, key.account, "x").ok());
  EXPECT_TRUE(std::filesystem::exists(folder_ / (sha256_hex(binding_text(key)) + ".enc")));

  auto record = record_path("svc", "acct");
  EXPECT_EQ(mode_of(record), 0600u);
  std::string bytes = slurp(record);
  EXPECT_EQ(bytes.substr(0, 8), "ZCRED001");
  // magic + nonce + {"secret":"top-secret-value"} + tag
  EXPECT_EQ(bytes.size(), 8 + 12 + std::string(R"({"secret":"top-secret-value"})").size() + 16);
  EXPECT_EQ(bytes.find("top-secret"), std::string::npos);

  // Each write draws a new nonce.
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "top-secret-value").ok());
  // Bytes 8 to 19 are the nonce. Key and plaintext are the same in both writes, so reusing the
  // nonce would produce an identical file.
  EXPECT_NE(slurp(record).substr(8, 12), bytes.substr(8, 12));
}

TEST_F(StoreTest, MissingIsCachedUntilThisProcessWritesTheKey) {
  auto first = credential_read(store_, "svc", "acct");
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(first->has_value());
  EXPECT_EQ(fmt_credential_error(first), errors::kNothingSaved);

  // A second store stands for another process, because each store has its own cache.
  CredentialStore other_process(folder_);
  ASSERT_TRUE(credential_write(other_process, "svc", "acct", "from elsewhere").ok());
  // The stale answer is expected: the missing outcome stays cached in store_ although the record
  // now exists on disk.
  EXPECT_EQ(secret_of(credential_read(store_, "svc", "acct")), std::nullopt);

  // Writing through the same store replaces the cached missing outcome, so the next read gives
  // "mine" and not "from elsewhere".
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "mine").ok());
  EXPECT_EQ(secret_of(credential_read(store_, "svc", "acct")), "mine");
  // The outer optional says whether anything is cached and the result inside it is the cached
  // outcome, so a cached missing key differs from one that was never read.
  auto peek = credential_cache_peek(store_, "svc", "acct");
  ASSERT_TRUE(peek.has_value());
  EXPECT_EQ(secret_of(*peek), "mine");
  EXPECT_FALSE(credential_cache_peek(store_, "svc", "never").has_value());
}

TEST_F(StoreTest, DeleteLeavesATombstoneThatImportRespects) {
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "old").ok());
  ASSERT_TRUE(credential_delete(store_, "svc", "acct").ok());
  EXPECT_EQ(secret_of(credential_read(store_, "svc", "acct")), std::nullopt);
  // The file stays after a delete. It is what separates a deleted key from one that never existed,
  // and so what stops the import below from bringing the old secret back.
  ASSERT_TRUE(std::filesystem::exists(record_path("svc", "acct")));
  CredentialStore fresh(folder_);
  EXPECT_EQ(secret_of(credential_read(fresh, "svc", "acct")), std::nullopt);

  auto imported = credential_import_if_absent(store_, "svc", "acct", "legacy");
  ASSERT_TRUE(imported.ok());
  EXPECT_FALSE(imported->has_value());
  // Read from disk once more, to show that "legacy" was not written behind the empty result.
  CredentialStore after(folder_);
  EXPECT_EQ(secret_of(credential_read(after, "svc", "acct")), std::nullopt);
}

TEST_F(StoreTest, ImportIfAbsentStoresOnlyWhenThereIsNoRecord) {
  auto stored = credential_import_if_absent(store_, "svc", "new", "given");
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, "given");

  // The result is what the record holds after the call, not the value offered, so the second
  // import returns "given".
  auto kept = credential_import_if_absent(store_, "svc", "new", "other");
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*kept, "given");

  // Importing nullopt writes a tombstone, and from then on a real secret offered for the key is
  // ignored.
  auto tomb = credential_import_if_absent(store_, "svc", "none", std::nullopt);
  ASSERT_TRUE(tomb.ok());
  EXPECT_FALSE(tomb->has_value());
  EXPECT_TRUE(std::filesystem::exists(record_path("svc", "none")));
  auto later = credential_import_if_absent(store_, "svc", "none", "late");
  ASSERT_TRUE(later.ok());
  EXPECT_FALSE(later->has_value());

  // The cache is not refilled by an import: the read goes to the disk.
  EXPECT_FALSE(credential_cache_peek(store_, "svc", "new").has_value());
  EXPECT_EQ(secret_of(credential_read(store_, "svc", "new")), "given");
}

TEST_F(StoreTest, WriteIfUnchangedComparesJsonValues) {
  struct Case {
    const char* stored;
    const char* expected;
    bool matches;
  };
  // Objects match whatever their spacing and member order, while array order counts. Numbers must
  // agree in kind as well as value, so 1 and 1.0 differ. Text that is not JSON on both sides has
  // to match exactly, and JSON never matches text that fails to parse, as with the missing brace.
  const Case cases[] = {
      {R"({"a":1,"b":[1,2],"c":{"x":null}})", R"({ "c": {"x": null}, "b": [1, 2], "a": 1 })", true},
      {R"({"a":1})", R"({"a":1.0})", false},
      {"1.0", "1", false},
      {"1", "1e0", false},
      {"-5", "-5", true},
      {"[1,2]", "[2,1]", false},
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":"x"})", R"({"a":"X"})", false},
      {"not json", "not json", true},
      {"not json", "not  json", false},
      {R"({"a":1})", R"({"a":1)", false},
      // Both sides are JSON values: a repeated key keeps its last value.
      {R"({"a":1,"b":0,"a":2})", R"({"b":0,"a":2})", true},
      {R"({"a":1,"b":0,"a":2})", R"({"a":1,"b":0})", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string account = "case-" + std::to_string(n++);
    ASSERT_TRUE(credential_write(store_, "svc", account, c.stored).ok());
    Status s = credential_write_if_unchanged(store_, "svc", account, c.expected, "replaced");
    EXPECT_EQ(s.ok(), c.matches) << c.stored << " vs " << c.expected;
    if (!s.ok()) {
      EXPECT_EQ(s.error(), errors::kChanged);
    }
    CredentialStore fresh(folder_);
    // A mismatch must leave the stored text exactly as written, and only a match may put
    // "replaced" on disk.
    EXPECT_EQ(secret_of(credential_read(fresh, "svc", account)), c.matches ? "replaced" : c.stored);
  }
}

TEST(RecordPlaintext, OnlyTheSecretMayNotRepeat) {
  struct Case {
    std::string_view plain;
    std::optional<std::string> secret;  // nullopt: a tombstone
    bool corrupt;
  };
  // An absent secret and a null one both mean a tombstone. Other members may repeat, even nested
  // ones, but a second "secret" is corrupt even when the first is null, because the two could
  // disagree on whether the key was deleted.
  const Case cases[] = {
      {R"({"secret":"s"})", "s", false},
      {R"({"secret":null})", std::nullopt, false},
      {R"({})", std::nullopt, false},
      {R"({"v":1,"secret":"s","v":{"k":1,"k":2}})", "s", false},
      {R"({"secret":"s","secret":"t"})", std::nullopt, true},
      {R"({"secret":null,"secret":"t"})", std::nullopt, true},
      {R"({"secret":5})", std::nullopt, true},
      {R"(["s"])", std::nullopt, true},
  };
  for (const Case& c : cases) {
    Result<RecordRead> read = parse_plaintext(SecretBuffer(c.plain));
    if (c.corrupt) {
      ASSERT_FALSE(read.ok()) << c.plain;
      EXPECT_EQ(read.error(), errors::kCorrupt) << c.plain;
      continue;
    }
    ASSERT_TRUE(read.ok()) << c.plain << ": " << read.error();
    EXPECT_EQ(read->kind, c.secret ? RecordRead::Kind::secret : RecordRead::Kind::tombstone) << c.plain;
    // A tombstone leaves the secret field empty, so the kind has to be checked before the field is
    // used.
    EXPECT_EQ(read->secret, c.secret.value_or("")) << c.plain;
  }
}

TEST_F(StoreTest, WriteIfUnchangedRefusesAMissingOrDeletedKey) {
  // Expecting an empty secret does not match a missing key: absent and empty are different states.
  Status missing = credential_write_if_unchanged(store_, "svc", "none", "", "new");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), errors::kChanged);

  ASSERT_TRUE(credential_write(store_, "svc", "gone", "x").ok());
  ASSERT_TRUE(credential_delete(store_, "svc", "gone").ok());
  // "x" is the secret held before the delete; the tombstone must win over a match with the old
  // value.
  Status deleted = credential_write_if_unchanged(store_, "svc", "gone", "x", "new");
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error(), errors::kChanged);
  EXPECT_EQ(secret_of(credential_read(store_, "svc", "gone")), std::nullopt);
}

TEST_F(StoreTest, SizeLimitIsOnThePlaintext) {
  // {"secret":"…"} adds 13 bytes around the secret.
  std::string largest(kMaxPlaintextBytes - 13, 'x');
  ASSERT_EQ(kMaxPlaintextBytes, 4'194'268u);
  ASSERT_TRUE(credential_write(store_, "svc", "big", largest).ok());
  // Magic, nonce and tag add 36 bytes, so the largest plaintext gives 4,194,268 + 36 = 4,194,304
  // bytes, exactly the limit for a record file.
  EXPECT_EQ(std::filesystem::file_size(record_path("svc", "big")), kMaxRecordBytes);
  CredentialStore fresh(folder_);
  EXPECT_EQ(secret_of(credential_read(fresh, "svc", "big")), largest);

  // One more byte makes the plaintext 4,194,269 bytes. The refusal has to come before the record
  // is replaced, as the read below shows.
  Status too_large = credential_write(store_, "svc", "big", largest + "x");
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error(), errors::kTooLarge);
  CredentialStore after(folder_);
  EXPECT_EQ(secret_of(credential_read(after, "svc", "big")), largest);

  // An escaped character counts with its escape.
  Status escaped = credential_write(store_, "svc", "esc", std::string(kMaxPlaintextBytes - 14, 'x') + "\"");
  // The quote takes two bytes once escaped: 4,194,254 + 2 + 13 = 4,194,269, one over the limit.
  // Counted without its escape it would just have fitted.
  ASSERT_FALSE(escaped.ok());
  EXPECT_EQ(escaped.error(), errors::kTooLarge);
}

TEST_F(StoreTest, AFailedReadIsRepeatedFromTheCacheForFiveSeconds) {
  // The time is shared through a pointer that the hook copies, so moving it here moves it for
  // store_ and reader together.
  auto clock = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{});
  store_.now = [clock] { return *clock; };
  ASSERT_TRUE(credential_write(store_, "svc", "acct", "good").ok());
  auto path = record_path("svc", "acct");
  std::string good = testing::slurp(path);
  CredentialStore reader(folder_);
  reader.now = store_.now;

  // 35 bytes is one less than magic, nonce and tag need, so the read fails as corrupt and reader
  // caches that failure.
  testing::spit(path, good.substr(0, 35));
  auto failed = credential_read(reader, "svc", "acct");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), errors::kCorrupt);
  EXPECT_EQ(fmt_credential_error(failed), errors::kCorrupt);

  testing::spit(path, good);
  *clock += std::chrono::milliseconds(4999);
  // The file is whole again, but only 4,999 ms have passed, so the cached failure still answers.
  auto still = credential_read(reader, "svc", "acct");
  ASSERT_FALSE(still.ok());
  EXPECT_EQ(still.error(), errors::kCorrupt);

  *clock += std::chrono::milliseconds(1);
  // At exactly 5,000 ms the failure has expired and the file is read again.
  EXPECT_EQ(secret_of(credential_read(reader, "svc", "acct")), "good");
}

TEST(CredentialFolder, FallsBackToTheDataFolderAndIsSetOnce) {
  // The folder is process-wide: each check runs in a child process of its own.
  EXPECT_EXIT(
      {
        std::optional<std::filesystem::path> data = "/home/someone/.local/share/app";
        set_data_folder_resolver([&] { return data; });
        auto folder = credential_folder();
        bool fallback = folder.ok() && *folder == "/home/someone/.local/share/app/credentials";
        data.reset();  // no home folder
        auto without_home = credential_folder();
        bool refused = !without_home.ok() && without_home.error() == errors::kUnavailable;
        ::exit(fallback && refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The first folder set wins and a second call is refused without changing it. EXPECT_EXIT runs
  // the block in a child process, so the findings are passed back as its exit code, 0 only when
  // each condition holds.
  EXPECT_EXIT(
      {
        bool first = credential_dir_init("/tmp/first/credentials").ok();
        Status second = credential_dir_init("/tmp/second/credentials");
        auto folder = credential_folder();
        bool kept = folder.ok() && *folder == "/tmp/first/credentials";
        ::exit(first && !second.ok() && second.error() == errors::kFolderAlreadySet && kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarp::credentials
