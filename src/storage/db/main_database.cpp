/*
 * Opens the main database once per slot and gives each caller a connection of its own. db_open
 * looks in the slot for a published handle; when there is none it runs open_and_migrate, publishes
 * the result and connects through db_connect. The handle holds the lock file's descriptor and the
 * write gate, so connections made from one handle queue on the same gate. The slot has two
 * mutexes: one guards the handle for short looks, the other is held for the whole of a first open.
 */
#include "zarp/db/main_database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::db {

namespace fs = std::filesystem;

namespace {

// Locks the handle mutex and marks the slot poisoned should an exception
// leave the section: a half-written slot is never trusted again.
class SlotGuard {
 public:
  explicit SlotGuard(MainDatabaseSlot& slot)
      : slot_(slot), lock_(slot.mutex), exceptions_(std::uncaught_exceptions()) {}
  // This body runs before lock_ is destroyed, so the mark is written with the mutex still held.
  // Comparing counts means that a guard made while another exception is already unwinding does not
  // poison the slot by itself.
  ~SlotGuard() {
    if (std::uncaught_exceptions() > exceptions_) slot_.poisoned = true;
  }
  bool poisoned() const { return slot_.poisoned; }

 private:
  MainDatabaseSlot& slot_;
  std::lock_guard<std::mutex> lock_;
  int exceptions_;
};

struct ProcessConfig {
  std::mutex mutex;
  std::function<std::optional<fs::path>()> folder_resolver;
  QueueCopyMigrator migrator;
};

// A static inside a function is built on first use, so the setters below work even during another
// file's static initialisation.
ProcessConfig& process_config() {
  static ProcessConfig config;
  return config;
}

MainDatabaseSlot& process_slot() {
  static MainDatabaseSlot slot;
  return slot;
}

// Text of white space alone ends up empty: the first erase takes everything, and in the second
// npos + 1 wraps to 0.
std::string trim(std::string s) {
  const char* ws = " \t\r\n\f\v";
  s.erase(0, s.find_first_not_of(ws));
  s.erase(s.find_last_not_of(ws) + 1);
  return s;
}

// The replica service's own schemes are spelled as https.
std::string normalise_remote_url(std::string url) {
  url = trim(std::move(url));
  for (const char* scheme : {"zarpdb://", "zarpdbs://"}) {
    const std::string s = scheme;
    if (url.rfind(s, 0) == 0) {
      url = "https://" + url.substr(s.size());
      break;
    }
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// One open attempt of the local file: claim it, then check that SQLite can
// read it.
Result<DatabaseHandle> open_local(const fs::path& path) {
  fs::path lock_path = path;
  lock_path += ".lock";
  int err = 0;
  auto opened = open_private_file(lock_path, O_RDWR, &err);
  if (!opened.ok()) return fail(os_error_text(err));
  const int fd = *opened;
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting. The lock belongs
  // to this opening of the file, so a second open_local in the same process would be refused too.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close(), which may overwrite errno.
    err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return fail(kinds::kHeldByAnotherProcess, errors::kLockedByAnotherProcess);
    return fail(os_error_text(err));
  }
  // From here the handle owns the descriptor. A failure below destroys the handle, which closes
  // the descriptor and drops the lock, so a later attempt can claim the file again.
  auto db = std::make_shared<Database>(path, fd);
  // SQLite gives its journal files the database file's mode.
  if (!create_private_file(path, &err).ok()) return fail(os_error_text(err));
  auto probe = ZARP_TRY(Connection::open(path));
  (void)probe;
  return db;
}

// No replica engine exists on this system: a remote replica is refused,
// after the same URL check a replica open would make.
Failure refuse_replica(const std::string& url_text) {
  const std::string url = normalise_remote_url(url_text);
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0)
    return fail(errors::kUnsupportedRemoteScheme + url);
  return fail(errors::kReplicaUnavailable);
}

// Steps 4 to 11 of the open: everything before the handle is published.
Result<DatabaseHandle> open_and_migrate(const OpenEnvironment& env) {
  const fs::path folder = ZARP_TRY(env.data_folder());
  const fs::path path = folder / kMainDatabaseFile;
  int err = 0;
  if (!ensure_private_dir(folder, &err).ok()) return fail(os_error_text(err));

  const bool remote = remote_replica_configured(env.getenv);
  std::function<Result<DatabaseHandle>()> attempt = [&]() -> Result<DatabaseHandle> {
    if (remote) return refuse_replica(env.getenv(kRemoteUrlVariable).value_or(""));
    return open_local(path);
  };
  DatabaseHandle db =
      ZARP_TRY(db_open_with_retry<DatabaseHandle>(kMainDatabaseName, attempt, env.diagnostic, env.retry));

  // The handle is returned only after the migration succeeds. On a failure the slot stays empty
  // and the next db_open starts from the beginning.
  auto conn = ZARP_TRY(db_connect(db));
  MigrateHooks hooks;
  hooks.migrate_queue_copy = env.migrate_queue_copy;
  hooks.diagnostic = env.diagnostic;
  ZARP_TRY_STATUS(schema_migrate(conn, hooks));
  if (path.has_parent_path()) legacy_events_import(conn, path.parent_path());
  return db;
}

}  // namespace

