// Stage, unstage, discard with recovery copies, and .gitignore lines, on
// real repositories with the program's private umask in force.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

#include "git/git_board.h"
#include "git/git_changes.h"
#include "git/git_parsers.h"
#include "git_fixture.h"
#include "model/settings_store.h"
#include "zarp/base/fs.h"

namespace zarp::native_island {
namespace {

using testing::GitSandbox;

// Stages, unstages, discards and ignores files in sandbox repositories, then compares status, file
// contents and permission bits. Some tests call functions such as discardWorkingChanges directly
// and check the returned GitOutput; others go through Board, which scans a repository on
// construction and has to settle after an action before its status or note is read. Selections are
// GitFileChange values, either looked up in the scanned status or built by hand to describe
// entries that the status would not give. The umask set in initTestCase belongs to the whole
// process, so it stays in force for the tests that follow.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// lstat describes a link itself rather than its target. The mask keeps only the nine permission
// bits, so results compare directly with values like 0644; 0 means the path could not be read.
mode_t modeOf(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Holds a settings store and a board over one repository. Once constructed, it has been through a
// first scan, so change() can look entries up straight away.
struct Board {
  explicit Board(const GitSandbox& sandbox, const QString& repo)
      : store(sandbox.root() + "/settings.ini"), board(store) {
    board.setManualRepos({repo});
    board.refresh();
    settle();
  }
  // Keeps the event loop running while it waits, for up to 20 seconds. Both flags have to be down,
  // since an operation and a scan are separate activities; false means the time ran out.
  bool settle() {
    return QTest::qWaitFor([&] { return !board.refreshing() && !board.working(); }, 20000);
  }
  // Searches either the staged or the unstaged list. A path that is not listed yields an entry
  // whose path says so, and a failing comparison then shows which file was missing.
  GitFileChange change(const QString& path, bool staged = false) const {
    for (const GitFileChange& c : staged ? board.status()->staged : board.status()->changes) {
      if (c.path == path) return c;
    }
    return GitFileChange{"<not in status> " + path, std::nullopt, "", staged};
  }
  // Declared before the board because the board is constructed from it. Members are destroyed in
  // reverse order, so the store also outlives the board.
  SettingsStore store;
  IslandGitBoard board;
};

// Takes the origin last, as only renames need it; the struct itself has it in second place.
GitFileChange change(const QString& path, const QString& code, bool staged,
                     std::optional<QString> origin = std::nullopt) {
  return {path, origin, code, staged};
}

}  // namespace

class ChangesTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the other tests. 022 plays the user's mask and is set first, so the results
  // do not depend on the machine. The 0644 expected later follows from it: 0666 without the bits
  // of 022 is 0644, whereas 077 would leave 0600.
  void initTestCase() {
    ::umask(022);
    make_new_files_private();
  }

  // Checks the git command line alone, without a repository. The second argument selects
  // unstaging, the third a repository that has no commits yet.
  void indexArgumentsTable() {
    using Args = std::optional<QStringList>;
    // One staged rename, listed twice, and one unstaged edit: enough to show both the removal of
    // duplicates and the filtering by side.
    const QList<GitFileChange> selection{change("new", "R", true, "old"), change("new", "R", true, "old"),
                                         change("w", "M", false)};
    // The rename contributes its new and its old path, once each, and "w" drops out because it is
    // not staged. --literal-pathspecs stops git from treating characters such as * in a file name
    // as a pattern.
    QCOMPARE(indexArguments(selection, true, false),
             Args({"--literal-pathspecs", "restore", "--staged", "--", "new", "old"}));
    // Without a commit there is no HEAD to restore the index from, so the entries are taken out of
    // the index with rm --cached, which leaves the files on disk.
    QCOMPARE(indexArguments(selection, true, true),
             Args({"--literal-pathspecs", "rm", "--cached", "-q", "--", "new", "old"}));
    QCOMPARE(indexArguments(selection, false, false), Args({"--literal-pathspecs", "add", "--", "w"}));
    // No entry is staged, so there is nothing to unstage. The result is nullopt rather than a
    // command without paths.
    QCOMPARE(indexArguments({change("w", "M", false)}, true, false), std::nullopt);
  }

  void stageAndUnstage() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("stage");
    sandbox.commitFile(repo, "old name", "x\n", "first");
    // The new name is also a valid glob, so the steps below work only if paths are taken
    // literally.
    GIT_OK(sandbox.git(repo, {"mv", "old name", "[new]*"}));
    sandbox.write(repo, "untracked ?.txt", "u");
    Board b(sandbox, repo);
    QCOMPARE(b.board.status()->staged.size(), 1);
    // Unstaging the rename gives both paths back to the index's old state.
    b.board.stageChanges({b.change("[new]*", true)}, true);
    QVERIFY(b.settle());
    QVERIFY(b.board.status()->staged.isEmpty());
    QCOMPARE(b.board.note(), std::nullopt);
    // The old name is not selected, so its deletion stays unstaged and exactly two entries end up
    // staged.
    b.board.stageChanges({b.change("untracked ?.txt"), b.change("[new]*")}, false);
    QVERIFY(b.settle());
    QCOMPARE(b.board.status()->staged.size(), 2);

