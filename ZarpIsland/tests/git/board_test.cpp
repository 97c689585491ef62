// The board's state, settings, operation runner and refresh cycle against
// real repositories; the island around it is a small host of sessions.
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "git/git_board.h"
#include "git/git_texts.h"
#include "git_fixture.h"
#include "model/settings_store.h"
#include "shared/language.h"

namespace zarp::native_island {
namespace {

using testing::GitSandbox;

using TestHost = testing::RecordingHost;

// A board on its own settings file in the sandbox.
struct Board {
  // A second name gives a separate settings file in the same sandbox, so boards need not share
  // their stored state.
  explicit Board(const GitSandbox& sandbox, const QString& name = "settings.ini")
      : store(sandbox.root() + "/" + name), board(store) {}
  // Waits until no scan or operation is in flight.
  bool settle() {
    // Runs the event loop while it waits and returns false after 20 seconds, so callers wrap it in
    // QVERIFY.
    return QTest::qWaitFor([&] { return !board.refreshing() && !board.working(); }, 20000);
  }
  // Declared before the board that is built on it: members are constructed in this order and
  // destroyed in reverse, so the store exists for the board's whole life.
  SettingsStore store;
  IslandGitBoard board;
};

// Makes a scan result by hand, so tests can feed applyScan without a repository. The revision
// should be the board's contextRevision() at that moment, because a result from an older context
// is dropped.
GitScanResult scanWith(const QList<GitRepo>& repos, int revision, int stashes = 0) {
  GitScanResult result;
  result.repos = repos;
  result.revision = revision;
  GitScanResult::Current current;
  for (int i = 0; i < stashes; ++i) current.stashes.append(GitStash{QString("stash@{%1}").arg(i), "", "", {}, ""});
  result.current = current;
  return result;
}

}  // namespace

// Most tests put a Board on a sandbox, start work and call settle() before checking, since scans
// and operations finish in the background. Repositories come in through setManualRepos, folders to
// add, or the host's sessions.
class BoardTest : public QObject {
  Q_OBJECT

 private slots:
  void settingsAreReadAndWrittenOutsidePreview() {
    GitSandbox sandbox;
    {
      // The inner scope closes this store before the board opens the same file.
      SettingsStore store(sandbox.root() + "/settings.ini");
      // Deliberately not a known value: an unreadable policy falls back to ask. The list of open
      // repositories likewise drops its entry 3, which is not a text.
      store.write(git_keys::kSmartCommit, "allways");
      store.write(git_keys::kAiUnstaged, "always");
      store.write(git_keys::kTreeView, "true");
      store.write(git_keys::kOpenRepos, R"(["/a","/b",3])");
      store.write(git_keys::kSelectedRepo, "/b");
    }
    Board b(sandbox);
    QCOMPARE(b.board.smartCommitPolicy(), GitFallbackPolicy::ask);
    QCOMPARE(b.board.aiUnstagedPolicy(), GitFallbackPolicy::always);
    QVERIFY(b.board.treeView());
    QCOMPARE(b.board.manualRepos(), QStringList({"/a", "/b"}));
    QCOMPARE(b.board.chosen(), std::optional<QString>("/b"));
    b.board.setSmartCommitPolicy(GitFallbackPolicy::never);
    QCOMPARE(b.store.read(git_keys::kSmartCommit), std::optional<std::string>("never"));
    b.board.setClosedRepos({"/z", "/y"});
    // The paths were given as /z, /y and are stored sorted, so the same set always gives the same
    // text.
    QCOMPARE(b.store.read(git_keys::kClosedRepos), std::optional<std::string>(R"(["/y","/z"])"));

    TestHost preview;
    preview.previewFlag = true;
    b.board.attach(&preview);
    b.board.setTreeView(false);
    QVERIFY(!b.board.treeView());
    // In a preview the change holds in memory only: the board says false while the file keeps
    // "true".
    QCOMPARE(b.store.read(git_keys::kTreeView), std::optional<std::string>("true"));
    b.board.detach();
    QVERIFY(b.settle());
  }

