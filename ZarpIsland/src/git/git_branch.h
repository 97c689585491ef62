// The history menu's branch and commit operations, as work on the board's
// queue: each checks what it is given before git sees it, and every switch
// first asks the operation guards for a clean, idle repository.
#pragma once

#include <QString>

#include "git/git_runner.h"

namespace zarp::native_island {

// "switch --detach" to a full object name.
GitOutput checkoutCommitWork(const QString& hash, const QString& repository);

// A branch `name` at `hash` (git checks the name); with `checkout` it is
// switched to, which needs a clean tree, else the tree is left alone.
GitOutput createBranchWork(const QString& name, const QString& hash, bool checkout, const QString& repository);

// Switches to the local branch `name`, which must still exist.
GitOutput switchBranchWork(const QString& repository, const QString& name);

}  // namespace zarp::native_island
