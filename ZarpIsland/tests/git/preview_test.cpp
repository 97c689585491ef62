// What previews show for real changes: untracked, staged and unstaged parts
// apart, the file at HEAD, errors, binary content and the 2 MiB cut; and the
// colours of diff lines by QString positions.
#include <QTest>

#include "git/git_preview.h"
#include "git_fixture.h"

namespace zarp::native_island {

using testing::GitSandbox;

// Loads previews of changes in temporary repositories and compares their titles, text and
// colouring. A change record says which side to show, and a separate flag asks for the file at
// HEAD in place of a diff. Fetching git's output and turning it into text are separate steps, so
// the size limit is checked on both: first on the bytes read, then on the text shown. The last two
// tests use handwritten input and need no repository.
class PreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void previewsOfRealChanges() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("preview");
    sandbox.commitFile(repo, "a.txt", "one\n", "first");
    sandbox.write(repo, "a.txt", "staged\n");
    GIT_OK(sandbox.git(repo, {"add", "a.txt"}));
    // From here a.txt has three versions: "one" at HEAD, "staged" in the index and "working" on
    // disk. Each pair of neighbours gives a different diff, so mixing up the sides would show.
    sandbox.write(repo, "a.txt", "working\n");
    sandbox.write(repo, "new.txt", "fresh\n");
    sandbox.write(repo, "added.txt", "x\n");
    GIT_OK(sandbox.git(repo, {"add", "added.txt"}));

    GitPreview staged = loadPreview({"a.txt", std::nullopt, "M", true}, false, repo);
    QCOMPARE(staged.title, QString("a.txt · Staged Changes"));
    QVERIFY(staged.text.contains("-one\n+staged\n"));
    QVERIFY(staged.colored);
    GitPreview working = loadPreview({"a.txt", std::nullopt, "M", false}, false, repo);
    QCOMPARE(working.title, QString("a.txt · Working Changes"));
    QVERIFY(working.text.contains("-staged\n+working\n"));
    // An untracked file: a whole "+" diff although git exits with 1.
    GitPreview untracked = loadPreview({"new.txt", std::nullopt, "U", false}, false, repo);
    QVERIFY(untracked.text.contains("+fresh"));
    GitPreview head = loadPreview({"a.txt", std::nullopt, "M", false}, true, repo);
    QCOMPARE(head.title, QString("a.txt · HEAD"));
    QCOMPARE(head.text, QString("one\n"));
    // This is the file's content and not a diff, so a line that starts with + or - must not be
    // coloured.
    QVERIFY(!head.colored);
    // The file is in the index but not at HEAD. Git's error becomes the preview text, without its
    // "fatal: " prefix.
    GitPreview notInHead = loadPreview({"added.txt", std::nullopt, "A", true}, true, repo);
    QCOMPARE(notInHead.text, QString("path 'added.txt' exists on disk, but not in 'HEAD'"));
    // Restores the file from the index, not from HEAD, so worktree and index agree and the
    // unstaged diff is empty.
    GIT_OK(sandbox.git(repo, {"checkout", "--", "a.txt"}));
    GitPreview none = loadPreview({"a.txt", std::nullopt, "M", false}, false, repo);
    QCOMPARE(none.text, QString("No differences to show"));
  }

  // A 24 MiB file's preview: git's output is read to one byte past the
  // limit, and the text is cut there with its last line saying so.
  void largeFilesAreReadOnlyToTheCut() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("large");
    sandbox.commitFile(repo, "big.txt", "start\n", "first");
    // Lines of 100 bytes are added until 24 MiB is reached, far beyond the limit.
    QByteArray line(99, 'x');
    line += '\n';
    QByteArray big;
    big.reserve(24 * 1024 * 1024);
    while (big.size() < 24 * 1024 * 1024) big += line;
    sandbox.write(repo, "big.txt", big);
    sandbox.write(repo, "new.txt", big);
    const struct {
      GitFileChange change;
      bool headFile;
    } cases[] = {
        {{"big.txt", std::nullopt, "M", false}, false},
        {{"new.txt", std::nullopt, "U", false}, false},
    };
    for (const auto& c : cases) {
      const GitOutput output = previewOutput(c.change, c.headFile, repo);
      QVERIFY(output.data.has_value());
      // The one extra byte shows that there was more, without the rest being read.
      QCOMPARE(output.data->size(), kPreviewByteLimit + 1);
      const QString text = previewText(output);
      QVERIFY(text.endsWith("\n[The rest was cut: a preview shows the first 2 MiB]"));
      QVERIFY(text.contains("+xxxx"));
    }
    // The large version must be committed first, because the HEAD preview would otherwise show
    // only "start".
    GIT_OK(sandbox.git(repo, {"add", "big.txt"}));
    GIT_OK(sandbox.git(repo, {"commit", "-q", "-m", "big"}));
    const GitOutput head = previewOutput({"big.txt", std::nullopt, "M", false}, true, repo);
    QCOMPARE(head.data->size(), kPreviewByteLimit + 1);
    QVERIFY(head.data->startsWith(line));
  }

  void binaryAndLargeContent() {
    // The NUL byte marks the content as binary. The size 3 is needed, as the literal would
    // otherwise end after "a".
    QCOMPARE(previewText(GitOutput{0, "a", "", QByteArray("a\0b", 3)}), QString("[Binary file]"));
    // The é takes two bytes, and only its first fits under the limit. The cut drops that half,
    // leaving limit - 1 characters and no replacement character.
    QByteArray big(kPreviewByteLimit - 1, 'x');
    big += "é" + QByteArray(100, 'y');  // a two-byte character across the limit
    GitOutput output{0, QString::fromUtf8(big), "", big};
    const QString text = previewText(output);
    QVERIFY(text.endsWith("\n[The rest was cut: a preview shows the first 2 MiB]"));
    QCOMPARE(text.indexOf(QChar(0xFFFD)), qsizetype(-1));
    QCOMPARE(text.size(), kPreviewByteLimit - 1 +
                              qsizetype(QString("\n[The rest was cut: a preview shows the first 2 MiB]").size()));
    // A failed run shows git's error without the "fatal: " prefix and the line end.
    QCOMPARE(previewText(GitOutput{128, "", "fatal: bad revision\n", QByteArray()}), QString("bad revision"));
  }

  void lineColours() {
    const QString diff = QString::fromUtf8("@@ -1 +1 @@\n-中文行\n+😀 new\n context\n+++ b/x");
    const QList<GitLineColor> colors = previewLineColors(diff);
    // Start, length and kind count UTF-16 units, not bytes. The second line starts at 12, after 11
    // characters and a line feed. In the third the emoji takes two units, so its length is 1 + 2 +
    // 4 = 7. The context line at 25 gets no entry, and "+++ b/x" counts as added because it stands
    // inside a hunk.
    QCOMPARE(colors, QList<GitLineColor>({{0, 11, GitLineKind::hunk},
                                          {12, 4, GitLineKind::removed},
                                          {17, 7, GitLineKind::added},
                                          {34, 7, GitLineKind::added}}));
  }
};

}  // namespace zarp::native_island

QTEST_GUILESS_MAIN(zarp::native_island::PreviewTest)
#include "preview_test.moc"
