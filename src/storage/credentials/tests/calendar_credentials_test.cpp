/*
 * Tests how calendar logins are read from the store and how plain login files in the data folder
 * are moved into it. The two CalendarRecords tests cover the JSON forms alone; the others run the
 * load functions on a temporary store and data folder. Most of them set up a record, a tombstone
 * or a file, load, and then check both the answer and whether the file is still there. The last
 * two cover the account guard and the authorization mutexes.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "temp_store.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::credentials {
namespace {

using testing::slurp;
using testing::spit;

// The values go in by position, in the order of the JSON text that JsonFormsKeepTheirMemberOrder
// spells out. A change here has to be made in the literal texts of that test too.
const GoogleSecret kGoogle{"ya29.token", "1//refresh", 1767225600, "me@example.com", "client.apps", "shh", "calendar"};
const ICloudLogin kICloud{"me@icloud.com", "abcd-efgh-ijkl-mnop", "https://p01-caldav.icloud.com/1/calendars/"};

class CalendarCredentials : public testing::TempStore {
 protected:
  // places_ is built from data_, so data_ must stay declared before it. Tests that need a login
  // file create the folder themselves.
  CalendarCredentials() : data_(root_ / "data"), places_{store_, "app.test", data_} {}

  std::filesystem::path google_file() const { return data_ / "google-auth.json"; }
  std::filesystem::path icloud_file() const { return data_ / "icloud-auth.json"; }
  ReadResult stored(const char* account) {
    // A new store on the same folder starts with an empty cache, so the answer comes from the
    // record file and not from what store_ remembers.
    CredentialStore fresh(folder_);
    return credential_read(fresh, "app.test", account);
  }

  std::filesystem::path data_;
  CalendarCredentialPlaces places_;
};

TEST(CalendarRecords, JsonFormsKeepTheirMemberOrder) {
  // Compared byte for byte, so member order, spacing and the form of numbers are all fixed here.
  EXPECT_EQ(google_secret_to_json(kGoogle),
            R"({"access_token":"ya29.token","refresh_token":"1//refresh","expires_at":1767225600,)"
            R"("email":"me@example.com","client_id":"client.apps","client_secret":"shh","scope":"calendar"})");
  EXPECT_EQ(icloud_login_to_json(kICloud), R"({"apple_id":"me@icloud.com","app_password":"abcd-efgh-ijkl-mnop",)"
                                           R"("home":"https://p01-caldav.icloud.com/1/calendars/"})");
  auto back = google_secret_from_json(google_secret_to_json(kGoogle));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, kGoogle);
}

TEST(CalendarRecords, ReaderRefusals) {
  struct Case {
    const char* text;
    const char* description;
  };
  // The texts must match exactly, positions included. In the third case the first member ends with
  // the comma at column 20 and the repeated name fills columns 21 to 34, so column 34 is its
  // closing quote. That case also lacks other fields, yet the repeat is what gets reported.
  const Case cases[] = {
      {R"({"access_token":"a","refresh_token":"r","expires_at":1.5,"email":"e","client_id":"c","client_secret":"s"})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"access_token":"a","refresh_token":"r","expires_at":1,"email":"e","client_id":"c"})",
       "missing field `client_secret`"},
      {R"({"access_token":"a","access_token":"b"})", "duplicate field `access_token` at line 1 column 34"},
      {R"({"access_token":"a","refresh_token":"r","expires_at":1,"email":"e","client_id":"c","client_secret":"s","scope":"x","scope":"y"})",
       "duplicate field `scope` at line 1 column 122"},
      {R"({"access_token":"a","refresh_token":"r","expires_at":1,"email":"e","client_id":"c","client_secret":"s","scope":null})",
       "invalid type: null, expected a string"},
      {R"(["a","r",1,"e","c","s"])", "invalid type: sequence, expected struct GoogleSecret"},
  };
  for (const Case& c : cases) {
    // The text is printed on a failure to show which case it was, and the assertion then ends the
    // test, so later cases do not run.
    auto r = google_secret_from_json(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.description);
  }
  // Extra members are ignored, even when given twice; a missing scope reads as empty.
  auto lenient = google_secret_from_json(
      R"({"extra":[1],"access_token":"a","refresh_token":"r","expires_at":-1,"email":"e","client_id":"c","client_secret":"s","extra":{"k":1,"k":2}})");
  ASSERT_TRUE(lenient.ok());
  EXPECT_EQ(lenient->scope, "");
  // A negative expiry is accepted; the reader checks the type here, not the range.
  EXPECT_EQ(lenient->expires_at, -1);
}

TEST_F(CalendarCredentials, GoogleLegacyFileIsMovedIntoTheStoreOnce) {
  std::filesystem::create_directories(data_);
  // No scope in the old file, and members in another order.
  spit(google_file(), R"({"email":"me@example.com","access_token":"ya29.token","refresh_token":"1//refresh",)"
                      R"("expires_at":1767225600,"client_id":"client.apps","client_secret":"shh"})");
  // One call does the whole move: it reads the file, stores the login and removes the file.
  auto loaded = google_credentials_load(places_);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  GoogleSecret expected = kGoogle;
  expected.scope = "";
  EXPECT_EQ(*loaded, expected);
  EXPECT_FALSE(std::filesystem::exists(google_file()));
  auto text = stored("google");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(**text, google_secret_to_json(expected));  // written anew, with an empty scope

  // The file is gone by now, so this load can only be answered from the store.
  auto again = google_credentials_load(places_);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, expected);
  auto read = google_secret_read(places_);
  ASSERT_TRUE(read.ok());
  // The read gives the stored text next to the parsed secret; the text must be the stored form,
  // not that of the old file.
  EXPECT_EQ(read->text, google_secret_to_json(expected));
}

TEST_F(CalendarCredentials, LegacyFileOfADisconnectedAccountIsRemovedNotImported) {
  std::filesystem::create_directories(data_);
  ASSERT_TRUE(credential_write(store_, "app.test", "icloud", icloud_login_to_json(kICloud)).ok());
  // Deleting after a write leaves a tombstone, which is what tells a disconnected account from one
  // that was never stored.
  ASSERT_TRUE(credential_delete(store_, "app.test", "icloud").ok());
  // The file holds a complete, valid login, so only the tombstone can be the reason for refusing
  // it.
  spit(icloud_file(), icloud_login_to_json(kICloud));
  auto loaded = icloud_credentials_load(places_, nullptr);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), errors::kICloudNotConnected);
  EXPECT_FALSE(std::filesystem::exists(icloud_file()));
  auto text = stored("icloud");
  ASSERT_TRUE(text.ok());
  // The read succeeds but holds no value: the login did not get back into the store.
  EXPECT_FALSE(text->has_value());
}

TEST_F(CalendarCredentials, AStoredRecordWinsOverTheLegacyFile) {
  std::filesystem::create_directories(data_);
  ASSERT_TRUE(credential_write(store_, "app.test", "google", google_secret_to_json(kGoogle)).ok());
  GoogleSecret older = kGoogle;
  // A different token shows which source answered: "older" in the result would mean that the file
  // had won.
  older.access_token = "older";
  spit(google_file(), google_secret_to_json(older));
  auto loaded = google_credentials_load(places_);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, kGoogle);
  EXPECT_FALSE(std::filesystem::exists(google_file()));
}

TEST_F(CalendarCredentials, DamagedLegacyFileStaysUntilTheStoreHoldsARecord) {
  std::filesystem::create_directories(data_);
  spit(google_file(), "{not json");
  auto failed = google_credentials_load(places_);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), std::string(errors::kGoogleDamaged) + "key must be a string at line 1 column 2");
  // The damaged file is the only copy of the login at this point, so a failed load must leave it
  // in place.
  EXPECT_TRUE(std::filesystem::exists(google_file()));

  // With a good record stored, the same damaged file no longer stands in the way: the load
  // succeeds and removes it.
  ASSERT_TRUE(credential_write(store_, "app.test", "google", google_secret_to_json(kGoogle)).ok());
  auto loaded = google_credentials_load(places_);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, kGoogle);
  EXPECT_FALSE(std::filesystem::exists(google_file()));

  // Valid JSON that lacks the other members. Here the error is the fixed text alone, whereas the
  // Google one above has the parser's message appended.
  spit(icloud_file(), R"({"apple_id":"x"})");
  auto icloud = icloud_credentials_load(places_, nullptr);
  ASSERT_FALSE(icloud.ok());
  EXPECT_EQ(icloud.error(), errors::kICloudDamaged);
  EXPECT_TRUE(std::filesystem::exists(icloud_file()));
}

TEST_F(CalendarCredentials, UnreadableOrUnremovableLegacyFile) {
  // A folder where the file should be: it cannot be read, nor removed with unlink.
  std::filesystem::create_directories(google_file());
  auto unreadable = google_credentials_load(places_);
  ASSERT_FALSE(unreadable.ok());
  // 21 is EISDIR, the error that reading a directory gives on Linux.
  EXPECT_EQ(unreadable.error(), std::string(errors::kGoogleLegacyUnreadable) + "Is a directory (os error 21)");

  // Now the store can answer and the failing step is the removal, so the same system error follows
  // a different prefix.
  ASSERT_TRUE(credential_write(store_, "app.test", "google", google_secret_to_json(kGoogle)).ok());
  auto unremovable = google_credentials_load(places_);
  ASSERT_FALSE(unremovable.ok());
  EXPECT_EQ(unremovable.error(), std::string(errors::kGoogleLegacyNotRemoved) + "Is a directory (os error 21)");
  // The stored record itself is still there for the next load to try again.
  auto read = google_secret_read(places_);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->secret, kGoogle);
}

TEST_F(CalendarCredentials, StoredReadsAndTheirTexts) {
  auto google = google_secret_read(places_);
  ASSERT_FALSE(google.ok());
  EXPECT_EQ(google.error(), errors::kGoogleNotConnected);
  auto icloud = icloud_login_read(places_);
  ASSERT_FALSE(icloud.ok());
  EXPECT_EQ(icloud.error(), errors::kICloudNotConnected);

  // credential_write does not look into the secret, so the fractional expiry is stored as it is
  // and is refused only when the login is loaded.
  ASSERT_TRUE(credential_write(store_, "app.test", "google",
                               R"({"access_token":"a","refresh_token":"r","expires_at":1.5,"email":"e",)"
                               R"("client_id":"c","client_secret":"s"})")
                  .ok());
  auto damaged = google_credentials_load(places_);
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.error(), std::string(errors::kGoogleDamaged) + "invalid type: floating point `1.5`, expected i64");

  // Without a data folder there is no legacy file: the store alone answers.
  CalendarCredentialPlaces no_home{store_, "app.test", std::nullopt};
  EXPECT_FALSE(legacy_google_auth_path(no_home).has_value());
  ASSERT_TRUE(credential_write(store_, "app.test", "icloud", icloud_login_to_json(kICloud)).ok());
  // The null second argument stands for no account guard.
  auto login = icloud_credentials_load(no_home, nullptr);
  ASSERT_TRUE(login.ok());
  EXPECT_EQ(*login, kICloud);
}

// Callers tell "no account" from a fault by the kind, on every path that
// gives the not-connected text, and only on those.
TEST_F(CalendarCredentials, OnlyAMissingAccountIsOfTheNotConnectedKind) {
  std::filesystem::create_directories(data_);
  // Neither a record nor a file exists yet, so the plain reads and the full loads must all give
  // this kind.
  EXPECT_TRUE(google_secret_read(places_).is(kinds::kNotConnected));
  EXPECT_TRUE(google_credentials_load(places_).is(kinds::kNotConnected));
  EXPECT_TRUE(icloud_login_read(places_).is(kinds::kNotConnected));
  EXPECT_TRUE(icloud_credentials_load(places_, nullptr).is(kinds::kNotConnected));

  // Disconnected since the legacy file was written: removed, not imported.
  ASSERT_TRUE(credential_write(store_, "app.test", "icloud", icloud_login_to_json(kICloud)).ok());
  ASSERT_TRUE(credential_delete(store_, "app.test", "icloud").ok());
  spit(icloud_file(), icloud_login_to_json(kICloud));
  auto disconnected = icloud_credentials_load(places_, nullptr);
  ASSERT_FALSE(disconnected.ok());
  EXPECT_EQ(disconnected.error(), errors::kICloudNotConnected);
  EXPECT_TRUE(disconnected.is(kinds::kNotConnected));

  // Faults keep their own texts and are of no kind.
  spit(icloud_file(), R"({"apple_id":"x"})");
  // The tombstone from above is still stored, so this also shows that a damaged file beside a
  // tombstone is reported as damaged, not as a missing account.
  auto damaged_file = icloud_credentials_load(places_, nullptr);
  ASSERT_FALSE(damaged_file.ok());
  EXPECT_EQ(damaged_file.error(), errors::kICloudDamaged);
  EXPECT_FALSE(damaged_file.failure_kind().typed());
  // Removed by hand because the failed load kept it; what follows is about the record alone.
  std::filesystem::remove(icloud_file());
  // Replaces the tombstone with a record that lacks members, so the fault now comes from the
  // store.
  ASSERT_TRUE(credential_write(store_, "app.test", "icloud", R"({"apple_id":"x"})").ok());
  auto damaged_record = icloud_login_read(places_);
  ASSERT_FALSE(damaged_record.ok());
  EXPECT_FALSE(damaged_record.failure_kind().typed());
}

TEST_F(CalendarCredentials, ICloudLoadChecksTheAccountGuard) {
  ASSERT_TRUE(credential_write(store_, "app.test", "icloud", icloud_login_to_json(kICloud)).ok());
  std::string seen;
  // The guard is given the account of the loaded login, and its failure must come back as the
  // error of the load, word for word.
  auto refused = icloud_credentials_load(places_, [&](std::string_view account) -> Status {
    seen = account;
    // The guard runs after the provider's mutex is released.
    if (!icloud_auth_mutex().lock()) return fail("mutex unusable");
    return fail("日历账户已变化，请连接原账户后再写入或撤回。");
  });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "日历账户已变化，请连接原账户后再写入或撤回。");
  EXPECT_EQ(seen, kICloud.apple_id);
}

TEST_F(CalendarCredentials, APoisonedAuthorizationMutexFailsTheLoads) {
  // The block runs in a child process, so the mutex it spoils stays usable for other tests in this
  // program. The child reports through its exit code: 0 only if both checks hold.
  EXPECT_EXIT(
      {
        try {
          // The exception unwinds through the guard while the lock is held, which leaves the mutex
          // unusable. The iCloud load must still get as far as its usual answer, since it has a
          // mutex of its own.
          auto guard = google_auth_mutex().lock();
          throw std::runtime_error("refresh died");
        } catch (const std::runtime_error&) {}
        auto google = google_credentials_load(places_);
        auto icloud = icloud_credentials_load(places_, nullptr);
        bool google_refused = !google.ok() && google.error() == errors::kAuthStateUnavailable;
        bool icloud_other = !icloud.ok() && icloud.error() == errors::kICloudNotConnected;
        ::exit(google_refused && icloud_other ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarp::credentials
