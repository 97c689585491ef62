// The git runner: its command line and environment, the error line, finding
// the program, and real runs (umask, bytes, time-out of a stubborn stand-in).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>

#include "git/git_read_only.h"
#include "git/git_runner.h"
#include "git/git_texts.h"
#include "git_fixture.h"
#include "shared/language.h"
#include "zarp/base/fs.h"

namespace zarp::native_island {
namespace {

using testing::GitSandbox;

// An executable script at `path`.
void writeScript(const QString& path, const QByteArray& body) {
  // The checks here return from this helper alone, not from the test that called it: a failure is
  // recorded, but the caller goes on without the script. The file is closed before it becomes
  // executable, because Linux can refuse to run a file that is still open for writing.
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(body);
  file.close();
  QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

}  // namespace

// Qt Test calls the private slots as separate tests, after a single call of initTestCase. The
// umask set there belongs to the process, so it holds for the tests that follow, and
// restoredFilesGetTheUsersUmask depends on it. The first tests check pure functions on fixed
// input, and the later ones start real programs in temporary folders.
class RunnerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // As in the program: private by default, the user's 022 remembered.
    ::umask(022);
    // Must come after the line above: the umask in force at this call is the one later given back
    // to git for the user's files.
    make_new_files_private();
  }

  void commandLine() {
    // Git takes its global options only before the subcommand, so these come first, then -C with
    // the folder, then the caller's arguments. An empty folder drops the -C pair altogether.
    const QStringList readOnly{"--no-optional-locks", "-c", "core.fsmonitor=false", "-c", "log.showSignature=false"};
    QCOMPARE(gitCommandLine({"status"}, "/r", true), readOnly + QStringList({"-C", "/r", "status"}));
    QCOMPARE(gitCommandLine({"log"}, "", true), readOnly + QStringList({"log"}));
    // A repository's filter drivers, each left without a command.
    const QStringList overrides = filterDriverOverrides(
        *filterDriverNames(QByteArray("filter.lfs.clean\0filter.lfs.smudge\0filter.a=b.c.process\0filter.x\0", 65)));
    // The size 65 counts the NULs inside the literal; without it the array would end after
    // "filter.lfs.clean". The driver's name is what stands between the first and the last dot, so
    // "a=b.c" survives whole, lfs is listed once though it has two keys, and "filter.x" gives no
    // name. Git splits --config-env at the last "=", which lets a name hold one, and it fails if
    // the variable is not set; environment() checks that read-only runs set it.
    QCOMPARE(overrides, QStringList({"--config-env=filter.lfs.clean=ZARP_GIT_EMPTY_VALUE",
                                     "--config-env=filter.lfs.smudge=ZARP_GIT_EMPTY_VALUE",
                                     "--config-env=filter.lfs.process=ZARP_GIT_EMPTY_VALUE",
                                     "--config-env=filter.lfs.required=ZARP_GIT_EMPTY_VALUE",
                                     "--config-env=filter.a=b.c.clean=ZARP_GIT_EMPTY_VALUE",
                                     "--config-env=filter.a=b.c.smudge=ZARP_GIT_EMPTY_VALUE",
                                     "--config-env=filter.a=b.c.process=ZARP_GIT_EMPTY_VALUE",
                                     "--config-env=filter.a=b.c.required=ZARP_GIT_EMPTY_VALUE"}));
    // The overrides are global options too, so they have to stand before -C and the subcommand.
    // mid() cuts off the five fixed arguments already compared above.
    QCOMPARE(gitCommandLine({"status"}, "/r", true, overrides).mid(readOnly.size()),
             overrides + QStringList({"-C", "/r", "status"}));
    // Which read-only runs look their filters up: those that may read the
    // working tree, an unknown command among them.
    const struct {
      // Given without the runner's own options, but a caller's global options may stand in front
      // of the subcommand.
      QStringList arguments;
      bool reads;
    } commands[] = {
        {{"status", "--porcelain=v1"}, true},
        {{"--literal-pathspecs", "diff", "--", "a"}, true},
        {{"diff", "--no-index", "--", "/dev/null", "a"}, true},
        {{"-c", "core.quotePath=true", "show", "--format=fuller", "x"}, false},
        {{"-c", "log", "status"}, true},
        {{"log", "-n", "10"}, false},
        {{"stash", "list"}, false},
        {{"show", "HEAD:a"}, false},
        {{"rev-parse", "--show-toplevel"}, false},
        {{"for-each-ref"}, false},
        {{"grep", "x"}, true},
        {{}, true},
    };
    // The subcommand has to be found behind global options: in "-c log status" the word "log" is
    // the value of -c, so the command is status and the answer true. No arguments at all count as
    // reading the tree, like the unknown grep.
    for (const auto& c : commands) QCOMPARE(readsWorkingTree(c.arguments), c.reads);
    // A name git could not be told byte for byte.
    QCOMPARE(filterDriverNames(QByteArray("filter.\xff.clean\0")), std::nullopt);
    // A write run gets none of the read-only options, so the repository's own settings and filters
    // apply to it.
    QCOMPARE(gitCommandLine({"commit", "-m", "x"}, "/r", false), QStringList({"-C", "/r", "commit", "-m", "x"}));
    QCOMPARE(gitCommandLine({"add"}, "", false), QStringList({"add"}));
  }

