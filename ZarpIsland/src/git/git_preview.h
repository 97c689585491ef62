// What a diff preview shows: git's text for one change (or the file at
// HEAD), at most 2 MiB of it, and the colours of its lines.
#pragma once

#include <QList>
#include <QString>

#include "git/git_records.h"
#include "git/git_runner.h"

namespace zarp::native_island {

// The most of git's output a preview shows.
inline constexpr qsizetype kPreviewByteLimit = 2 * 1024 * 1024;

struct GitPreview {
  QString title;
  QString text;
  bool colored = false;
};

// The git arguments for a change's preview.
QStringList previewArguments(const GitFileChange& change, bool headFile);
// The text of a run for a preview: its output (cut to the limit with a last
// line saying so, or the binary marker for content with a NUL byte), "No
// differences to show" for an empty success, else the error line.
QString previewText(const GitOutput& output);
// git's output for the change's preview, read no further than one byte past
// the limit: git is ended there, so a huge diff is neither read nor waited
// for whole. On the board's queue.
GitOutput previewOutput(const GitFileChange& change, bool headFile, const QString& repository);
// Runs git for the change and gives the window's title and text. On the
// board's queue.
GitPreview loadPreview(const GitFileChange& change, bool headFile, const QString& repository);

enum class GitLineKind { added, removed, hunk };
struct GitLineColor {
  qsizetype start = 0;  // UTF-16 positions (QString indexes)
  qsizetype length = 0;
  GitLineKind kind = GitLineKind::added;
  bool operator==(const GitLineColor&) const = default;
};
// The coloured lines of a diff: "+" green, "-" red, "@@" blue, each line
// without its line feed.
QList<GitLineColor> previewLineColors(const QString& text);

}  // namespace zarp::native_island
