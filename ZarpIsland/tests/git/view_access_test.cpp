// What assistive technology and the island's probe learn of the file
// outline and the composer: the panel's real views, loaded over a board on
// a real repository with a staged and a changed file, read through Qt's
// accessibility interfaces. The ctest runs it once per island language.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include "../language_under_test.h"

#include <memory>

#include "git/git_board_view.h"
#include "git_fixture.h"
#include "model/settings_store.h"
#include "panel_views.h"
#include "shared/language.h"

namespace zarp::native_island {

using testing::GitSandbox;
using testing::PanelViews;

namespace {

// The item named `name` at or under `item`, as the probe finds it.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (item == nullptr) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

struct Spoken {
  QAccessible::Role role;
  QString name;
  QString description;
};

// The island's two languages; the suite runs in the one its LANGUAGE names.
QString say(const char* en, const char* zh) { return QString::fromUtf8(islandEnglish() ? en : zh); }

}  // namespace

class ViewAccessTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { use_language_under_test(); }
  void outlineAndComposerSpeak() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("spoken");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.commitFile(repo, "b.txt", "b\n", "second");
    sandbox.write(repo, "a.txt", "staged\n");
    GIT_OK(sandbox.git(repo, {"add", "a.txt"}));
    sandbox.write(repo, "b.txt", "changed\n");

    SettingsStore store(sandbox.root() + "/settings.ini");
    IslandGitBoard board(store);
    GitBoardView view(board, nullptr);
    board.setManualRepos({repo});
    board.refresh();
    QVERIFY(QTest::qWaitFor([&] { return board.loaded() && !board.working() && !board.refreshing(); }, 20000));
    QCOMPARE(view.staged().size(), 1);
    QCOMPARE(view.changes().size(), 1);

    PanelViews views(view);
    const auto filesView = views.load("git/GitFilesList.qml", {420, 300});
    QQuickView& files = *filesView;
    QVERIFY2(files.status() == QQuickView::Ready, qPrintable(files.errors().value(0).toString()));
    files.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));

    auto spoken = [&](QQuickItem* root, const QString& name) -> std::optional<Spoken> {
      QQuickItem* item = findItem(root, name);
      if (item == nullptr) return std::nullopt;
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
      if (face == nullptr) return std::nullopt;
      return Spoken{face->role(), face->text(QAccessible::Name), face->text(QAccessible::Description)};
    };

    const struct {
      const char* objectName;
      QAccessible::Role role;
      QString name;
      QString description;
    } cases[] = {
        {"git-files-outline", QAccessible::List, say("Source control files", "源代码管理文件"), ""},
        // The group counts: named by their group, the tooltip telling the number.
        {"git-count-staged", QAccessible::StaticText, say("Staged Changes", "已暂存的更改"),
         say("1 files", "1 个文件")},
        {"git-count-changes", QAccessible::StaticText, say("Changes", "更改"), say("1 files", "1 个文件")},
        // A group's stage button names the whole group; its glyph means the same as a file's.
        {"git-stage-i:", QAccessible::Button, say("Unstage All Changes", "取消暂存所有更改"),
         say("Unstage Changes", "取消暂存更改")},
        {"git-stage-w:", QAccessible::Button, say("Stage All Changes", "暂存所有更改"),
         say("Stage Changes", "暂存更改")},
        {"git-stage-i:a.txt", QAccessible::Button, say("Unstage Changes", "取消暂存更改"),
         say("Unstage Changes", "取消暂存更改")},
        {"git-stage-w:b.txt", QAccessible::Button, say("Stage Changes", "暂存更改"), say("Stage Changes", "暂存更改")},
        {"git-open-w:b.txt", QAccessible::Button, say("Open File", "打开文件"), say("Open File", "打开文件")},
        // A file row: its name, and its path as the tooltip says it.
        {"git-row-w:b.txt", QAccessible::ListItem, "b.txt", "b.txt"},
    };
    for (const auto& expected : cases) {
      const auto got = spoken(files.rootObject(), expected.objectName);
      QVERIFY2(got.has_value(), expected.objectName);
      QCOMPARE(got->role, expected.role);
      QCOMPARE(got->name, expected.name);
      QCOMPARE(got->description, expected.description);
    }

    // Pressing a stage button through assistive technology stages the file.
    QAccessibleInterface* stageB =
        QAccessible::queryAccessibleInterface(findItem(files.rootObject(), "git-stage-w:b.txt"));
    QVERIFY(stageB != nullptr && stageB->actionInterface() != nullptr);
    stageB->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(
        QTest::qWaitFor([&] { return !board.working() && !board.refreshing() && view.staged().size() == 2; }, 20000));
    QVERIFY(QTest::qWaitFor([&] { return findItem(files.rootObject(), "git-stage-i:b.txt") != nullptr; }));
    QCOMPARE(spoken(files.rootObject(), "git-count-staged")->description, say("2 files", "2 个文件"));

    // The composer: its message editor and the glyph-only generate button.
    const auto composerView = views.load("git/GitComposer.qml", {420, 120}, false);
    QQuickView& composer = *composerView;
    QVERIFY2(composer.status() == QQuickView::Ready, qPrintable(composer.errors().value(0).toString()));
    QVERIFY(findItem(composer.rootObject(), "git-commit-composer") != nullptr);
    const auto editor = spoken(composer.rootObject(), "git-message-editor");
    QVERIFY(editor.has_value());
    QCOMPARE(editor->role, QAccessible::EditableText);
    QCOMPARE(editor->name, say("Commit Message", "提交说明"));
    const auto generate = spoken(composer.rootObject(), "git-generate-message");
    QVERIFY(generate.has_value());
    QCOMPARE(generate->role, QAccessible::Button);
    QCOMPARE(generate->name, say("Generate Commit Message", "生成提交说明"));

    // The whole panel loads with every view's texts; the history toggle
    // tells its state, the chip its repository, a history row its commit.
    view.setShowsHistory(false);
    const auto panelView = views.load("git/GitPanel.qml", {520, 520});
    QQuickView& panel = *panelView;
    QVERIFY2(panel.status() == QQuickView::Ready, qPrintable(panel.errors().value(0).toString()));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const auto collapsed = spoken(panel.rootObject(), "git-history-toggle");
    QVERIFY(collapsed.has_value());
    QCOMPARE(collapsed->name, say("GRAPH", "图谱"));
    QCOMPARE(collapsed->description, say("Collapsed", "已收起"));
    view.setShowsHistory(true);
    QCOMPARE(spoken(panel.rootObject(), "git-history-toggle")->description, say("Expanded", "已展开"));
    const auto chip = spoken(panel.rootObject(), "git-chip-spoken");
    QVERIFY(chip.has_value());
    QCOMPARE(chip->name, QString("spoken"));
    QVERIFY(chip->description.startsWith(repo + "\n"));
    const QString head = view.commits().value(0).toMap()["hash"].toString();
    QVERIFY(QTest::qWaitFor([&] { return findItem(panel.rootObject(), "git-history-" + head) != nullptr; }));
    QCOMPARE(spoken(panel.rootObject(), "git-history-" + head)->name, QString("second"));
    QCOMPARE(spoken(panel.rootObject(), "git-settings")->name, say("Git Settings", "Git 设置"));
    QCOMPARE(spoken(panel.rootObject(), "git-add-repository")->name, say("Add Git Project", "添加 Git 项目"));
    panel.hide();
  }
};

}  // namespace zarp::native_island

QTEST_MAIN(zarp::native_island::ViewAccessTest)
#include "view_access_test.moc"
