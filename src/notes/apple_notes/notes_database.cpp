/*
 * Opens a notes database for reading without working on the user's own file. NotesDatabase::open
 * copies the database and its write-ahead log into a fresh scratch folder, connects to that copy,
 * then loads the entity numbers and column names from which entity, column and not_deleted answer
 * later. The copying goes through open_inside, which checks the file it has really opened against
 * the folder. The object owns the scratch folder and removes it when destroyed.
 */
#include "zarp/apple_notes/notes_database.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zarp::apple_notes {

namespace stdfs = std::filesystem;

namespace {

Failure open_failed(const std::string& text) {
  std::fprintf(stderr, "apple notes: open failed: %s\n", text.c_str());
  return fail(errors::kOpenFailed);
}

// Compares whole components, so /a/b holds /a/b/c but not /a/bc. Both paths must already be
// resolved, since a ".." is compared as plain text.
bool lies_inside(const stdfs::path& root, const stdfs::path& inner) {
  auto r = root.begin();
  auto i = inner.begin();
  for (; r != root.end(); ++r, ++i) {
    if (r->empty()) continue;
    if (i == inner.end() || *r != *i) return false;
  }
  return true;
}

// Copies a regular file into the scratch folder; `missing_ok` for the log, which a checkpointed database lacks.
Status copy_in(const stdfs::path& root, const stdfs::path& from, const stdfs::path& to, bool missing_ok) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) {
    if (missing_ok && errno == ENOENT) return ok();
    return fail(from.string() + ": " + std::strerror(errno));
  }
  // The lstat above tells a missing file from other errors; a link or a FIFO gets past it and is
  // refused here.
  const int in = open_inside(root, from);
  if (in < 0) return fail(from.string() + ": not a readable regular file inside the folder");
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return fail(to.string() + ": " + std::strerror(errno));
  }
  bool good = true;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      good = n == 0;
      break;
    }
    for (ssize_t done = 0; good && done < n;) {
      // write may take fewer bytes than asked, so the rest is offered again from `done` onward.
      ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      good = w > 0;
      if (good) done += w;
    }
    if (!good) break;
  }
  ::close(in);
  // close stands first in the expression so that it runs after a failed copy too, and its own
  // error also spoils the copy.
  good = ::close(out) == 0 && good;
  if (!good) return fail(from.string() + ": copy failed");
  return ok();
}

}  // namespace

Failure query_failed(const std::string& text) {
  std::fprintf(stderr, "apple notes: query failed: %s\n", text.c_str());
  return fail(errors::kReadFailed);
}

// Returns a descriptor that the caller must close, or -1 for anything but a readable regular file
// under root.
int open_inside(const stdfs::path& root, const stdfs::path& path) {
  // O_NONBLOCK: a FIFO must not hold the open; O_NOATIME only works on the user's own files.
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), flags);
  if (fd < 0) return -1;
  struct stat st {};
  std::error_code ec;
  // O_NOFOLLOW guards only the last component, so the descriptor itself is asked where the file
  // lies. If that fails, the path stays empty and lies_inside refuses it.
  const stdfs::path opened = stdfs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  const stdfs::path canonical_root = stdfs::canonical(root, ec);
  if (ec || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !lies_inside(canonical_root, opened)) {
    ::close(fd);
    return -1;
  }
  // Reads of a regular file never block; later reads wait as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Result<std::unique_ptr<NotesDatabase>> NotesDatabase::open(const stdfs::path& folder,
                                                           const stdfs::path& scratch_parent) {
  std::unique_ptr<NotesDatabase> db(new NotesDatabase());
  db->root_ = folder;
  std::string pattern = (scratch_parent / "apple-notes-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place. scratch_ is set right after, so that a later failure
  // return lets the destructor remove the folder.
  if (::mkdtemp(pattern.data()) == nullptr) return open_failed(std::string("scratch folder: ") + std::strerror(errno));
  db->scratch_ = pattern;
  const stdfs::path copy = db->scratch_ / kDatabaseFile;
  // SQLite looks for the log beside the database under this very name, so the copy has to keep it.
  const std::string wal = std::string(kDatabaseFile) + "-wal";
  if (auto copied = copy_in(folder, folder / kDatabaseFile, copy, false); !copied.ok())
    return open_failed(copied.error());
  if (auto copied = copy_in(folder, folder / wal, db->scratch_ / wal, true); !copied.ok())
    return open_failed(copied.error());
  db::sqlite::OpenOptions options;
  options.read_only = true;
  options.busy_timeout = std::chrono::milliseconds(3000);
  auto connection = db::sqlite::Connection::open(copy, options);
  if (!connection.ok()) return open_failed(connection.error());
  db->connection_.emplace(std::move(connection).value());

  auto entities = db->connection_->query_all("SELECT Z_NAME, Z_ENT FROM Z_PRIMARYKEY");
  if (!entities.ok()) return query_failed(entities.error());
  for (const auto& row : *entities) {
    auto name = db::sqlite::row_get_text(row, 0);
    auto number = db::sqlite::row_get_integer(row, 1);
    if (!name.ok()) return query_failed(name.error());
    if (!number.ok()) return query_failed(number.error());
    db->entities_[*name] = *number;
  }
  auto columns = db->connection_->query_all(std::string("PRAGMA table_info(") + kObjectTable + ")");
  if (!columns.ok()) return query_failed(columns.error());
  for (const auto& row : *columns) {
    auto name = db::sqlite::row_get_text(row, 1);
    if (!name.ok()) return query_failed(name.error());
    db->columns_.insert(*name);
  }
  // The reader dereferences these two entity numbers unchecked and relies on this test.
  if (!db->entity("ICNote") || !db->entity("ICFolder")) return fail(errors::kUnknownVersion);
  return db;
}

NotesDatabase::~NotesDatabase() {
  // The connection has to be closed before its files are removed.
  connection_.reset();
  std::error_code ec;
  if (!scratch_.empty()) stdfs::remove_all(scratch_, ec);
}

std::optional<std::int64_t> NotesDatabase::entity(std::string_view name) const {
  auto it = entities_.find(name);
  if (it == entities_.end()) return std::nullopt;
  return it->second;
}

std::string NotesDatabase::column(std::string_view alias, std::string_view name) const {
  // A column this schema lacks becomes the literal NULL, so one statement fits databases with
  // different columns.
  if (!has_column(name)) return "NULL";
  return std::string(alias) + "." + std::string(name);
}

std::string NotesDatabase::not_deleted(std::string_view alias) const {
  // Without the column this reads IFNULL(NULL, 0) = 0, which keeps every row.
  return "IFNULL(" + column(alias, "ZMARKEDFORDELETION") + ", 0) = 0";
}

}  // namespace zarp::apple_notes