    // A selection the status no longer lists runs nothing.
    const int scans = b.board.scansStarted();
    // Neither work nor a scan may have begun when the call returns, which is why both are checked
    // without a settle.
    b.board.stageChanges({change("gone.txt", "M", false)}, false);
    QVERIFY(!b.board.working());
    QCOMPARE(b.board.scansStarted(), scans);
  }

  void unstageInARepositoryWithoutCommits() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("unborn");
    sandbox.write(repo, "a.txt", "a");
    GIT_OK(sandbox.git(repo, {"add", "a.txt"}));
    Board b(sandbox, repo);
    // HEAD does not exist yet, so this exercises the rm --cached form. The file survives on disk
    // and comes back as "U", untracked.
    b.board.stageChanges({b.change("a.txt", true)}, true);
    QVERIFY(b.settle());
    QCOMPARE(b.board.note(), std::nullopt);
    QVERIFY(b.board.status()->staged.isEmpty());
    QCOMPARE(b.board.status()->changes, QList<GitFileChange>({change("a.txt", "U", false)}));
  }

  // Follows one discard of four kinds of change: an edited file, an untracked one, a deleted one
  // and a dangling link. First come the prompt, then the recovery folder, then the repository.
  void discardKeepsRecoveryCopies() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("discard");
    sandbox.commitFile(repo, "dir/tracked.txt", "original\n", "first");
    sandbox.commitFile(repo, "deleted.txt", "gone\n", "second");
    sandbox.write(repo, "dir/tracked.txt", "edited\n");
    sandbox.write(repo, "new file.txt", "fresh\n");
    QVERIFY(QFile::remove(repo + "/deleted.txt"));
    // The target does not exist, so a copy that followed the link would fail; the link itself has
    // to be copied.
    QVERIFY(QFile::link("/nonexistent/target", repo + "/dangling"));
    Board b(sandbox, repo);
    const QList<GitFileChange> selection{b.change("dir/tracked.txt"), b.change("new file.txt"), b.change("deleted.txt"),
                                         b.change("dangling")};
    // This only raises the question. Work starts with the answer, which has to carry the prompt's
    // id.
    b.board.confirmDiscard(selection);
    QVERIFY(b.board.prompt());
    QCOMPARE(b.board.prompt()->title, QString("Discard working changes in 4 files?"));
    QVERIFY(b.board.prompt()->destructive);
    b.board.answer(b.board.prompt()->id, GitFallbackChoice::yes);
    QVERIFY(b.board.working());
    QVERIFY(b.settle());
    QCOMPARE(b.board.note(), std::optional<QString>("Discarded working changes in 4 files; recovery copies saved"));
    QVERIFY(b.board.recoveryPath().has_value());
    const QString folder = *b.board.recoveryPath();
    QVERIFY(folder.startsWith(sandbox.root() + "/.local/share/"));
    QVERIFY(folder.contains("/Git Recovery/"));
    // Equal to its own upper-case form, so the folder's name contains no lower-case letters.
    QCOMPARE(QFileInfo(folder).fileName(), QFileInfo(folder).fileName().toUpper());
    QCOMPARE(readAll(folder + "/files/dir/tracked.txt"), QByteArray("edited\n"));
    QCOMPARE(readAll(folder + "/files/new file.txt"), QByteArray("fresh\n"));
    QVERIFY(!QFileInfo::exists(folder + "/files/deleted.txt"));
    QCOMPARE(QFileInfo(folder + "/files/dangling").symLinkTarget(), QString("/nonexistent/target"));
    // The parent folder is open to its owner only, which keeps other users away from the copies
    // below it.
    QCOMPARE(modeOf(QFileInfo(folder).path()), mode_t(0700));
    QJsonObject manifest = QJsonDocument::fromJson(readAll(folder + "/recovery.json")).object();
    QCOMPARE(manifest["repository"].toString(), repo);
    // The manifest keeps the order of the selection and also names deleted.txt, for which there
    // was no content to copy.
    QCOMPARE(manifest["paths"].toArray().toVariantList(),
             QVariantList({"dir/tracked.txt", "new file.txt", "deleted.txt", "dangling"}));
    QVERIFY(manifest["created"].toString().endsWith('Z'));
    // Restored with the user's umask, not the program's 077.
    QCOMPARE(readAll(repo + "/dir/tracked.txt"), QByteArray("original\n"));
    QCOMPARE(modeOf(repo + "/dir/tracked.txt"), mode_t(0644));
    QCOMPARE(readAll(repo + "/deleted.txt"), QByteArray("gone\n"));
    QVERIFY(!QFileInfo::exists(repo + "/new file.txt"));
    // exists() follows links and would be false for a dangling one even if it were still there, so
    // the link itself is tested.
    QVERIFY(!QFileInfo(repo + "/dangling").isSymLink());
    QVERIFY(b.board.status()->changes.isEmpty());
  }

  // Calls discardWorkingChanges directly with entries it has to turn down, then with a link that
  // it has to accept.
  void discardRefusals() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("refuse");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    QDir().mkpath(repo + "/folder/inner");
    QDir().mkpath(sandbox.root() + "/outside");
    // By its text "escape/x" lies inside the repository, but through this link it leads outside.
    QVERIFY(QFile::link(sandbox.root() + "/outside", repo + "/escape"));
    QVERIFY(QFile::link(repo + "/folder", repo + "/folder-link"));
    struct Case {
      const char* name;
      GitFileChange change;
      const char* error;
    };
    const Case cases[] = {
        {"staged", change("a.txt", "M", true), "These paths or unresolved conflicts cannot be discarded"},
        {"conflict", change("a.txt", "!", false), "These paths or unresolved conflicts cannot be discarded"},
        {"escape", change("escape/x", "U", false), "These paths or unresolved conflicts cannot be discarded"},
        {"folder", change("folder", "M", false),
         "Directories and submodules cannot be discarded here. Open the repository to handle them"},
    };
    for (const Case& c : cases) {
      const QString folder = sandbox.root() + "/recovery/" + c.name;
      // Each bad entry travels with an acceptable a.txt, which shows that one bad entry refuses
      // the whole selection rather than being skipped.
      GitOutput output = discardWorkingChanges({change("a.txt", "M", false), c.change}, repo, folder);
      QCOMPARE(output.code, 1);
      QCOMPARE(output.err, QString(c.error));
      QVERIFY2(!QFileInfo::exists(folder), c.name);  // refused before anything is made
    }
    QCOMPARE(discardWorkingChanges({}, repo, sandbox.root() + "/r").err,
             QString("These paths or unresolved conflicts cannot be discarded"));
    // A link to a folder is a file to the discard: copied and removed as a link.
    const QString folder = sandbox.root() + "/recovery/link";
    GIT_OK(discardWorkingChanges({change("folder-link", "U", false)}, repo, folder));
    QVERIFY(QFileInfo(folder + "/files/folder-link").isSymLink());
    // exists() follows the link, and its target is still there, so false can only mean that the
    // link was removed.
    QVERIFY(!QFileInfo(repo + "/folder-link").exists());
    QVERIFY(QFileInfo::exists(repo + "/folder/inner"));
  }

  // A restore that fails still leaves its copies reachable.
  void aFailedRestoreKeepsTheRecoveryFolder() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("failing");
    sandbox.commitFile(repo, "a.txt", "a\n", "first");
    sandbox.write(repo, "untracked.txt", "u\n");
    Board b(sandbox, repo);
    // Code "M" presents an untracked file as a tracked one. The discard therefore tries to restore
    // it, and git knows no such path. Calling discardChanges directly skips the prompt.
    b.board.discardChanges({change("untracked.txt", "M", false)});
    QVERIFY(b.settle());
    QVERIFY(b.board.note().has_value());
    QVERIFY(b.board.note()->contains("did not match"));
    QVERIFY(b.board.recoveryPath().has_value());
    QCOMPARE(readAll(*b.board.recoveryPath() + "/files/untracked.txt"), QByteArray("u\n"));
    // The copy was made before the restore was tried, and the failure left the original in place,
    // so the content now exists twice.
    QVERIFY(QFileInfo::exists(repo + "/untracked.txt"));
  }

  // An answer counts only if its id belongs to the open prompt and the prompt's repository is
  // still the selected one.
  void answersThatNoLongerFitAreDropped() {
    GitSandbox sandbox;
    const QString first = sandbox.newRepository("first");
    const QString second = sandbox.newRepository("second");
    sandbox.write(first, "u.txt", "u");
    Board b(sandbox, first);
    b.board.setManualRepos({first, second});
    b.board.refresh();
    QVERIFY(b.settle());
    b.board.confirmDiscard({b.change("u.txt")});
    const QUuid id = b.board.prompt()->id;
    b.board.answer(QUuid::createUuid(), GitFallbackChoice::yes);  // another prompt's answer
    QVERIFY(b.board.prompt());
    b.board.answer(id, GitFallbackChoice::cancel);
    QVERIFY(!b.board.prompt() && !b.board.working());
    b.board.confirmDiscard({b.change("u.txt")});
    // Keeps a copy, because selecting the other repository clears the board's own prompt.
    auto prompt = b.board.prompt();
    b.board.select(second);  // clears the prompt: its card is gone
    QVERIFY(!b.board.prompt());
    // Putting the old prompt back makes its id valid again, so only the changed repository is left
    // as a reason to drop the answer.
    b.board.setPrompt(prompt);
    b.board.answer(prompt->id, GitFallbackChoice::yes);
    QVERIFY(!b.board.working());
    QVERIFY(b.settle());
    QVERIFY(QFileInfo::exists(first + "/u.txt"));
  }

  void gitignoreLines() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("ignore");
    struct Case {
      const char* name;
      QByteArray before;
      QStringList paths;
      QByteArray after;
    };
    // A leading slash ties a pattern to the repository root, and a backslash makes special
    // characters literal: "a#b[1].log" becomes "/a\#b\[1\].log". A last line without an end gets
    // one first, or "*.o" and "/x" would run together. In the CRLF case "/x" is already present
    // and "y" is given twice, so a single "/y" is added, with the file's own line ending.
    const Case cases[] = {
        {"new file", "<none>", {"build out/", "a#b[1].log"}, "/build\\ out/\n/a\\#b\\[1\\].log\n"},
        {"no final line end", "*.o", {"x"}, "*.o\n/x\n"},
        {"crlf", "*.o\r\n/x\r\n", {"x", "y", "y"}, "*.o\r\n/x\r\n/y\r\n"},
        {"all present", "/x\n/y\n", {"y", "x"}, "/x\n/y\n"},
    };
    for (const Case& c : cases) {
      QFile::remove(repo + "/.gitignore");
      if (c.before != "<none>") sandbox.write(repo, ".gitignore", c.before);
      QList<GitFileChange> changes;
      for (const QString& path : c.paths) changes.append(change(path, "U", false));
      GIT_OK(appendGitignorePatterns(changes, repo));
      QCOMPARE(readAll(repo + "/.gitignore"), c.after);
    }
    // A new .gitignore is 0644, an existing one keeps its mode.
    QFile::remove(repo + "/.gitignore");
    GIT_OK(appendGitignorePatterns({change("a", "U", false)}, repo));
    QCOMPARE(modeOf(repo + "/.gitignore"), mode_t(0644));
    QVERIFY(QFile::setPermissions(repo + "/.gitignore",
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    GIT_OK(appendGitignorePatterns({change("b", "U", false)}, repo));
    // Owner read and write plus group read is 0640. The append must neither widen this to 0644 nor
    // narrow it to the private 0600.
    QCOMPARE(modeOf(repo + "/.gitignore"), mode_t(0640));

    // A line feed would split the name into two patterns, so it is refused instead of written.
    QCOMPARE(appendGitignorePatterns({change("line\nfeed", "U", false)}, repo).err,
             QString("The filename cannot be safely added to .gitignore"));
    sandbox.write(repo, "real-ignore", "/a\n");
    QFile::remove(repo + "/.gitignore");
    QVERIFY(QFile::link(repo + "/real-ignore", repo + "/.gitignore"));
    QCOMPARE(appendGitignorePatterns({change("c", "U", false)}, repo).err,
             QString(".gitignore is a symbolic link. Edit its target directly"));
    QCOMPARE(readAll(repo + "/real-ignore"), QByteArray("/a\n"));
    QFile::remove(repo + "/.gitignore");
    // The bytes 0xff and 0xfe do not occur in UTF-8 text. The append has to fail and leave the
    // file byte for byte as it was.
    sandbox.write(repo, ".gitignore", "\xff\xfe");
    QCOMPARE(appendGitignorePatterns({change("c", "U", false)}, repo).code, 1);
    QCOMPARE(readAll(repo + "/.gitignore"), QByteArray("\xff\xfe"));
  }

  void addToGitignoreFromTheBoard() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("board-ignore");
    sandbox.write(repo, "secret file.env", "x");
    Board b(sandbox, repo);
    b.board.addToGitignore({b.change("secret file.env")});
    QVERIFY(b.settle());
    QCOMPARE(b.board.note(), std::optional<QString>("Added to .gitignore; tracked files remain tracked"));
    // The ignored file has dropped out of the status, and the newly created .gitignore is now the
    // only untracked entry.
    QCOMPARE(b.board.status()->changes, QList<GitFileChange>({change(".gitignore", "U", false)}));
  }
};

}  // namespace zarp::native_island

// The board's waits need an event loop but no display, so a main without GUI support is enough.
QTEST_GUILESS_MAIN(zarp::native_island::ChangesTest)
#include "changes_test.moc"
