// The file outline's rows (list and tree, compaction, order, collapsing),
// the targets of an action on a row, the pin rule of the group headers, and
// the outline's menu states against a real repository.
#include <QTest>

#include "git/git_board.h"
#include "git/git_menus.h"
#include "git/git_outline.h"
#include "git/git_outline_state.h"
#include "git_fixture.h"

namespace zarp::native_island {
namespace {

GitFileChange change(const QString& path, const QString& code = "M", bool staged = false) {
  return GitFileChange{path, std::nullopt, code, staged};
}

// Each visible row as "depth key title".
QStringList describe(const QList<GitOutlineRow>& rows) {
  QStringList lines;
  for (const GitOutlineRow& row : rows) lines.append(QString("%1 %2 %3").arg(row.depth).arg(row.key, row.title));
  return lines;
}

QList<GitOutlineRow> outline(const QList<GitFileChange>& staged, const QList<GitFileChange>& changes, bool tree,
                             const QSet<QString>& collapsed = {}) {
  return flattenGitOutline({makeGitGroup(staged, true, tree), makeGitGroup(changes, false, tree)}, collapsed, tree);
}

int rowOf(const QList<GitOutlineRow>& rows, const QString& key) {
  for (int i = 0; i < rows.size(); ++i) {
    if (rows[i].key == key) return i;
  }
  return -1;
}

QStringList paths(const QList<GitFileChange>& changes) {
  QStringList all;
  for (const GitFileChange& c : changes) all.append(c.id());
  return all;
}

}  // namespace

class OutlineTest : public QObject {
  Q_OBJECT

 private slots:
  void rows_data() {
    QTest::addColumn<QList<GitFileChange>>("changes");
    QTest::addColumn<bool>("tree");
    QTest::addColumn<QStringList>("expected");
    const QStringList empty{"0 i: Staged Changes"};
    QTest::newRow("list in name order") << QList{change("src/b.txt"), change("a.txt"), change("src/a10.txt"),
                                                 change("src/a9.txt")}
                                        << false
                                        << empty + QStringList{"0 w: Changes", "0 w:a.txt a.txt",
                                                               "0 w:src/a9.txt a9.txt", "0 w:src/a10.txt a10.txt",
                                                               "0 w:src/b.txt b.txt"};
    QTest::newRow("a lone deep file: one compacted folder")
        << QList{change("a/b/c/x.txt")} << true
        << empty + QStringList{"0 w: Changes", "1 w:folder:a a/b/c", "2 w:a/b/c/x.txt x.txt"};
    QTest::newRow("a sibling file stops the compaction at a")
        << QList{change("a/b/c/x.txt"), change("a/y.txt")} << true
        << empty + QStringList{"0 w: Changes", "1 w:folder:a a", "2 w:folder:a/b b/c", "3 w:a/b/c/x.txt x.txt",
                               "2 w:a/y.txt y.txt"};
    QTest::newRow("folders first, root files after, case-insensitive")
        << QList{change("Zed.txt"), change("lib/x.c"), change("apple.txt")} << true
        << empty + QStringList{"0 w: Changes", "1 w:folder:lib lib", "2 w:lib/x.c x.c", "1 w:apple.txt apple.txt",
                               "1 w:Zed.txt Zed.txt"};
  }
  void rows() {
    QFETCH(QList<GitFileChange>, changes);
    QFETCH(bool, tree);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(outline({}, changes, tree)), expected);
  }

  void bothGroupsAndCollapsing() {
    // A file in both lists gives two rows with their own keys; the empty
    // staged group still shows, with no files.
    const auto rows = outline({change("a.txt", "M", true)}, {change("a.txt"), change("d/b.txt")}, true);
    QCOMPARE(rows[rowOf(rows, "i:a.txt")].files.size(), 1);
    QVERIFY(rowOf(rows, "w:a.txt") > rowOf(rows, "w:"));
    QCOMPARE(outline({}, {change("a.txt")}, false)[0].files.size(), 0);

    // A collapsed folder hides its files; a collapsed group everything.
    auto folded = outline({}, {change("d/b.txt"), change("a.txt")}, true, {"w:folder:d"});
    QCOMPARE(describe(folded),
             (QStringList{"0 i: Staged Changes", "0 w: Changes", "1 w:folder:d d", "1 w:a.txt a.txt"}));
    QVERIFY(!folded[2].expanded);
    QCOMPARE(folded[2].files.size(), 1);  // still acts on what it holds
    QCOMPARE(outline({}, {change("a.txt")}, false, {"w:"}).size(), 2);
    // List mode shows each file's folder; tree mode does not.
    QCOMPARE(outline({}, {change("d/e/b.txt")}, false)[2].folder, QString("d/e"));
    QCOMPARE(outline({}, {change("d/e/b.txt")}, true)[3].folder, QString());
  }