  void currentRepoAndPanelHeight() {
    GitSandbox sandbox;
    Board b(sandbox);
    QCOMPARE(b.board.currentRepo(), std::nullopt);
    b.board.applyScan(
        scanWith({GitRepo{"/one", GitRepoState::none, std::nullopt}, GitRepo{"/two", GitRepoState::none, std::nullopt}},
                 b.board.contextRevision()));
    // Nothing has been chosen, so the first repository of the scan is current.
    QCOMPARE(b.board.currentRepo(), std::optional<QString>("/one"));
    QCOMPARE(b.board.panelHeight(), 344.0);
    b.board.setShowsHistory(true);
    QCOMPARE(b.board.panelHeight(), 531.0);
    // Seven stashes make the history view taller, 656 instead of 531.
    b.board.applyScan(scanWith({GitRepo{"/one", GitRepoState::none, std::nullopt}}, b.board.contextRevision(), 7));
    QCOMPARE(b.board.panelHeight(), 656.0);
    auto prompt = std::make_shared<GitPrompt>();
    b.board.setPrompt(prompt);
    QCOMPARE(b.board.panelHeight(), 656.0 + 140);
    prompt = std::make_shared<GitPrompt>();
    prompt->fieldLabel = "Name";
    prompt->toggleLabel = "Keep";
    b.board.setPrompt(prompt);
    // A bare prompt adds 140; a field and a toggle together add another 54, giving 194.
    QCOMPARE(b.board.panelHeight(), 656.0 + 194);
  }

  void attachRunsTheTimerWhileAPanelIsShown() {
    GitSandbox sandbox;
    Board b(sandbox);
    TestHost host;
    b.board.attach(&host);
    // Attaching is counted, so the same host attached twice needs two detaches before the timer
    // stops.
    b.board.attach(&host);
    QVERIFY(b.board.timerRunning());
    b.board.detach();
    QVERIFY(b.board.timerRunning());
    b.board.detach();
    QVERIFY(!b.board.timerRunning());
    // A detach too many must leave the count at 0; a negative count would make the next attach
    // fail to start the timer.
    b.board.detach();
    QCOMPARE(b.board.users(), 0);
    QVERIFY(b.settle());
  }

  void refreshRequestsDuringAScanMergeIntoOne() {
    GitSandbox sandbox;
    Board b(sandbox);
    const QString repo = sandbox.newRepository("merge");
    b.board.setManualRepos({repo});
    b.board.refresh();
    // The event loop does not run between these calls. The ten requests collapse into one
    // follow-up, so the total is two scans, not eleven.
    for (int i = 0; i < 10; ++i) b.board.refresh();
    QVERIFY(b.settle());
    QCOMPARE(b.board.scansStarted(), 2);
    QVERIFY(b.board.loaded());
    // Unborn: a status, no history.
    QVERIFY(b.board.status() && b.board.status()->unborn);
    QVERIFY(b.board.commits().isEmpty());
    QCOMPARE(b.board.lanes(), 1);
  }

  // A result of the repository context before a choice is dropped and a
  // new scan follows at once.
  void aStaleResultIsDropped() {
    GitSandbox sandbox;
    Board b(sandbox);
    const QString first = sandbox.newRepository("first");
    const QString second = sandbox.newRepository("second");
    sandbox.commitFile(second, "a.txt", "a", "on second");
    b.board.setManualRepos({first, second});
    b.board.refresh();
    QVERIFY(b.settle());
    QCOMPARE(b.board.currentRepo(), std::optional<QString>(first));
    b.board.setMessage("draft for first");
    b.board.refresh();
    // The choice changes the context while the second scan is still running. That scan's result no
    // longer fits and is dropped, and the scan after it is the third one counted below.
    b.board.select(second);
    QCOMPARE(b.board.message(), QString());
    QVERIFY(b.settle());
    QCOMPARE(b.board.scansStarted(), 3);
    QCOMPARE(b.board.currentRepo(), std::optional<QString>(second));
    QCOMPARE(b.board.commits().size(), 1);
    QCOMPARE(b.board.commits()[0].subject, QString("on second"));
    // The first repository was current only by default, so it does not count as recent.
    QCOMPARE(b.board.recentRepos(), QStringList({second}));
    b.board.select(first);
    // Unsent messages are kept per repository and return at once, before the new scan has
    // finished.
    QCOMPARE(b.board.message(), QString("draft for first"));
    QVERIFY(b.settle());
  }

