// The stash operations' work on the board's queue. Stashes are addressed by
// their place in the list, which other programs may change at any time, so
// every step that could touch the wrong entry reads the list again first.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "git/git_records.h"
#include "git/git_runner.h"

namespace zarp::native_island {

// The private references a deleted stash's commit stays reachable through.
inline constexpr const char* kStashRecoveryPrefix = "refs/zarp-island/stash-recovery/";

struct GitStashAction {
  enum class Kind { rename, apply, pop, remove };
  Kind kind = Kind::apply;
  QString message;  // the new message of a rename
};

// Whether the list still holds the stash exactly (ref, hash, message, branch).
bool stashStillListed(const GitStash& stash, const QString& repository);

// "stash push", after the operation guards.
GitOutput stashPushWork(const QString& repository, const QString& message, bool includeUntracked);

// One action on a stash; a delete writes its recovery reference first.
// `beforeStore` runs between a rename's first list read and its store (tests
// put another program's push there).
GitOutput stashActionWork(const GitStash& stash, const GitStashAction& action, const QString& repository,
                          const std::function<void()>& beforeStore = nullptr);

}  // namespace zarp::native_island