  void environment() {
    // "A=b=c" shows that a variable's name ends at the first "=" and the rest is kept. The two
    // GIT_ variables stand for settings of the user's shell that must not reach git.
    const QStringList inherited{"PATH=/usr/bin", "GIT_OPTIONAL_LOCKS=1", "GIT_PAGER=less", "A=b=c"};
    // The order of the variables is not part of what is checked, so both sides are sorted before
    // they are compared.
    auto sorted = [](QStringList list) {
      list.sort();
      return list;
    };
    QCOMPARE(sorted(gitEnvironment(inherited, true, {})),
             sorted({"PATH=/usr/bin", "A=b=c", "GIT_OPTIONAL_LOCKS=0", "GIT_TERMINAL_PROMPT=0", "GIT_EDITOR=true",
                     "GIT_PAGER=cat", "GIT_ALLOW_PROTOCOL=", "ZARP_GIT_EMPTY_VALUE="}));
    // A write run loses the inherited GIT_OPTIONAL_LOCKS=1 without getting a value in its place,
    // while a read-only run sets it to 0.
    QCOMPARE(sorted(gitEnvironment(inherited, false, {})),
             sorted({"PATH=/usr/bin", "A=b=c", "GIT_TERMINAL_PROMPT=0", "GIT_EDITOR=true", "GIT_PAGER=cat"}));
    // The caller's extra variables win over the runner's defaults: GIT_PAGER goes from "less" to
    // "cat" to "more", and appears once in the result.
    QCOMPARE(sorted(gitEnvironment(inherited, false, {{"GIT_PAGER", "more"}, {"NEW", "1"}})),
             sorted({"PATH=/usr/bin", "A=b=c", "GIT_TERMINAL_PROMPT=0", "GIT_EDITOR=true", "GIT_PAGER=more", "NEW=1"}));
  }

  void errorText_data() {
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    // Hint lines are passed over, so the message is the first line that says what went wrong,
    // without its "fatal: ".
    QTest::newRow("hint then fatal") << "hint: do this\nfatal: not a git repository\n"
                                     << "" << 128 << "not a git repository"
                                     << "not a git repository";
    // The prefixes are taken off in a fixed order, "fatal: " and then "error: ", so this line
    // loses both. The next row has them the other way round: "fatal: " is not in front when it is
    // looked for, and it stays once "error: " is gone.
    QTest::newRow("fatal then error") << "fatal: error: both"
                                      << "" << 1 << "both"
                                      << "both";
    QTest::newRow("error then fatal") << "error: fatal: one"
                                      << "" << 1 << "fatal: one"
                                      << "fatal: one";
    // With nothing but white space in both streams, the text is made from the exit code, and this
    // is where the two languages differ. Git's own words are passed on untranslated.
    QTest::newRow("spaces only") << ""
                                 << "   \n\t\n"
                                 << 1 << "git failed (1)"
                                 << "git 出错了（1）";
    QTest::newRow("negative code") << ""
                                   << "" << -1 << "git failed (-1)"
                                   << "git 出错了（-1）";
    // Standard output is used when the error stream holds nothing but hints, as with a commit that
    // has nothing to commit.
    QTest::newRow("output after hints") << "hint: a\nhint: b\n"
                                        << "  nothing to commit  \n"
                                        << 1 << "nothing to commit"
                                        << "nothing to commit";
    // The error stream wins over the output, and the spaces in front are trimmed before the prefix
    // is looked for.
    QTest::newRow("error first") << "  error: pathspec 'x' did not match\n"
                                 << "out line" << 1 << "pathspec 'x' did not match"
                                 << "pathspec 'x' did not match";
  }
  void errorText() {
    QFETCH(QString, err);
    QFETCH(QString, out);
    QFETCH(int, code);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    // The order is code, output, error, raw bytes, whereas the table's columns start with the
    // error text. Swapping the two strings would still compile.
    GitOutput output{code, out, err, std::nullopt};
    QCOMPARE(gitErrorText(output, true), english);
    QCOMPARE(gitErrorText(output, false), chinese);
  }