bool remote_replica_configured(const std::function<std::optional<std::string>(const char*)>& getenv_fn) {
  const auto url = getenv_fn(kRemoteUrlVariable);
  const auto token = getenv_fn(kRemoteTokenVariable);
  return url && !url->empty() && token && !token->empty();
}

// Closing the descriptor also gives up the lock taken in open_local, so the file stays claimed for
// as long as someone holds the handle.
Database::~Database() {
  if (lock_fd >= 0) ::close(lock_fd);
}

void set_data_folder_resolver(std::function<std::optional<fs::path>()> resolver) {
  std::lock_guard lock(process_config().mutex);
  process_config().folder_resolver = std::move(resolver);
}

void set_queue_copy_migrator(QueueCopyMigrator migrator) {
  std::lock_guard lock(process_config().mutex);
  process_config().migrator = std::move(migrator);
}

Result<fs::path> app_support_dir() {
  // The resolver is copied under the mutex and called outside it, so it may itself use the process
  // configuration without a deadlock.
  std::function<std::optional<fs::path>()> resolver;
  {
    std::lock_guard lock(process_config().mutex);
    resolver = process_config().folder_resolver;
  }
  std::optional<fs::path> folder = resolver ? resolver() : std::nullopt;
  if (!folder) return fail(errors::kNoHomeFolder);
  return *folder;
}

std::optional<fs::path> test_data_folder(const std::function<const char*(const char*)>& getenv_fn) {
  const char* named = getenv_fn(kTestDataDirVariable);
  std::error_code ec;
  // Accepts an absolute path to an existing directory and nothing else. With the error code, a
  // failed check counts as "no" instead of throwing.
  if (named == nullptr || named[0] != '/' || !fs::is_directory(named, ec)) return std::nullopt;
  return fs::path(named);
}

OpenEnvironment process_environment() {
  OpenEnvironment env;
  env.data_folder = app_support_dir;
  {
    std::lock_guard lock(process_config().mutex);
    env.migrate_queue_copy = process_config().migrator;
  }
  env.getenv = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  };
  return env;
}

Result<Connection> db_connect(const DatabaseHandle& db) {
  if (!db) return fail(errors::kNotOpen);
  sqlite::OpenOptions options;
  options.busy_timeout = std::chrono::seconds(10);
  options.default_kind = BeginKind::immediate;
  // A database file that has disappeared since the open must give a failure here, not a new file
  // without a schema.
  options.create = false;
  options.write_gate = db->write_gate;
  return Connection::open(db->path, options);
}

Result<Connection> db_open(MainDatabaseSlot& slot, const OpenEnvironment& env) {
  DatabaseHandle cached;
  {
    SlotGuard guard(slot);
    if (guard.poisoned()) return fail(errors::kHandleBusy);
    cached = slot.handle;
  }
  if (cached) return db_connect(cached);

  // The slot is looked at again once this lock is held: another thread may have finished the open
  // while this one waited. Without the second look, the waiting thread would open again and meet
  // the file lock held by its own process.
  std::lock_guard open_lock(slot.open_lock);
  {
    SlotGuard guard(slot);
    if (guard.poisoned()) return fail(errors::kHandleBusy);
    cached = slot.handle;
  }
  if (cached) return db_connect(cached);

  DatabaseHandle db = ZARP_TRY(open_and_migrate(env));
  {
    SlotGuard guard(slot);
    if (guard.poisoned()) return fail(errors::kHandleBusy);
    slot.handle = db;
  }
  return db_connect(db);
}

Result<Connection> db_open() { return db_open(process_slot(), process_environment()); }

// Only looks, without opening: an empty optional means nothing is open yet, while a failure means
// the slot is poisoned.
Result<std::optional<DatabaseHandle>> db_current_handle(MainDatabaseSlot& slot) {
  SlotGuard guard(slot);
  if (guard.poisoned()) return fail(errors::kHandleBusy);
  if (!slot.handle) return std::optional<DatabaseHandle>{};
  return std::optional<DatabaseHandle>{slot.handle};
}

Result<std::optional<DatabaseHandle>> db_current_handle() { return db_current_handle(process_slot()); }

Result<std::string> db_active_owner(Connection& conn) {
  auto stmt = ZARP_TRY(conn.query("SELECT owner FROM cloud_active WHERE id=1"));
  auto row = ZARP_TRY(stmt.next());
  if (!row) return fail(errors::kWorkspaceMetadataMissing);
  return sqlite::row_get_text(*row, 0);
}

Result<std::string> db_open_active_owner() {
  auto conn = ZARP_TRY(db_open());
  return db_active_owner(conn);
}

// A replica is refused at open (refuse_replica), so there is never anything
// to push or pull.
void db_sync_remote() {}

}  // namespace zarp::db
