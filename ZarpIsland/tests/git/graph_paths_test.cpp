// The history graph's lanes, the path guards and ignore lines (checked
// against git's own reading of them), and the tab's identity.
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include "git/git_history_row.h"
#include "git/git_parsers.h"
#include "git/git_paths.h"
#include "git_fixture.h"
#include "shared/ages.h"

namespace zarp::native_island {
namespace {

using testing::GitSandbox;
using Edges = QList<GitGraphEdge>;

QList<GitGraphRow> rowsOf(const QList<QPair<QString, QStringList>>& commits) { return buildGraphRows(commits); }

}  // namespace

class GraphPathsTest : public QObject {
  Q_OBJECT

 private slots:
  // Labels stay whole up to 16 characters and authors up to 12. The rows sit on both sides of each
  // limit, so a limit that is off by one fails.
  void rowTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("author");
    QTest::newRow("short") << "main"
                           << "main"
                           << "main";
    QTest::newRow("12 characters: an author still whole") << "abcdefghijkl"
                                                          << "abcdefghijkl"
                                                          << "abcdefghijkl";
    // Five characters, the ellipsis and the last six make exactly 12, so the shortened author
    // fills its limit.
    QTest::newRow("13 characters") << "abcdefghijklm"
                                   << "abcdefghijklm" << QString::fromUtf8("abcde…hijklm");
    QTest::newRow("16 characters: a label still whole") << "feature/abcdefgh"
                                                        << "feature/abcdefgh" << QString::fromUtf8("featu…cdefgh");
    // Seven characters, the ellipsis and the last eight make 16 for the label. The end gets one
    // character more than the start in both forms.
    QTest::newRow("17 characters") << "feature/abcdefghi" << QString::fromUtf8("feature…bcdefghi")
                                   << QString::fromUtf8("featu…defghi");
  }
  void rowTexts() {
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(QString, author);
    QCOMPARE(gitRefLabelText(text), label);
    QCOMPARE(gitAuthorText(text), author);
  }

  void rowLabelsAndTip() {
    GitCommit commit;
    commit.hash = QString(40, 'a');
    commit.subject = "Fix it";
    commit.author = "Ada";
    commit.date = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
    // The tooltip starts with the first seven characters of the hash. The day goes through dayKey
    // here too, so the test does not fix its format or time zone.
    QCOMPARE(gitCommitTip(commit), "aaaaaaa  Fix it\nAda · " + dayKey(commit.date));
    commit.refs = {{"main", GitRef::Kind::head}, {"origin/main", GitRef::Kind::remote}, {"v1", GitRef::Kind::tag}};
    // Three names: two labels, all three in the tooltip.
    QCOMPARE(gitRowLabels(commit).size(), 2);
    QVERIFY(gitCommitTip(commit).endsWith("\nmain, origin/main, v1"));
  }

  void graphLanes() {
    struct Case {
      const char* name;
      QList<QPair<QString, QStringList>> commits;
      QList<GitGraphRow> rows;
    };
    // A row holds the commit's lane, the edges coming in from above, the edges leaving below, and
    // the number of lanes it needs. Each edge is a pair of lanes, upper then lower. In "merge", M
    // sits in lane 0 and sends {0, 0} to X and {0, 1} to Y. Y keeps lane 1 although lane 0 already
    // waits for X, and the two meet only at X, through {0, 0} and {1, 0}.
    const Case cases[] = {
        {"straight line",
         {{"C", {"B"}}, {"B", {"A"}}, {"A", {}}},
         {{0, {}, {{0, 0}}, 1}, {0, {{0, 0}}, {{0, 0}}, 1}, {0, {{0, 0}}, {}, 1}}},
        {"merge",
         {{"M", {"X", "Y"}}, {"Y", {"X"}}, {"X", {}}},
         {{0, {}, {{0, 0}, {0, 1}}, 2}, {1, {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}, 2}, {0, {{0, 0}, {1, 0}}, {}, 2}}},
        {"two tips on one parent",
         {{"C1", {"A"}}, {"C2", {"A"}}, {"A", {}}},
         {{0, {}, {{0, 0}}, 1}, {1, {{0, 0}}, {{0, 0}, {1, 1}}, 2}, {0, {{0, 0}, {1, 0}}, {}, 2}}},
        {"single root", {{"R", {}}}, {{0, {}, {}, 1}}},
        {"cut off parent", {{"C", {"B"}}, {"B", {"outside"}}}, {{0, {}, {{0, 0}}, 1}, {0, {{0, 0}}, {{0, 0}}, 1}}},
        {"unrelated roots", {{"R1", {}}, {"R2", {}}}, {{0, {}, {}, 1}, {0, {}, {}, 1}}},
        // Three parents: the third opens a lane after the second's.
        {"octopus",
         {{"O", {"A", "B", "C"}}, {"C", {}}, {"B", {}}, {"A", {}}},
         {{0, {}, {{0, 0}, {0, 1}, {0, 2}}, 3},
          {2, {{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 1}}, 3},
          {1, {{0, 0}, {1, 1}}, {{0, 0}}, 2},
          {0, {{0, 0}}, {}, 1}}},
    };
    // Lanes are given back when a line ends. In "octopus" the root C closes lane 2, so the next
    // row needs two lanes and the last one needs one. For "unrelated roots" R2 starts again in
    // lane 0. A parent that is not in the list still gets its edge down, so the line runs off the
    // end instead of stopping.
    for (const Case& c : cases) {
      QList<GitGraphRow> rows = rowsOf(c.commits);
      QVERIFY2(rows == c.rows, c.name);
    }
    QCOMPARE(rowsOf({}), QList<GitGraphRow>());
  }