  void historyGraphAndCounts() {
    GitSandbox sandbox;
    Board b(sandbox);
    const QString repo = sandbox.newRepository("graph");
    sandbox.commitFile(repo, "a", "a", "root");
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "-b", "side"}));
    sandbox.commitFile(repo, "b", "b", "side");
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "main"}));
    sandbox.commitFile(repo, "c", "c", "main");
    sandbox.write(repo, "new.txt", "x");
    sandbox.write(repo, "c", "changed");
    GIT_OK(sandbox.git(repo, {"add", "c"}));
    sandbox.write(repo, "c", "changed again");
    b.board.setManualRepos({repo});
    b.board.refresh();
    QVERIFY(b.settle());
    // One untracked file and the file c, which is both staged and changed again but counts once,
    // make 2.
    QCOMPARE(b.board.counts().value(repo), 2);
    QCOMPARE(b.board.commits().size(), 3);
    // Side and main each add a commit on top of root, so the graph needs two lanes for its three
    // commits.
    QCOMPARE(b.board.lanes(), 2);
    QCOMPARE(b.board.graph().size(), 3);
    QCOMPARE(b.board.problem(), std::nullopt);

    // A steady repository publishes nothing on the next refresh.
    QSignalSpy spy(&b.board, &IslandGitBoard::changed);
    b.board.refresh();
    QVERIFY(b.settle());
    QCOMPARE(spy.count(), 0);

    // The repository on show is gone: its status failure is the problem.
    QVERIFY(QDir(repo).removeRecursively());
    b.board.refresh();
    QVERIFY(b.settle());
    QVERIFY(b.board.problem().has_value());
    QVERIFY(b.board.problem()->contains("cannot change to"));
    QVERIFY(!b.board.status() && b.board.commits().isEmpty() && b.board.graph().isEmpty());
  }

  void lanesAreCapped() {
    QCOMPARE(gitLanesFor({}), 1);
    QCOMPARE(gitLanesFor({{0, {}, {}, 3}, {0, {}, {}, 2}}), 3);
    // The widest row decides the number of lanes, held between 1 and 6: no rows give 1, and 9 is
    // cut to 6.
    QCOMPARE(gitLanesFor({{0, {}, {}, 9}}), 6);
  }

  void sessionsInOneRepositoryGiveOneTab() {
    GitSandbox sandbox;
    Board b(sandbox);
    const QString repo = sandbox.newRepository("sessions");
    sandbox.commitFile(repo, "sub/a", "a", "first");
    QDir().mkpath(repo + "/other");
    TestHost host;
    const QDateTime early = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QDateTime late = QDateTime::currentDateTimeUtc();
    // Two sessions sit in different folders of one repository and the third in the sandbox root,
    // which is no repository and gives no tab. The tab shows working rather than waiting, and the
    // later time.
    host.sessions = {testing::boardSession(repo + "/sub", AgentStatus::waiting, std::nullopt, std::nullopt, early),
                     testing::boardSession(repo + "/other", AgentStatus::working, std::nullopt, std::nullopt, late),
                     testing::boardSession(sandbox.root(), AgentStatus::working, std::nullopt, std::nullopt, late)};
    b.board.attach(&host);
    QVERIFY(b.settle());
    b.board.detach();
    // The expected path is canonical because a temporary folder may be reached through a symbolic
    // link.
    QCOMPARE(b.board.repos(), QList<GitRepo>({{QFileInfo(repo).canonicalFilePath(), GitRepoState::working, late}}));
  }

  void addingAndClosingRepositories() {
    GitSandbox sandbox;
    Board b(sandbox);
    const QString good = sandbox.newRepository("good");
    const QString second = sandbox.newRepository("second");
    QDir().mkpath(sandbox.root() + "/plain");
    b.board.addRepositoryFolders({sandbox.root() + "/plain"});
    QVERIFY(QTest::qWaitFor([&] { return !b.board.addingRepository(); }));
    // With no folder accepted the refusal is the board's problem. When others in the same call are
    // accepted, as below, it is only a note.
    QCOMPARE(b.board.problem(),
             std::optional<QString>(QString::fromStdString(localized(git_texts::kNotReadableRepository)) + "plain"));
    QVERIFY(b.board.repos().isEmpty());

    // The trailing slash is removed before storing, so one folder cannot appear under two
    // spellings.
    b.board.addRepositoryFolders({good + "/", sandbox.root() + "/plain", second});
    QVERIFY(QTest::qWaitFor([&] { return !b.board.addingRepository(); }));
    QCOMPARE(b.board.currentRepo(), std::optional<QString>(good));
    QCOMPARE(b.board.note(), std::optional<QString>("Not a readable Git repository: plain"));
    QVERIFY(b.settle());
    QCOMPARE(b.board.manualRepos(), QStringList({good, second}));
    QCOMPARE(b.store.read(git_keys::kSelectedRepo), std::optional<std::string>(good.toStdString()));

    b.board.select(second);
    b.board.setMessage("second's message");
    b.board.select(good);
    b.board.setMessage("good's message");
    QVERIFY(b.settle());
    b.board.closeRepository(good);
    // Closing the current repository moves on to the one that remains, together with its own
    // unsent message.
    QCOMPARE(b.board.currentRepo(), std::optional<QString>(second));
    QCOMPARE(b.board.message(), QString("second's message"));
    QVERIFY(b.board.closedRepos().contains(good));
    QVERIFY(b.settle());
    QCOMPARE(b.board.repos().size(), 1);
    // Adding the closed folder again shows it and selects it.
    b.board.addRepositoryFolders({good});
    QVERIFY(QTest::qWaitFor([&] { return !b.board.addingRepository(); }));
    QVERIFY(b.settle());
    QCOMPARE(b.board.currentRepo(), std::optional<QString>(good));
    // The message survived closing the repository and adding it again.
    QCOMPARE(b.board.message(), QString("good's message"));
    QVERIFY(!b.board.closedRepos().contains(good));
  }

  void operationsRunOneAtATimeAndReportFailures() {
    GitSandbox sandbox;
    Board b(sandbox);
    const QString repo = sandbox.newRepository("ops");
    b.board.setManualRepos({repo});
    b.board.refresh();
    QVERIFY(b.settle());
    const int scans = b.board.scansStarted();
    std::optional<GitOutput> seen;
    int secondCalls = 0;
    b.board.runOperation(
        [](const QString& path) {
          return IslandGitBoard::runGitWrite({"checkout", "no-such-branch"}, path, 15);
        },
        [&](const GitOutput& output) { seen = output; });
    QVERIFY(b.board.working());
    // The first operation is still running, so this one is turned away rather than queued: its
    // callback never runs.
    b.board.runOperation(
        [&](const QString&) {
          return GitOutput{0, {}, {}, QByteArray()};
        },
        [&](const GitOutput&) { ++secondCalls; });
    QVERIFY(b.settle());
    QVERIFY(seen.has_value());
    QCOMPARE(seen->code, 1);
    QCOMPARE(b.board.note(), std::optional<QString>(gitErrorText(*seen)));
    // Git writes this line with "error: " in front, which the note leaves out.
    QVERIFY(b.board.note()->startsWith("pathspec 'no-such-branch'"));
    QCOMPARE(secondCalls, 0);
    // Even a failed operation is followed by one refresh, since it may have changed something
    // before it failed.
    QCOMPARE(b.board.scansStarted(), scans + 1);

    // An open prompt blocks operations as well: nothing starts, and working() stays false.
    b.board.setPrompt(std::make_shared<GitPrompt>());
    b.board.runOperation(
        [&](const QString&) {
          return GitOutput{0, {}, {}, QByteArray()};
        },
        [&](const GitOutput&) { ++secondCalls; });
    QVERIFY(!b.board.working());
    QVERIFY(b.settle());
    QCOMPARE(secondCalls, 0);
  }
};

}  // namespace zarp::native_island

// Needs no display, but still creates the core application whose event loop settle() depends on.
QTEST_GUILESS_MAIN(zarp::native_island::BoardTest)
#include "board_test.moc"