  void locatesTheFirstExecutableOnPath() {
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/plain");
    QDir().mkpath(dir.path() + "/exec");
    QDir().mkpath(dir.path() + "/later");
    QFile plain(dir.path() + "/plain/git");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    // This git is found first on the path but has no execute permission, so the search must go on
    // to the next folder.
    plain.close();
    writeScript(dir.path() + "/exec/git", "#!/bin/sh\n");
    writeScript(dir.path() + "/later/git", "#!/bin/sh\n");
    QDir().mkpath(dir.path() + "/exec/folder");
    // Empty and relative entries would mean the current folder: skipped.
    QCOMPARE(locateGit("::relative:" + dir.path() + "/plain:" + dir.path() + "/exec:" + dir.path() + "/later"),
             std::optional<QString>(dir.path() + "/exec/git"));
    // The first folder has a git that cannot be run and the second has none, so the search ends
    // without a result.
    QCOMPARE(locateGit(dir.path() + "/plain:" + dir.path()), std::nullopt);
    QCOMPARE(locateGit(""), std::nullopt);
  }

  void noProgramIsAFailureWithoutARun() {
    // Without a program the run returns a finished GitOutput with code -1 and its message in err,
    // so callers can treat it like a failed run. There are no raw bytes, as nothing was read.
    GitOutput output = runGitProgram(std::nullopt, {"status"}, "", true);
    QCOMPARE(output.code, -1);
    QCOMPARE(output.err, QString::fromStdString(localized(git_texts::kGitNotFound)));
    QVERIFY(!output.data);
    QCOMPARE(gitErrorText(output, true), QString("git not found"));

    // Here a path is given but the program cannot be started. The code is again -1, and err
    // carries the system's own reason.
    GitOutput missing = runGitProgram(QString("/nonexistent/git"), {"status"}, "", true);
    QCOMPARE(missing.code, -1);
    QVERIFY(missing.err.contains("No such file"));
  }

  void realRunsKeepBytesAndReportFailures() {
    GitSandbox sandbox;
    QVERIFY(gitPath().has_value());
    const QString repo = sandbox.newRepository("bytes");
    sandbox.write(repo, QString::fromUtf8("caf\xc3\xa9.txt"), "x");
    // The bytes ff and fe never occur in UTF-8, so this name cannot make the trip through a
    // QString and back.
    QByteArray bad("bad\xff\xfe.txt");
    // A name that is not UTF-8, written byte for byte.
    FILE* file = std::fopen((repo.toUtf8() + "/" + bad).constData(), "w");
    QVERIFY(file != nullptr);
    std::fclose(file);
    // With -z git writes the names as they are, ended by NUL, instead of quoting unusual bytes.
    GitOutput status = runGit({"-c", "core.quotepath=false", "status", "--porcelain=v1", "-z"}, repo, true);
    GIT_OK(status);
    QVERIFY(status.out.contains(QString::fromUtf8("café.txt")));
    // The text form puts U+FFFD where a byte cannot be decoded, which is good enough to show but
    // not to name the file. The raw bytes in data still hold the true name.
    QVERIFY(status.out.contains(QString("bad") + QChar(0xFFFD)));
    QVERIFY(status.data->contains(bad));

    // The folder does not exist, so git itself fails at -C and exits with 128. gitErrorText has
    // taken off "fatal: ", which is why the message starts with "cannot change to".
    GitOutput outside = runGit({"status"}, sandbox.root() + "/nowhere", true);
    QCOMPARE(outside.code, 128);
    QVERIFY(gitErrorText(outside, true).startsWith("cannot change to"));
  }

