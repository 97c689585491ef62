/*
 * Remembers file names in a small text list inside the folder itself, one per line, so that a
 * later sweep can find and delete those files. Nothing is kept in memory: the public functions
 * read the list anew at each call, and a change rewrites it whole.
 */
#include "capture/loose_takes.h"

#include <QStringList>

#include <algorithm>
#include <system_error>

#include "zarp/base/fs.h"

namespace zarp::capture {

namespace {

constexpr std::size_t kListLimit = 1024 * 1024;

// Names only: a line that is not one plain name in the folder is skipped.
std::vector<std::string> read_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  auto text = read_file(folder / kLooseTakesList, kListLimit);
  if (!text.ok()) return names;
  for (const QString& line : QString::fromStdString(text.value()).split('\n', Qt::SkipEmptyParts)) {
    const std::string name = line.toStdString();
    // sweep_loose_takes() deletes what is listed, so a name that leads out of the folder or to the
    // list itself must not get through.
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name == kLooseTakesList) continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

bool write_names(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  std::error_code error;
  if (names.empty()) {
    // Removing a list that is not there sets no error, so this still counts as written.
    std::filesystem::remove(folder / kLooseTakesList, error);
    return !error;
  }
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return write_file_atomic(folder / kLooseTakesList, text).ok();
}

}  // namespace

bool note_loose_take(const std::filesystem::path& folder, const QString& file) {
  const std::filesystem::path path = std::filesystem::path(file.toStdString()).lexically_normal();
  // Compared as text after normalizing: work/../work/a.mov counts as a.mov in work, while
  // work/sub/a.mov is refused.
  if (path.parent_path() != folder.lexically_normal() || path.filename().empty()) return false;
  const std::string name = path.filename().string();
  if (name.find('\n') != std::string::npos || name == kLooseTakesList) return false;
  std::vector<std::string> names = read_names(folder);
  if (std::find(names.begin(), names.end(), name) != names.end()) return true;
  names.push_back(name);
  return write_names(folder, names);
}

std::vector<std::filesystem::path> noted_loose_takes(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const std::string& name : read_names(folder)) out.push_back(folder / name);
  return out;
}

std::size_t sweep_loose_takes(const std::filesystem::path& folder,
                              const std::function<bool(const std::filesystem::path&)>& in_use) {
  std::vector<std::string> kept;
  for (const std::string& name : read_names(folder)) {
    const std::filesystem::path path = folder / name;
    if (in_use(path)) {
      kept.push_back(name);
      continue;
    }
    // From here the name leaves the list, whether or not its file can be removed; only names in
    // use are kept.
    std::error_code error;
    // Only a plain file of ours goes; a name that became a folder or a link stays.
    const auto status = std::filesystem::symlink_status(path, error);
    if (!error && std::filesystem::is_regular_file(status)) std::filesystem::remove(path, error);
  }
  // If the write fails the count comes from the list as it stands on disk; names whose files are
  // already gone can drop out at a later sweep.
  if (!write_names(folder, kept)) return noted_loose_takes(folder).size();
  return kept.size();
}

}  // namespace zarp::capture