  void targets() {
    const auto rows = outline({change("s.txt", "A", true)},
                              {change("d/a.txt"), change("d/b.txt"), change("c.txt"), change("x.txt", "!")}, true);
    const int folder = rowOf(rows, "w:folder:d");
    const int a = rowOf(rows, "w:d/a.txt");
    const int c = rowOf(rows, "w:c.txt");
    const int s = rowOf(rows, "i:s.txt");
    // Not selected: only the row itself.
    QCOMPARE(paths(gitOutlineTargets(rows, c, {"w:d/a.txt"})), QStringList{"w:c.txt"});
    // A selected folder and a file inside it act on the file once; the
    // selected staged file is left out of a changes-group action.
    QCOMPARE(paths(gitOutlineTargets(rows, a, {"w:folder:d", "w:d/a.txt", "w:c.txt", "i:s.txt"})),
             (QStringList{"w:d/a.txt", "w:d/b.txt", "w:c.txt"}));
    QCOMPARE(paths(gitOutlineTargets(rows, s, {"w:folder:d", "i:s.txt"})), QStringList{"i:s.txt"});
    // A group acts on its own files, whatever is selected.
    QCOMPARE(gitOutlineTargets(rows, rowOf(rows, "w:"), {"w:c.txt"}).size(), 4);
    QCOMPARE(gitOutlineTargets(rows, folder, {}).size(), 2);
    QVERIFY(gitOutlineTargets(rows, 99, {}).isEmpty());
  }

  void pinRule_data() {
    QTest::addColumn<QList<double>>("tops");
    QTest::addColumn<double>("visibleTop");
    QTest::addColumn<QList<int>>("pinned");
    // Two groups of 22 points; the changes group's row starts at 88.
    const QList<double> tops{0, 88};
    QTest::newRow("at the top nothing pins") << tops << 0.0 << QList<int>{};
    QTest::newRow("exactly half a point above does not pin") << QList<double>{10, 88} << 10.5 << QList<int>{};
    QTest::newRow("a bit more pins the first") << QList<double>{10, 88} << 10.6 << QList<int>{0};
    QTest::newRow("second not yet under the first") << tops << 66.5 << QList<int>{0};
    QTest::newRow("second pins under the first") << tops << 66.6 << QList<int>{0, 1};
    QTest::newRow("a later group is tested even when an earlier one does not pin")
        << QList<double>{50, 10} << 20.0 << QList<int>{1};
  }
  void pinRule() {
    QFETCH(QList<double>, tops);
    QFETCH(double, visibleTop);
    QFETCH(QList<int>, pinned);
    QCOMPARE(gitPinnedGroups(tops, QList<double>(tops.size(), 22.0), visibleTop), pinned);
  }

  void keptAcrossRefreshes() {
    GitOutlineState state;
    GitStatus status;
    status.branch = "main";
    status.changes = {change("d/a.txt"), change("d/b.txt"), change("c.txt")};
    const QString repo = "/r";
    QVERIFY(state.update(status, true, repo));
    auto row = [&](const QString& key) { return rowOf(state.rows(), key); };
    QVERIFY(!state.click(row("w:c.txt"), false, false, 1));
    QVERIFY(!state.click(row("w:d/a.txt"), false, true, 1));  // Control adds
    QCOMPARE(state.selected(), (QSet<QString>{"w:c.txt", "w:d/a.txt"}));

    // Only the branch line changed: no rebuild, the selection stays.
    status.branch = "other";
    status.ahead = 3;
    QVERIFY(!state.update(status, true, repo));

    // A collapsed folder stays collapsed when another file is staged; rows
    // inside it are no longer selected, the others are.
    QVERIFY(state.toggle(row("w:folder:d")));
    QVERIFY(!state.selected().contains("w:d/a.txt"));
    status.staged = {change("s.txt", "A", true)};
    QVERIFY(state.update(status, true, repo));
    QVERIFY(!state.rows()[row("w:folder:d")].expanded);
    QCOMPARE(state.selected(), QSet<QString>{"w:c.txt"});

    // To the list: file rows keep their selection, folders are gone.
    QVERIFY(state.toggle(row("w:folder:d")));
    state.click(row("w:folder:d"), false, true, 1);
    QVERIFY(state.update(status, false, repo));
    QCOMPARE(state.selected(), QSet<QString>{"w:c.txt"});
    QCOMPARE(row("w:folder:d"), -1);

    // Another repository: nothing collapsed, nothing selected, the changes
    // group focused.
    QVERIFY(state.update(status, true, repo));
    QVERIFY(state.toggle(row("w:folder:d")));
    state.click(row("i:s.txt"), false, false, 1);
    QVERIFY(state.focusedGroup());
    QVERIFY(state.update(status, true, QString("/other")));
    QVERIFY(state.selected().isEmpty());
    QVERIFY(!state.focusedGroup());
    QVERIFY(state.rows()[row("w:folder:d")].expanded);
  }

