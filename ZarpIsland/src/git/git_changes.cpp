/*
 * Builds the arguments for staging and unstaging, discards changes in the working tree after
 * copying them away, and adds lines to .gitignore. Refusals and file errors come back as a
 * GitOutput, like the result of a git command. Discarding keeps a fixed order: check all paths,
 * copy the files, write the manifest, and only then touch the tree, so a failure in the earlier
 * steps leaves the user's files alone.
 */
#include "git/git_changes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUuid>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "git/git_localized.h"
#include "git/git_paths.h"
#include "git/git_texts.h"
#include "shared/language.h"
#include "zarp/base/fs.h"
#include "zarp/base/json.h"

namespace zarp::native_island {
namespace {

namespace fs = std::filesystem;

GitOutput failedWith(const std::error_code& error) {
  return GitOutput::refusal(QString::fromStdString(error.message()));
}
GitOutput failedWith(const std::string& message) { return GitOutput::refusal(QString::fromStdString(message)); }
GitOutput succeeded() { return GitOutput{0, {}, {}, std::nullopt}; }

fs::path toPath(const QString& text) { return fs::path(QFile::encodeName(text).toStdString()); }

// Whether something is at `path`, a dangling link included.
bool presentOnDisk(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

}  // namespace

QString gitRecoveryRoot() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored like an empty one, else the place would depend on the
  // current directory.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/share";
  return base + "/" + ZARP_APP_IDENTIFIER + "/Git Recovery";
}

QString newRecoveryFolder() {
  // A fresh id for each call keeps one discard from overwriting the copies of another.
  return gitRecoveryRoot() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Takes only the changes on the side being moved and gives nullopt when none is left, so that git
// is not run without paths.
std::optional<QStringList> indexArguments(const QList<GitFileChange>& changes, bool unstage, bool unborn) {
  QStringList paths;
  for (const GitFileChange& change : changes) {
    if (change.staged != unstage) continue;
    paths.append(change.path);
    // Unstaging a rename gives the old path's index entry back too.
    if (unstage && change.origin) paths.append(*change.origin);
  }
  if (paths.isEmpty()) return std::nullopt;
  paths.removeDuplicates();
  // Without this a file named "*.txt" would match others as a pattern. It is an option of git
  // itself and must stand before the subcommand.
  QStringList arguments{"--literal-pathspecs"};
  if (!unstage) {
    arguments << "add"
              << "--";
  } else if (unborn) {
    // Before the first commit there is no HEAD to restore the index from, so the entry is removed
    // and the file stays on disk.
    arguments << "rm"
              << "--cached"
              << "-q"
              << "--";
  } else {
    arguments << "restore"
              << "--staged"
              << "--";
  }
  return arguments + paths;
}

GitOutput discardWorkingChanges(const QList<GitFileChange>& changes, const QString& repository,
                                const QString& recoveryFolder) {
  if (changes.isEmpty()) return refused(git_texts::kCannotDiscard);
  QList<fs::path> locations;
  for (const GitFileChange& change : changes) {
    std::optional<QString> location = repositoryFilePath(repository, change.path);
    // One unfit change refuses the whole list: a staged one, a conflict, or a path that
    // repositoryFilePath does not accept.
    if (change.staged || change.code == "!" || !location) return refused(git_texts::kCannotDiscard);
    locations.append(toPath(*location));
  }
  for (const fs::path& location : locations) {
    std::error_code error;
    // The status is that of the link itself, so a link to a folder passes and a real folder does
    // not.
    if (fs::symlink_status(location, error).type() == fs::file_type::directory) {
      return refused(git_texts::kCannotDiscardFolders);
    }
  }
  // The recovery folders hold copies of the user's files: private.
  const fs::path folder = toPath(recoveryFolder);
  // The parent goes first, as the folder is made inside it.
  for (const fs::path& level : {folder.parent_path(), folder}) {
    auto made = ensure_private_dir(level);
    if (!made) return failedWith(made.error());
  }
  for (qsizetype i = 0; i < changes.size(); ++i) {
    if (!presentOnDisk(locations[i])) continue;  // a deleted file has nothing to copy
    // The tree's layout is kept below "files", so "src/a.txt" and "lib/a.txt" do not collide.
    // Links are copied as links, not as what they point to.
    const fs::path copy = folder / "files" / toPath(changes[i].path);
    std::error_code error;
    fs::create_directories(copy.parent_path(), error);
    if (!error) fs::copy(locations[i], copy, fs::copy_options::copy_symlinks, error);
    if (error) return failedWith(error);
  }
  Json manifest = Json::object();
  manifest["repository"] = repository.toStdString();
  manifest["paths"] = Json::array();
  for (const GitFileChange& change : changes) manifest["paths"].push_back(change.path.toStdString());
  manifest["created"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
  // Written before the first change to the tree; if this fails, nothing has been discarded.
  auto written = write_file_atomic(folder / "recovery.json", dump_json_pretty(manifest));
  if (!written) return failedWith(written.error());

  QStringList tracked;
  for (const GitFileChange& change : changes) {
    if (change.code != "U") tracked.append(change.path);
  }
  if (!tracked.isEmpty()) {
    // Restores from the index, so what was staged of these files stays.
    GitOutput restored = runGit(QStringList{"--literal-pathspecs", "restore", "--worktree", "--"} + tracked, repository,
                                false, {}, kGitDefaultTimeout);
    if (!restored.ok()) return restored;
  }
  for (qsizetype i = 0; i < changes.size(); ++i) {
    // Git holds no content for "U" files, so they are removed directly. An error stops the loop,
    // with earlier files already gone from the tree but kept in the recovery folder.
    if (changes[i].code != "U" || !presentOnDisk(locations[i])) continue;
    std::error_code error;
    fs::remove(locations[i], error);
    if (error) return failedWith(error);
  }
  return succeeded();
}

GitOutput appendGitignorePatterns(const QList<GitFileChange>& changes, const QString& repository) {
  std::optional<QString> location = repositoryFilePath(repository, ".gitignore");
  QStringList patterns;
  for (const GitFileChange& change : changes) {
    std::optional<QString> pattern = ignorePattern(change.path);
    // One path without a usable pattern refuses all, before the file is opened.
    if (!pattern) return refused(git_texts::kIgnoreUnsafe);
    patterns.append(*pattern);
  }
  if (!location) return refused(git_texts::kIgnoreUnsafe);
  const fs::path file = toPath(*location);
  std::error_code error;
  const fs::file_status linkStatus = fs::symlink_status(file, error);
  if (linkStatus.type() == fs::file_type::symlink) return refused(git_texts::kIgnoreIsLink);

  QString content;
  // A new .gitignore is the user's file like any other in the tree.
  mode_t mode = 0644;
  if (linkStatus.type() != fs::file_type::not_found) {
    auto bytes = read_file(file, 64 * 1024 * 1024);
    if (!bytes) return failedWith(bytes.error());
    QStringDecoder decoder(QStringDecoder::Utf8);
    content = decoder(QByteArray::fromStdString(*bytes));
    // The whole text is written back later, so bytes that do not decode would be changed by it.
    if (decoder.hasError()) return failedWith(std::make_error_code(std::errc::illegal_byte_sequence));
    struct stat info {};
    // Keeps the permissions across the rewrite: a file with 0600 stays 0600. The mask drops the
    // file type bits.
    if (::stat(file.c_str(), &info) == 0) mode = info.st_mode & 07777;
  }
  static const QRegularExpression lineBreaks("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]");
  // "a\r\nb" splits into "a", "" and "b"; the empty entry does no harm, as the set is only
  // searched for patterns.
  const QStringList existingLines = content.split(lineBreaks);
  QSet<QString> present(existingLines.begin(), existingLines.end());
  QStringList added;
  for (const QString& pattern : patterns) {
    if (present.contains(pattern)) continue;
    // Two changes that give the same pattern add one line.
    present.insert(pattern);
    added.append(pattern);
  }
  if (added.isEmpty()) return succeeded();
  const QString ending = content.contains("\r\n") ? "\r\n" : "\n";
  // Closes an unfinished last line first: "build" plus the pattern "x" becomes "build", a break,
  // "x", a break, instead of "buildx".
  if (!content.isEmpty() && !content.endsWith('\n')) content += ending;
  content += added.join(ending) + ending;
  auto written = write_file_atomic(file, content.toUtf8().toStdString(), mode);
  if (!written) return failedWith(written.error());
  return succeeded();
}

}  // namespace zarp::native_island