  // A repository's own fsmonitor program never runs on a read-only query.
  void readOnlyRunsStartNoFsmonitor() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("monitor");
    sandbox.commitFile(repo, "a.txt", "a", "first");
    const QString marker = sandbox.root() + "/fsmonitor-ran";
    // The marker file is the proof that the script ran. Its exit code 1 tells git that the monitor
    // gave no answer, and git then looks at the files itself.
    writeScript(sandbox.root() + "/monitor.sh", "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\nexit 1\n");
    GIT_OK(sandbox.git(repo, {"config", "core.fsmonitor", sandbox.root() + "/monitor.sh"}));
    GIT_OK(runGit({"status", "--porcelain=v1"}, repo, true));
    QVERIFY(!QFileInfo::exists(marker));
    // The same status as a write run would have started it.
    runGit({"status", "--porcelain=v1"}, repo, false);
    // This shows that the monitor was set up properly; without it the check above would also pass
    // with a monitor that could never start. The order matters, since this run creates the marker.
    QVERIFY(QFileInfo::exists(marker));
  }

  // Files git writes for the user get the user's umask, not the program's.
  void restoredFilesGetTheUsersUmask() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("umask");
    sandbox.commitFile(repo, "tracked.txt", "content\n", "first");
    // With the file gone, git has to create it anew, and a new file's mode comes from the umask of
    // the process that creates it.
    QVERIFY(QFile::remove(repo + "/tracked.txt"));
    GIT_OK(runGit({"restore", "--", "tracked.txt"}, repo, false));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(repo + "/tracked.txt").constData(), &info), 0);
    // A plain file is created with 0666, less the umask: 022 leaves 0644, while the program's own
    // 077 would leave 0600.
    QCOMPARE(info.st_mode & 0777, 0644u);
    // The umask can be read only by setting it. Setting 077 returns the old value and, if that was
    // 077 already, changes nothing.
    const mode_t current = ::umask(077);
    QCOMPARE(current, mode_t(077));  // the test process itself stays private
  }

  // A stand-in that obeys SIGTERM ends with 15; one that ignores it and
  // leaves a child holding its pipes is killed with its group after the
  // grace, and the run still returns what it wrote.
  void timeOutEndsStubbornPrograms() {
    QTemporaryDir dir;
    // exec puts sleep in the shell's place, so SIGTERM reaches the one process there is and no
    // child is left holding the pipe.
    writeScript(dir.path() + "/obeying", "#!/bin/sh\necho partial\nexec sleep 60\n");
    // An ignored signal stays ignored in child processes. The background child also keeps the
    // output pipe open for 60 seconds, so killing the parent alone would leave a reader waiting
    // for the end of the output.
    writeScript(dir.path() + "/stubborn",
                "#!/bin/sh\ntrap '' TERM\nsh -c \"trap '' TERM; sleep 60\" &\necho partial\n"
                "while :; do sleep 1; done\n");
    struct Case {
      const char* name;
      // The number of the signal that ended the program, which the run reports as its code: 15 for
      // SIGTERM, 9 for SIGKILL.
      int code;
    };
    for (Case c : {Case{"obeying", 15}, Case{"stubborn", 9}}) {
      QElapsedTimer clock;
      clock.start();
      // The limit is 0.3 seconds, while the sleeps last 60. Ending within the 10 seconds checked
      // below means that neither the program nor its child was waited for.
      GitOutput output = runGitProgram(dir.path() + "/" + c.name, {"status"}, "", false, {}, 0.3);
      QCOMPARE(output.code, c.code);
      QCOMPARE(output.out, QString("partial\n"));
      QVERIFY2(clock.elapsed() < 10000, c.name);
    }
  }
};

}  // namespace zarp::native_island

// Builds a main() with a QCoreApplication, so the suite needs no display.
QTEST_GUILESS_MAIN(zarp::native_island::RunnerTest)
#include "runner_test.moc"
