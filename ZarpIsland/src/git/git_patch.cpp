/*
 * Gets the patch of a commit or stash from git, as text to show or bytes to write. Refusals and
 * failed writes come back as a GitOutput just like git's own failures, so callers need only one
 * check. writePatch runs git itself and does not depend on an earlier preview.
 */
#include "git/git_patch.h"

#include <QFile>

#include "git/git_board.h"
#include "git/git_texts.h"
#include "shared/language.h"
#include "zarp/base/fs.h"

namespace zarp::native_island {

GitOutput patchText(const QString& hash, bool stash, const QString& repository) {
  // This check must come before the run, since the hash becomes an argument of git.
  if (!isFullObjectName(hash)) return GitOutput::refusal(QString::fromStdString(localized(git_texts::kInvalidCommit)));
  // Quoted paths keep the patch headers ASCII whatever the file names are. In the commit form the
  // closing "--" makes git read the hash as a revision, not a path.
  const QStringList arguments =
      stash ? QStringList{"-c",
                          "core.quotePath=true",
                          "stash",
                          "show",
                          "--include-untracked",
                          "--binary",
                          "-p",
                          "--no-color",
                          "--no-ext-diff",
                          "--no-textconv",
                          hash}
            : QStringList{"-c",       "core.quotePath=true", "show",          "--format=fuller", "--first-parent",
                          "--binary", "--no-color",          "--no-ext-diff", "--no-textconv",   hash,
                          "--"};
  return runGit(arguments, repository, true);
}

QString patchPreviewText(const GitOutput& output) {
  if (!output.ok()) return gitErrorText(output);
  return output.out.isEmpty() ? QString::fromStdString(localized(git_texts::kNoFileDifferences)) : output.out;
}

QString patchFileName(const QString& hash, bool stash) {
  return (stash ? "stash-" : "commit-") + hash.left(7) + ".patch";
}

GitOutput writePatch(const QString& hash, bool stash, const QString& target, const QString& repository) {
  const GitOutput patch = patchText(hash, stash, repository);
  // Returning here leaves an existing target file untouched when git fails.
  if (!patch.ok()) return patch;
  // git's bytes as they came, so binary sections apply again.
  const QByteArray bytes = patch.data ? *patch.data : patch.out.toUtf8();
  // A file the user chose and keeps: readable as the user's files are.
  auto written = write_file_atomic(QFile::encodeName(target).toStdString(), bytes.toStdString(), 0644);
  if (!written) return GitOutput::refusal(QString::fromStdString(written.error()));
  return GitOutput{0, {}, {}, std::nullopt};
}

}  // namespace zarp::native_island
