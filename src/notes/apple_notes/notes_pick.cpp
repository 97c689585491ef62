/*
 * Remembers which notes folder was picked, in one process-wide variable behind a mutex.
 * finish_notes_pick checks the choice, opens the database and lists its folders, and stores the
 * path only once all of that has worked. read_picked_notes needs such a stored path, else it fails
 * with kPickFirst, and it opens a new copy of the database on each call.
 */
#include "zarp/apple_notes/notes_pick.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "zarp/apple_notes/notes_database.h"
#include "zarp/apple_notes/notes_reader.h"

namespace zarp::apple_notes {

namespace stdfs = std::filesystem;

namespace {

std::mutex picked_mutex;
std::optional<stdfs::path> picked_folder;

// Falls back to comparing text when a path does not exist. "/a/b" and "/a/b/" match because
// appending an empty component turns both into "/a/b/".
bool same_folder(const stdfs::path& a, const stdfs::path& b) {
  std::error_code ec_a, ec_b;
  const auto ca = stdfs::canonical(a, ec_a);
  const auto cb = stdfs::canonical(b, ec_b);
  if (!ec_a && !ec_b && ca == cb) return true;
  // Component by component: a trailing "/" makes no difference.
  return a.lexically_normal() == b.lexically_normal() || (a / "").lexically_normal() == (b / "").lexically_normal();
}

bool holds_notes_database(const stdfs::path& folder) {
  struct stat st {};
  return ::lstat((folder / kDatabaseFile).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<stdfs::path> expected_notes_folder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return fail(errors::kOpenFailed);
  return stdfs::path(home) / "Library/Group Containers/group.com.apple.notes";
}

Result<std::string> notes_pick_start_folder() {
  auto expected = ZARP_TRY(expected_notes_folder());
  std::error_code ec;
  if (stdfs::is_directory(expected, ec)) return expected.string();
  // HOME is known to be set here, as expected_notes_folder fails without it.
  return std::string(std::getenv("HOME"));
}

Result<Json> finish_notes_pick(const std::optional<std::string>& chosen, const ScratchParent& scratch_parent) {
  if (!chosen) return Json(nullptr);
  auto expected = ZARP_TRY(expected_notes_folder());
  const stdfs::path folder = *chosen;
  // The expected folder passes even without a database file, so that case ends in the open error
  // rather than in kNotNotesFolder.
  if (folder.empty() || !folder.is_absolute() || (!same_folder(folder, expected) && !holds_notes_database(folder)))
    return fail(errors::kNotNotesFolder);
  auto scratch = ZARP_TRY(scratch_parent());
  auto database = ZARP_TRY(NotesDatabase::open(folder, scratch));
  auto folders = ZARP_TRY(list_notes_folders(*database));
  // A failed or cancelled pick never gets here, so the earlier pick stays in force.
  std::lock_guard lock(picked_mutex);
  picked_folder = folder;
  return folders;
}

Result<Json> read_picked_notes(const std::vector<std::int64_t>& folder_ids, const Labels& labels,
                               const ScratchParent& scratch_parent, const ImageConverter& converter) {
  if (folder_ids.size() > kMaxFolderIds) return fail(errors::kReadFailed);
  std::optional<stdfs::path> folder;
  {
    // The path is copied out so that the lock is not held during the slow read.
    std::lock_guard lock(picked_mutex);
    folder = picked_folder;
  }
  if (!folder) return fail(errors::kPickFirst);
  auto scratch = ZARP_TRY(scratch_parent());
  auto database = ZARP_TRY(NotesDatabase::open(*folder, scratch));
  return read_notes(*database, folder_ids, labels, converter);
}

namespace notes_testing {
void forget_picked_folder() {
  std::lock_guard lock(picked_mutex);
  picked_folder.reset();
}
}  // namespace notes_testing

}  // namespace zarp::apple_notes
