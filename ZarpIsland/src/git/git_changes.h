// The working-tree operations' work: the index arguments of stage and
// unstage, the discard with its recovery copies, and lines appended to
// .gitignore. The work functions run on the board's queue and touch only the
// file system and git.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "git/git_records.h"
#include "git/git_runner.h"

namespace zarp::native_island {

// The recovery root, "Git Recovery" in the application's data folder
// ($XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>).
QString gitRecoveryRoot();
// A new recovery folder's path under the root (not made yet).
QString newRecoveryFolder();

// "--literal-pathspecs" with add / restore --staged / rm --cached (in a
// repository without commits) and the paths of the changes on the side they
// act on; none when no change qualifies.
std::optional<QStringList> indexArguments(const QList<GitFileChange>& changes, bool unstage, bool unborn);

// Copies every discarded file that exists into `recoveryFolder`/files, writes
// recovery.json, restores tracked files with git and removes untracked ones.
// Refuses the whole selection first when a change is staged, conflicted,
// outside the repository or a folder.
GitOutput discardWorkingChanges(const QList<GitFileChange>& changes, const QString& repository,
                                const QString& recoveryFolder);

// Appends one line per change's path to the repository's .gitignore (not
// one that is there already), keeping its line ending and mode.
GitOutput appendGitignorePatterns(const QList<GitFileChange>& changes, const QString& repository);

}  // namespace zarp::native_island
