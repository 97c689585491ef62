// The commit's work and the context the assistant writes a commit message
// from: the capped diff with untracked files, the recent subjects.
#pragma once

#include <QList>
#include <QString>

#include "git/git_records.h"
#include "git/git_runner.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

// The diff sent for a commit message holds at most this many characters
// (as the user sees them: grapheme clusters).
inline constexpr int kCommitDiffCap = 16000;

// User-perceived characters of `text`, and its first `count` of them.
qsizetype graphemeCount(const QString& text);
QString graphemePrefix(const QString& text, qsizetype count);

// "commit -m": directly, or after stageAllAndCommit.
GitOutput commitWork(const QString& repository, bool stageAll, const GitStatus& reviewed, const QString& message);
// Stages everything and commits, only when the status still is the reviewed
// one: same branch state, nothing staged, the same changes, no conflict.
GitOutput stageAllAndCommit(const GitStatus& reviewed, const QString& message, const QString& repository);

// The files a message describes: the staged ones, or all (first per path).
QList<GitFileChange> describedFiles(const GitStatus& status, bool allChanges);

struct CommitDiff {
  QString text;
  bool truncated = false;
};
// The diff of the described changes, capped; with all changes the untracked
// files follow, each read no further than the room left needs.
CommitDiff commitDiffText(const GitStatus& status, bool allChanges, const QString& repository);

// The request's "mode" and "git" members.
Json buildCommitContext(const GitStatus& status, bool allChanges, const QString& repository,
                        const QList<GitFileChange>& files);

}  // namespace zarp::native_island
