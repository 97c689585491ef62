/*
 * Loads the Google and iCloud account records from the credential store and, while a legacy file
 * exists, moves its record into the store first. The public functions pick a provider table and
 * hand it to shared templates; find_with_migration makes the decisions, and load_with_migration
 * turns its empty result into a not-connected failure. A migration is an import followed by an
 * unlink, so the loads run it under the provider's mutex. google_secret_read and icloud_login_read
 * look only at the store and take no provider mutex.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zarp/base/errors.h"
#include "zarp/base/utf8.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::credentials {

namespace fs = std::filesystem;

namespace {

// The texts and record form of one provider; the migration is the same for both.
template <typename Record>
struct Provider {
  const char* account;
  const char* legacy_file;
  const char* not_connected;
  const char* legacy_unreadable;
  const char* legacy_not_removed;
  // Builds the failure text for a record that does not parse. Google's appends the parser's
  // description, iCloud's drops it.
  std::string (*damaged)(const std::string& description);
  Result<Record> (*parse)(std::string_view);
  std::string (*to_json)(const Record&);
};

const Provider<GoogleSecret> kGoogle{
    kGoogleAccount,
    kGoogleLegacyFile,
    errors::kGoogleNotConnected,
    errors::kGoogleLegacyUnreadable,
    errors::kGoogleLegacyNotRemoved,
    [](const std::string& description) { return std::string(errors::kGoogleDamaged) + description; },
    google_secret_from_json,
    google_secret_to_json,
};

const Provider<ICloudLogin> kICloud{
    kICloudAccount,
    kICloudLegacyFile,
    errors::kICloudNotConnected,
    errors::kICloudLegacyUnreadable,
    errors::kICloudLegacyNotRemoved,
    [](const std::string&) { return std::string(errors::kICloudDamaged); },
    icloud_login_from_json,
    icloud_login_to_json,
};

// A legacy file is one small JSON record; anything larger is not one.
constexpr size_t kLegacyFileLimit = 1 << 20;

// Returns the whole file or a failure text without the provider's prefix, which the caller adds.
// An empty file succeeds here and is left to the parser.
Result<std::string> read_legacy_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  std::string text;
  char buf[16 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is simply repeated.
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return fail(os_error_text(err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // Checked on the bytes actually read, so a growing file is stopped too. Exactly 1048576 bytes
    // still pass; the buffer never holds more than 16 KiB beyond that.
    if (text.size() > kLegacyFileLimit) {
      ::close(fd);
      return fail(os_error_text(EFBIG));
    }
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return fail(errors::kNotUtf8);
  return text;
}

template <typename Record>
std::optional<fs::path> legacy_path(const Provider<Record>& p, const CalendarCredentialPlaces& places) {
  // Without a data folder there can be no legacy file, and the loads use the store alone.
  if (!places.data) return std::nullopt;
  return *places.data / p.legacy_file;
}

template <typename Record>
struct StoredRecord {
  // Kept exactly as the store returned it, because a later write-if-unchanged compares against it.
  std::string text;
  Record record;
};

// Nothing when nothing is saved.
template <typename Record>
Result<std::optional<StoredRecord<Record>>> stored_find(const Provider<Record>& p,
                                                        const CalendarCredentialPlaces& places) {
  ReadResult read = credential_read(places.store, places.service, p.account);
  if (!read.ok()) return read.failure();
  if (!read->has_value()) return std::optional<StoredRecord<Record>>();
  // The parser views the text in place; the text is moved out only after parsing has finished.
  Result<Record> record = p.parse(**read);
  if (!record.ok()) return fail(p.damaged(record.error()));
  return std::optional<StoredRecord<Record>>(StoredRecord<Record>{std::move(**read), std::move(record).value()});
}

template <typename Record>
Result<StoredRecord<Record>> stored_read(const Provider<Record>& p, const CalendarCredentialPlaces& places) {
  std::optional<StoredRecord<Record>> found = ZARP_TRY(stored_find(p, places));
  // The separate kind lets callers tell an unconnected account from a store failure or a damaged
  // record.
  if (!found) return fail(kinds::kNotConnected, p.not_connected);
  return std::move(*found);
}

template <typename Record>
Status remove_legacy(const Provider<Record>& p, const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return fail(std::string(p.legacy_not_removed) + os_error_text(errno));
  return ok();
}

// The record, nothing when none is saved (or it was disconnected since the
// legacy file was written).
template <typename Record>
Result<std::optional<Record>> find_with_migration(const Provider<Record>& p, const CalendarCredentialPlaces& places) {
  std::optional<fs::path> path = legacy_path(p, places);
  struct stat st {};
  // Any stat failure counts as no legacy file, so the store's answer is then final.
  if (!path || ::stat(path->c_str(), &st) != 0) {
    auto stored = ZARP_TRY(stored_find(p, places));
    if (!stored) return std::optional<Record>();
    return std::optional<Record>(std::move(stored->record));
  }

  // Stays empty only when the file was both read and parsed, which selects the import branch
  // below.
  std::string legacy_failure;
  Result<std::string> text = read_legacy_file(*path);
  if (!text.ok()) legacy_failure = std::string(p.legacy_unreadable) + text.error();
  // The empty failure is a placeholder for a file that could not be read; the next check tests
  // text.ok() so that it cannot replace the read error.
  Result<Record> parsed = text.ok() ? p.parse(*text) : Result<Record>(fail(""));
  if (text.ok() && !parsed.ok()) legacy_failure = p.damaged(parsed.error());

  if (legacy_failure.empty()) {
    // The record is stored as written anew, not as the file's bytes.
    std::string json = p.to_json(*parsed);
    // A record already in the store wins over the file. If the store holds token B and the file
    // token A, B comes back and A is discarded with the file.
    std::optional<std::string> now_stored =
        ZARP_TRY(credential_import_if_absent(places.store, places.service, p.account, json));
    if (!now_stored) {
      // Disconnected since: the old file must not bring the account back.
      ZARP_TRY_STATUS(remove_legacy(p, *path));
      return std::optional<Record>();
    }
    // Parses what the store now holds, which may differ from json. This comes before the removal,
    // so a damaged stored record leaves the file in place.
    Result<Record> record = p.parse(*now_stored);
    if (!record.ok()) return fail(p.damaged(record.error()));
    // If the removal fails, the load fails although the record is stored. The next load repeats
    // the import, gets the existing record back and tries the removal again.
    ZARP_TRY_STATUS(remove_legacy(p, *path));
    return std::optional<Record>(std::move(record).value());
  }

  // The file is of no use; it goes only once the store holds a usable record.
  Result<StoredRecord<Record>> stored = stored_read(p, places);
  // Whatever the store's failure was, the caller sees the file's problem, and the file stays.
  if (!stored.ok()) return fail(legacy_failure);
  ZARP_TRY_STATUS(remove_legacy(p, *path));
  return std::optional<Record>(std::move(stored->record));
}

template <typename Record>
Result<Record> load_with_migration(const Provider<Record>& p, const CalendarCredentialPlaces& places) {
  std::optional<Record> found = ZARP_TRY(find_with_migration(p, places));
  if (!found) return fail(kinds::kNotConnected, p.not_connected);
  return std::move(*found);
}

}  // namespace

PoisonMutex& google_auth_mutex() {
  static PoisonMutex m;
  return m;
}

PoisonMutex& icloud_auth_mutex() {
  static PoisonMutex m;
  return m;
}

CalendarCredentialPlaces process_calendar_places() {
  // The data folder is resolved anew on each call, so a resolver installed later takes effect.
  return CalendarCredentialPlaces{process_store(), app_service(), resolve_data_folder()};
}

std::optional<fs::path> legacy_google_auth_path(const CalendarCredentialPlaces& places) {
  return legacy_path(kGoogle, places);
}
std::optional<fs::path> legacy_icloud_auth_path(const CalendarCredentialPlaces& places) {
  return legacy_path(kICloud, places);
}
std::optional<fs::path> legacy_google_auth_path() { return legacy_google_auth_path(process_calendar_places()); }
std::optional<fs::path> legacy_icloud_auth_path() { return legacy_icloud_auth_path(process_calendar_places()); }

Result<StoredGoogleSecret> google_secret_read(const CalendarCredentialPlaces& places) {
  auto stored = ZARP_TRY(stored_read(kGoogle, places));
  return StoredGoogleSecret{std::move(stored.text), std::move(stored.record)};
}

Result<ICloudLogin> icloud_login_read(const CalendarCredentialPlaces& places) {
  auto stored = ZARP_TRY(stored_read(kICloud, places));
  return std::move(stored.record);
}

// Takes no mutex itself: google_auth_mutex() is not recursive, so a caller already holding it must
// use this form.
Result<GoogleSecret> google_credentials_load_locked(const CalendarCredentialPlaces& places) {
  return load_with_migration(kGoogle, places);
}

Result<GoogleSecret> google_credentials_load(const CalendarCredentialPlaces& places) {
  auto guard = google_auth_mutex().lock();
  // lock() gives nothing once an earlier holder left by an exception. Otherwise the guard lasts
  // until the return and covers the entire migration.
  if (!guard) return fail(errors::kAuthStateUnavailable);
  return load_with_migration(kGoogle, places);
}

Result<std::optional<GoogleSecret>> google_credentials_find(const CalendarCredentialPlaces& places) {
  auto guard = google_auth_mutex().lock();
  if (!guard) return fail(errors::kAuthStateUnavailable);
  return find_with_migration(kGoogle, places);
}

Result<ICloudLogin> icloud_credentials_load(const CalendarCredentialPlaces& places, const AccountGuard& account_guard) {
  // Starts as the failure to return when the mutex is poisoned; the load overwrites it otherwise.
  Result<ICloudLogin> login = fail(errors::kAuthStateUnavailable);
  {
    auto guard = icloud_auth_mutex().lock();
    if (!guard) return login;
    login = load_with_migration(kICloud, places);
  }
  // The guard runs without the provider's mutex held.
  if (login.ok() && account_guard) ZARP_TRY_STATUS(account_guard(login->apple_id));
  return login;
}

Result<GoogleSecret> google_credentials_load() { return google_credentials_load(process_calendar_places()); }

Result<ICloudLogin> icloud_credentials_load(const AccountGuard& guard) {
  return icloud_credentials_load(process_calendar_places(), guard);
}

}  // namespace zarp::credentials
