// Parsers of git's machine-readable output. They never fail: records that do
// not fit are dropped, numbers that do not parse become 0.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include "git/git_records.h"

namespace zarp::native_island {

// The arguments of the status run whose output parseStatus reads.
QStringList gitStatusArguments();
// "status --porcelain=v1 -z --branch --untracked-files=all" output.
GitStatus parseStatus(const QString& out);
// One "## " header's text (without the "## "), applied over `status`.
void parseStatusHeader(const QString& header, GitStatus& status);

// The history format that parseLog reads, with "--decorate=full".
inline constexpr const char* kGitLogFormat = "--format=%H%x1f%P%x1f%D%x1f%an%x1f%ct%x1f%s";
QList<GitCommit> parseLog(const QString& out);

// The most branch, remote and tag tips the history starts from.
inline constexpr int kHistoryTipLimit = 2000;
// The run that lists those tips by object name, newest first. It skips refs
// with broken names, which "log --branches" would fail on whole.
QStringList gitHistoryTipArguments();
// Its output as distinct full object names, in order.
QStringList parseHistoryTips(const QString& out);
// The history run: the 50 newest commits reachable from HEAD and `tips`,
// decorated; the starting points after "--end-of-options", so that none is
// read as an option.
QStringList gitHistoryArguments(const QStringList& tips);

struct GitDecorations {
  QList<GitRef> refs;
  bool head = false;
};
GitDecorations parseDecorations(const QString& text);

// The arguments of the stash list run whose output parseStashList reads.
QStringList gitStashListArguments();
QList<GitStash> parseStashList(const QString& out);
std::optional<GitStash> parseStash(const QString& line);

// The short hash in the first line of a commit's output ("[main 1a2b3c4] x").
std::optional<QString> parseCommitHash(const QString& out);

// The graph rows of commits given newest first as (hash, parents).
QList<GitGraphRow> buildGraphRows(const QList<QPair<QString, QStringList>>& commits);

}  // namespace zarp::native_island