  void clicks() {
    GitOutlineState state;
    GitStatus status;
    status.staged = {change("s1.txt", "A", true), change("t/s2.txt", "M", true)};
    status.changes = {change("d/a.txt"), change("d/b.txt"), change("c.txt")};
    state.update(status, true, QString("/r"));
    auto row = [&](const QString& key) { return rowOf(state.rows(), key); };
    state.click(row("w:c.txt"), false, false, 1);

    // A group header toggles and leaves the selection alone.
    QVERIFY(state.click(row("i:"), false, false, 1));
    QCOMPARE(state.rows().size(), 6);  // the staged header; the changes header, folder d, its two files, c.txt
    QCOMPARE(state.selected(), QSet<QString>{"w:c.txt"});
    QVERIFY(state.focusedGroup());
    QVERIFY(state.click(row("i:"), false, false, 1));

    // A folder: a plain click selects and toggles; the second tap of a
    // double click only selects; Shift or Control select without toggling.
    QVERIFY(state.click(row("w:folder:d"), false, false, 1));
    QVERIFY(!state.rows()[row("w:folder:d")].expanded);
    QVERIFY(!state.click(row("w:folder:d"), false, false, 2));
    QVERIFY(!state.rows()[row("w:folder:d")].expanded);
    QVERIFY(state.toggle(row("w:folder:d")));
    QVERIFY(!state.click(row("w:folder:d"), false, true, 1));
    QVERIFY(state.rows()[row("w:folder:d")].expanded);
    QVERIFY(!state.click(row("w:c.txt"), true, false, 1));  // Shift: the range from the folder
    QCOMPARE(state.selected(), (QSet<QString>{"w:folder:d", "w:d/a.txt", "w:d/b.txt", "w:c.txt"}));

    // Control+A after a click in the staged group: that group only.
    state.click(row("i:s1.txt"), false, false, 1);
    state.selectAllInFocusedGroup();
    QCOMPARE(state.selected(), (QSet<QString>{"i:s1.txt", "i:folder:t", "i:t/s2.txt"}));

    // Right click: a selected row keeps the selection, another is selected alone.
    state.selectForMenu(row("i:t/s2.txt"));
    QCOMPARE(state.selected().size(), 3);
    state.selectForMenu(row("w:c.txt"));
    QCOMPARE(state.selected(), QSet<QString>{"w:c.txt"});
    QVERIFY(!state.focusedGroup());
    state.selectForMenu(row("i:"));  // a group is never selected
    QCOMPARE(state.selected(), QSet<QString>{"w:c.txt"});
  }

  void arrowKeys() {
    GitOutlineState state;
    GitStatus status;
    status.staged = {change("s.txt", "A", true)};
    status.changes = {change("a.txt"), change("b.txt")};
    state.update(status, false, QString("/r"));
    // Down from nothing: the first row that is not a header; headers are
    // stepped over; past the end nothing moves.
    QCOMPARE(state.moveSelection(1, false), 1);
    QCOMPARE(state.moveSelection(1, false), 3);  // over the changes header
    QVERIFY(!state.focusedGroup());
    QCOMPARE(state.moveSelection(1, true), 4);
    QCOMPARE(state.selected(), (QSet<QString>{"w:a.txt", "w:b.txt"}));
    QCOMPARE(state.moveSelection(1, false), -1);
    QCOMPARE(state.moveSelection(-1, false), 3);
    QCOMPARE(state.selected(), QSet<QString>{"w:a.txt"});
  }