  void pathGuards() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("guarded");
    QDir().mkpath(sandbox.root() + "/outside");
    // Three links for three cases: a folder outside the repository, a single file outside it, and
    // a folder that stays inside.
    QVERIFY(QFile::link(sandbox.root() + "/outside", repo + "/link"));
    QVERIFY(QFile::link(sandbox.root() + "/outside/target", repo + "/file-link"));
    QDir().mkpath(repo + "/inner");
    QVERIFY(QFile::link(repo + "/inner", repo + "/inner-link"));
    // The two guards are independent. "inside" tells whether repositoryFilePath accepts the path,
    // which depends on the links on disk; "ignore" is the line ignorePattern builds from the text
    // alone.
    struct Case {
      QString path;
      bool inside;
      std::optional<QString> ignore;
    };
    const Case cases[] = {
        {"src/main.c", true, "/src/main.c"},
        {"my file#1.txt", true, "/my\\ file\\#1.txt"},
        {"a/[x]/b?.log", true, "/a/\\[x\\]/b\\?.log"},
        {"!important", true, "/\\!important"},
        {"back\\slash*", true, "/back\\\\slash\\*"},
        {"./a.txt", false, "/./a.txt"},
        {"a/../../etc/passwd", false, std::nullopt},
        {"/etc/hosts", false, std::nullopt},
        {"", false, std::nullopt},
        {"line\nfeed", true, std::nullopt},
        {"carriage\rreturn", true, std::nullopt},
        {QString("nul") + QChar(0), false, std::nullopt},
        {"link/file.txt", false, "/link/file.txt"},
        {"file-link", true, "/file-link"},
        {"inner-link/x", true, "/inner-link/x"},
        {"gone/folder/file", true, "/gone/folder/file"},
    };
    for (const Case& c : cases) {
      std::optional<QString> path = repositoryFilePath(repo, c.path);
      QVERIFY2(path.has_value() == c.inside, qPrintable(c.path));
      // The result is the plain join of root and path. Links are followed for the check but not
      // replaced in the answer.
      if (path) QCOMPARE(*path, repo + "/" + c.path);
      QCOMPARE(ignorePattern(c.path), c.ignore);
    }
    // The repository reached through a link of its own is still the root.
    QVERIFY(QFile::link(repo, sandbox.root() + "/repo-link"));
    QVERIFY(repositoryFilePath(sandbox.root() + "/repo-link", "src/main.c").has_value());
  }

  // git reads every escaped line as exactly the one path it came from.
  void ignoreLinesMatchOnlyTheirPath() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("ignored");
    const QStringList names{"my file#1.txt", "a/[x]/b?.log", "!important", "star*", "sub/ tail"};
    // Each decoy sits close to the name at the same position. Without escaping, "a/[x]/b?.log"
    // would match "a/x/b1.log" and "star*" would match "starry".
    const QStringList decoys{"my file", "a/x/b1.log", "important", "starry", "sub/tail"};
    QString lines;
    for (const QString& name : names) {
      sandbox.write(repo, name, "x");
      lines += *ignorePattern(name) + "\n";
    }
    for (const QString& name : decoys) sandbox.write(repo, name, "x");
    sandbox.write(repo, ".gitignore", lines.toUtf8());
    // With -z git prints paths unquoted and ends each with a zero byte. Listing all untracked
    // files keeps git from folding "a" and "sub" into one entry per folder, which would hide the
    // single files.
    GitOutput status = runGit({"status", "--porcelain=v1", "-z", "--untracked-files=all"}, repo, true);
    GIT_OK(status);
    for (const QString& name : names) QVERIFY2(!status.out.contains("?? " + name + QChar(0)), qPrintable(name));
    for (const QString& name : decoys) QVERIFY2(status.out.contains("?? " + name + QChar(0)), qPrintable(name));
  }

  void bytesAndTab() {
    // The size of 4 is given because the zero byte would otherwise end the literal after "ab".
    QVERIFY(dataContainsByte(0, QByteArray("ab\0c", 4)));
    QVERIFY(!dataContainsByte(0, QByteArray("abc")));
    QVERIFY(!dataContainsByte(0, QByteArray()));
    QCOMPARE(gitTabIndex, 8);
    QCOMPARE(gitTabGlyph().size(), 9);
    // The glyph is a square of nine rows with nine cells each, so a row that is too short or too
    // long fails here.
    for (const QString& row : gitTabGlyph()) QCOMPARE(row.size(), 9);
    QCOMPARE(gitTabGlyph()[6], QString("..##....."));
  }
};

}  // namespace zarp::native_island

QTEST_GUILESS_MAIN(zarp::native_island::GraphPathsTest)
#include "graph_paths_test.moc"
