#include "git/git_preview.h"

#include <QFileInfo>

#include "git/git_localized.h"
#include "git/git_paths.h"
#include "git/git_texts.h"
#include "shared/language.h"

namespace zarp::native_island {

QStringList previewArguments(const GitFileChange& change, bool headFile) {
  if (headFile) return {"show", "HEAD:" + change.path};
  // No textconv driver of the repository runs, and submodules are not
  // looked into (gitStatusArguments says why).
  if (change.code == "U")
    return {"diff", "--no-index", "--no-color", "--no-ext-diff", "--no-textconv", "--", "/dev/null", change.path};
  QStringList arguments{"--literal-pathspecs", "diff",          "--no-color",
                        "--no-ext-diff",       "--no-textconv", "--ignore-submodules=dirty"};
  if (change.staged) arguments << "--cached";
  return arguments << "--" << change.path;
}

QString previewText(const GitOutput& output) {
  const QByteArray bytes = output.data.value_or(QByteArray());
  if (!bytes.isEmpty()) {
    if (dataContainsByte(0, bytes)) return text(git_texts::kBinaryFile);
    if (bytes.size() <= kPreviewByteLimit) return output.out;
    // Cut at a character's start so the last line does not end in half a one.
    qsizetype end = kPreviewByteLimit;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    return QString::fromUtf8(bytes.left(end)) + "\n" + text(git_texts::kPreviewCut);
  }
  if (output.ok()) return text(git_texts::kNoDifferences);
  return gitErrorText(output);
}

GitOutput previewOutput(const GitFileChange& change, bool headFile, const QString& repository) {
  // "diff --no-index" runs from the working tree: paths are relative to it.
  // One byte past the limit tells previewText that there was more.
  return runGit(previewArguments(change, headFile), repository, true, {}, kGitDefaultTimeout, kPreviewByteLimit + 1);
}

GitPreview loadPreview(const GitFileChange& change, bool headFile, const QString& repository) {
  const GitOutput output = previewOutput(change, headFile, repository);
  const QString name = QFileInfo(change.path).fileName();
  const QString suffix =
      headFile ? " · HEAD" : text(change.staged ? git_texts::kStagedSuffix : git_texts::kWorkingSuffix);
  return GitPreview{name + suffix, previewText(output), !headFile};
}

QList<GitLineColor> previewLineColors(const QString& text) {
  QList<GitLineColor> colors;
  qsizetype position = 0;
  for (const QString& line : text.split('\n')) {
    if (line.startsWith('+')) {
      colors.append({position, line.size(), GitLineKind::added});
    } else if (line.startsWith('-')) {
      colors.append({position, line.size(), GitLineKind::removed});
    } else if (line.startsWith("@@")) {
      colors.append({position, line.size(), GitLineKind::hunk});
    }
    position += line.size() + 1;
  }
  return colors;
}

}  // namespace zarp::native_island
