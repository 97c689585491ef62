// What one history row shows besides its graph: at most two name labels
// (long names shortened in the middle), the author (likewise), the short
// hash, and the row's tooltip with every name.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "git/git_records.h"

namespace zarp::native_island {

// The first `head` characters, "…" and the last `tail`, when `text` is
// longer than `limit`; else the text itself.
QString gitShortenMiddle(const QString& text, int limit, int head, int tail);

// A name label: over 16 characters, 7 + "…" + 8.
QString gitRefLabelText(const QString& name);
// The author column: over 12 characters, 5 + "…" + 6.
QString gitAuthorText(const QString& author);
// The labels a row shows: its first two names.
QList<GitRef> gitRowLabels(const GitCommit& commit);
// "abc1234  subject\nauthor · 2026-12-17" and, with names, "\nmain, v1".
QString gitCommitTip(const GitCommit& commit);

}  // namespace zarp::native_island