  void reveal_data() {
    QTest::addColumn<double>("rowTop");
    QTest::addColumn<bool>("group");
    QTest::addColumn<double>("visibleTop");
    QTest::addColumn<double>("expected");
    // A view 100 points tall, rows 22 tall, two headers (44 points) pinned.
    QTest::newRow("a row in view stays") << 150.0 << false << 100.0 << 100.0;
    QTest::newRow("a row under the pinned headers comes out below them") << 120.0 << false << 100.0 << 76.0;
    QTest::newRow("never above the top") << 10.0 << false << 30.0 << 0.0;
    QTest::newRow("a group row is not moved for the headers") << 120.0 << true << 100.0 << 100.0;
    QTest::newRow("a row below the view scrolls up to it") << 200.0 << false << 100.0 << 122.0;
  }
  void reveal() {
    QFETCH(double, rowTop);
    QFETCH(bool, group);
    QFETCH(double, visibleTop);
    QFETCH(double, expected);
    QCOMPARE(gitRevealOffset(rowTop, 22, group, visibleTop, 100, 44), expected);
  }

  void fileMenu() {
    testing::GitSandbox sandbox;
    const QString repo = sandbox.newRepository("menu");
    sandbox.write(repo, "new.txt", "n");
    testing::TestBoard b(sandbox, repo);
    QStringList opened;
    GitMenuHooks hooks;
    hooks.openFile = [&](const QString& file) { opened.append(file); };
    auto rows = outline(b.board.status()->staged, b.board.status()->changes, false);
    GitOutlineRow file = rows[rowOf(rows, "w:new.txt")];
    GitMenu menu = gitFileMenu(b.board, file, file.files, hooks);
    QStringList titles;
    for (const GitMenuItem& item : menu)
      titles.append(item.separator ? "-" : item.title + (item.enabled ? "" : " (off)"));
    // No commit yet: the file at HEAD cannot be opened.
    QCOMPARE(titles, (QStringList{"Open Changes", "Open File", "Open File (HEAD) (off)", "-", "Discard Changes…",
                                  "Stage Changes", "Add to .gitignore", "-", "Show in File Manager"}));
    menu[1].run();
    QCOMPARE(opened, QStringList{repo + "/new.txt"});

    // A group offers only its stage, discard and ignore entries; a
    // conflicted change among the targets turns discard off.
    GitOutlineRow group = rows[rowOf(rows, "w:")];
    QList<GitFileChange> withConflict = group.files + QList{change("c.txt", "!")};
    menu = gitFileMenu(b.board, group, withConflict, hooks);
    QCOMPARE(menu.size(), 3);
    QVERIFY(!menu[0].enabled);
    QVERIFY(menu[1].enabled);

    // Chosen after the repository changed: the note, and nothing opens.
    menu = gitFileMenu(b.board, file, file.files, hooks);
    b.board.setManualRepos({});
    QVERIFY(b.refresh());
    menu[1].run();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(b.board.note(), QString("The repository changed. Select files again"));
  }

  void settingsMenu() {
    testing::GitSandbox sandbox;
    SettingsStore store(sandbox.root() + "/settings.ini");
    IslandGitBoard board(store);
    board.setSmartCommitPolicy(GitFallbackPolicy::never);
    board.setAiUnstagedPolicy(GitFallbackPolicy::always);
    GitMenu menu = gitSettingsMenu(board);
    QCOMPARE(menu[0].title, QString("Commit Without Staged Files"));
    QCOMPARE(menu[1].title, QString("AI Summary Without Staged Files"));
    auto checkedTitle = [](const GitMenuItem& picker) {
      for (const GitMenuItem& item : picker.submenu) {
        if (item.checked) return item.title;
      }
      return QString();
    };
    QCOMPARE(checkedTitle(menu[0]), QString("Staged Files Only"));
    QCOMPARE(checkedTitle(menu[1]), QString("Always Summarize All Changes"));
    QCOMPARE(menu[0].submenu[0].title, QString("Ask Each Time"));
    QCOMPARE(menu[1].submenu[0].title, QString("Ask Each Time"));
    menu[0].submenu[1].run();
    QCOMPARE(board.smartCommitPolicy(), GitFallbackPolicy::always);
    // The choice is stored: a new board on the same file reads it back.
    IslandGitBoard again(store);
    QCOMPARE(again.smartCommitPolicy(), GitFallbackPolicy::always);

    // The commit button's menu: nothing staged, no commit of staged changes;
    // the toggle flips the stored setting.
    GitMenu commitMenu = gitCommitButtonMenu(board);
    QCOMPARE(commitMenu[0].title, QString("Commit Staged Changes"));
    QVERIFY(!commitMenu[0].enabled);
    QVERIFY(commitMenu[3].checkable && !commitMenu[3].checked);
    commitMenu[3].run();
    QVERIFY(board.aiAllChanges());
    QVERIFY(gitCommitButtonMenu(board)[3].checked);
  }
};

}  // namespace zarp::native_island

QTEST_GUILESS_MAIN(zarp::native_island::OutlineTest)
#include "outline_test.moc"
