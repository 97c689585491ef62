// A commit's or a stash's patch: git's text for it, written to a file as
// git produced it (binary sections included), so that it applies again.
#pragma once

#include <QString>

#include "git/git_runner.h"

namespace zarp::native_island {

// git's patch of the object: a commit with its full header against its
// first parent, or a stash against its base with the untracked files it
// holds. A hash that is not a whole object name runs nothing.
GitOutput patchText(const QString& hash, bool stash, const QString& repository);
// The text a preview of the patch shows.
QString patchPreviewText(const GitOutput& output);
// "commit-1a2b3c4.patch" / "stash-1a2b3c4.patch".
QString patchFileName(const QString& hash, bool stash);
// Writes the patch's bytes to `target`, replacing it whole or not at all.
GitOutput writePatch(const QString& hash, bool stash, const QString& target, const QString& repository);

}  // namespace zarp::native_island
