/*
 * Checks paths by their text first and then, for files the program opens itself, by where their
 * folders really lie on disk. Both public path functions answer nothing for a path they refuse, so
 * callers must handle that case. ignorePattern never looks at the disk.
 */
#include "git/git_paths.h"

#include <QDir>
#include <QFileInfo>

namespace zarp::native_island {
namespace {

// The path with symbolic links resolved as far as it exists; the missing
// rest (a deleted folder) is appended unchanged.
QString resolveExisting(const QString& path) {
  QString existing = QDir::cleanPath(path);
  QStringList missing;
  // Climbs to the nearest existing folder. If only /repo exists, /repo/gone/sub sets aside "sub"
  // and then "gone", and prepending restores their order for the loop below.
  while (!existing.isEmpty() && existing != "/" && !QFileInfo::exists(existing)) {
    missing.prepend(QFileInfo(existing).fileName());
    existing = QFileInfo(existing).path();
  }
  QString resolved = QFileInfo(existing).canonicalFilePath();
  if (resolved.isEmpty()) resolved = existing;
  for (const QString& piece : missing) resolved += (resolved.endsWith('/') ? "" : "/") + piece;
  return resolved;
}

bool hasDotPiece(const QString& relative, bool refuseSingleDot) {
  for (const QString& piece : relative.split('/', Qt::SkipEmptyParts)) {
    // Whole pieces are compared, so a name like "..notes" passes.
    if (piece == ".." || (refuseSingleDot && piece == ".")) return true;
  }
  return false;
}

}  // namespace

const QStringList& gitTabGlyph() {
  static const QStringList rows{".###.###.", ".###.###.", "..#...#..", "..#...#..", "..#..#...",
                                "..#.#....", "..##.....", ".###.....", ".###....."};
  return rows;
}

std::optional<QString> repositoryFilePath(const QString& root, const QString& relative) {
  if (relative.isEmpty() || relative.startsWith('/') || relative.contains(QChar(0))) return std::nullopt;
  if (hasDotPiece(relative, true)) return std::nullopt;
  const QString resolvedRoot = resolveExisting(root);
  const QString candidate = (root.endsWith('/') ? root : root + '/') + relative;
  // Only the folders above the file are resolved: a link as the file itself
  // is the user's to have.
  const QString parent = resolveExisting(QFileInfo(candidate).path());
  // The closing slash matters: without it, /repo2 would count as lying inside /repo.
  const QString prefix = resolvedRoot.endsWith('/') ? resolvedRoot : resolvedRoot + '/';
  // The unresolved path is returned, so links in it keep the names the caller knows.
  if (parent == resolvedRoot || parent.startsWith(prefix)) return candidate;
  return std::nullopt;
}

std::optional<QString> ignorePattern(const QString& relative) {
  if (relative.isEmpty() || relative.startsWith('/')) return std::nullopt;
  // A line break would split the entry into two patterns.
  if (relative.contains('\n') || relative.contains('\r') || relative.contains(QChar(0))) return std::nullopt;
  if (hasDotPiece(relative, false)) return std::nullopt;
  // The leading slash ties the pattern to the root; a bare "build" would match at any depth.
  QString line = "/";
  for (QChar c : relative) {
    if (QStringLiteral("\\*?[]!# ").contains(c)) line += '\\';
    line += c;
  }
  return line;
}

bool dataContainsByte(char value, const QByteArray& data) { return data.contains(value); }

}  // namespace zarp::native_island
