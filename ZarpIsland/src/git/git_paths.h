// The small shared rules for paths that the board touches itself rather
// than through git, and the constants by which the island knows the board.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarp::native_island {

// The git board's tab among the island's tabs.
inline constexpr int gitTabIndex = 8;
// Its pixel icon, nine rows of nine cells ("#" filled, "." empty).
const QStringList& gitTabGlyph();

// The absolute path of `relative` inside the repository at `root`, or
// nothing when it could lie outside: an empty or absolute path, a NUL, a "."
// or ".." piece, or a folder on the way that resolves (through symbolic
// links) outside the root. The file itself may be a link: the path names it.
std::optional<QString> repositoryFilePath(const QString& root, const QString& relative);

// The ignore-file line that matches exactly `relative` below the root, with
// the pattern characters escaped; nothing for a path that cannot be one line
// or leaves the root.
std::optional<QString> ignorePattern(const QString& relative);

// Whether `data` holds `value` (0: content that is not text).
bool dataContainsByte(char value, const QByteArray& data);

}  // namespace zarp::native_island
