// The repository list as pure functions of sessions, recent, hand-added and
// closed lists; sessions are plain records here.
#include <QTest>

#include "git/git_repos.h"
#include "git_fixture.h"

namespace zarp::native_island {
namespace {

// Checks how the repository list is put together, without running git or reading a folder.
// Sessions are first filtered to those that count, then folded into repositories with a state and
// a date, filled up from the recent list, and at last merged with the hand-added and closed lists.
// Fixed minutes on one day serve as dates, so the expected order never depends on the clock.
QDateTime at(int minute) { return QDateTime(QDate(2026, 1, 1), QTime(10, minute), Qt::UTC); }

// The defaults describe a repository without a session, such as one from the recent list.
GitRepo repo(const QString& path, GitRepoState state = GitRepoState::none,
             std::optional<QDateTime> updated = std::nullopt) {
  return {path, state, updated};
}

}  // namespace

class ReposTest : public QObject {
  Q_OBJECT

 private slots:
  void sessionsFoldIntoRepositories() {
    // Two sessions of one repository: the stronger state, the later date.
    QList<GitRepo> one = reposFromSessions(
        {{"/r/app", AgentStatus::waiting, at(5)}, {"/r/app/", AgentStatus::working, at(3)}}, {}, kGitRepoLimit);
    QCOMPARE(one, QList<GitRepo>({repo("/r/app", GitRepoState::working, at(5))}));

    // Question maps to needsYou, idle to finished and compacting to working.
    QList<GitRepo> states = reposFromSessions({{"/a", AgentStatus::question, at(1)},
                                               {"/b", AgentStatus::idle, at(1)},
                                               {"/c", AgentStatus::compacting, at(2)}},
                                              {}, kGitRepoLimit);
    // Later first; equal dates by path.
    QCOMPARE(states,
             QList<GitRepo>({repo("/c", GitRepoState::working, at(2)), repo("/a", GitRepoState::needsYou, at(1)),
                             repo("/b", GitRepoState::finished, at(1))}));
  }

  void recentEntriesAndTheCap() {
    QList<GitRepoSession> ten;
    for (int i = 0; i < 10; ++i) ten.append({QString("/s%1").arg(i), AgentStatus::ready, at(i)});
    // Ten sessions already exceed the limit of 8, so /s9 down to /s2 stay, and the recent entries
    // get no place.
    QList<GitRepo> capped = reposFromSessions(ten, {"/recent1", "/recent2", "/recent3"}, kGitRepoLimit);
    QCOMPARE(capped.size(), 8);
    QCOMPARE(capped.first().path, QString("/s9"));
    QCOMPARE(capped.last().path, QString("/s2"));

    // Paths are standardized before they are compared: "/r/app/" is the session's repository,
    // "/r/x/../other" equals "/r/other" and is listed once, and the empty path is skipped.
    QList<GitRepo> withRecent =
        reposFromSessions({{"/r/app", AgentStatus::ready, at(1)}}, {"/r/app/", "", "/r/x/../other", "/r/other"}, 8);
    QCOMPARE(withRecent, QList<GitRepo>({repo("/r/app", GitRepoState::finished, at(1)), repo("/r/other")}));
  }

  void mergeKeepsHandAddedFirstAndHidesClosed() {
    const QList<GitRepo> list{repo("/s1", GitRepoState::working, at(2)), repo("/s2"), repo("/closed")};
    // Hand-added paths lead in their own order, with the repeated one dropped. /s2 moves ahead of
    // /s1 because it was added by hand.
    QCOMPARE(mergeRepos(list, {"/manual", "/s2", "/manual"}, {"/closed"}),
             QList<GitRepo>({repo("/manual"), repo("/s2"), repo("/s1", GitRepoState::working, at(2))}));
    // A hand-added session repository keeps its session's state and date.
    QCOMPARE(mergeRepos(list, {"/s1"}, {}).first(), repo("/s1", GitRepoState::working, at(2)));
    // Closing wins over adding by hand, so only /s1 and /s2 are left.
    QCOMPARE(mergeRepos(list, {"/closed"}, {"/closed"}).size(), 2);
  }

  void recentList() {
    // An entry already in the list moves to the front without being doubled.
    QCOMPARE(recentAdding("/b/", {"/a", "/b", "/c"}, 8), QStringList({"/b", "/a", "/c"}));
    QStringList full{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"};
    // The list is full at eight, so the oldest entry, /8, falls out.
    QCOMPARE(recentAdding("/new", full, 8), QStringList({"/new", "/1", "/2", "/3", "/4", "/5", "/6", "/7"}));
    QCOMPARE(standardizeRepoPath("/a/./b//c/"), QString("/a/b/c"));
    // The root keeps its slash, which is the whole path.
    QCOMPARE(standardizeRepoPath("/"), QString("/"));
  }

  void sessionsThatCount() {
    const QList<AgentSession> sessions{
        testing::boardSession("/work/app", AgentStatus::working, std::nullopt, std::nullopt, at(1)),
        testing::boardSession("/remote/app", AgentStatus::working, QString("box"), std::nullopt, at(1)),
        testing::boardSession("/tmp/zarp-calendar-agent-42", AgentStatus::working, std::nullopt, std::nullopt, at(1)),
        testing::boardSession("", AgentStatus::working, std::nullopt, std::nullopt, at(1)),
    };
    // Only the first session counts. The one with "box", the one in the calendar agent's temporary
    // folder and the one with an empty path are left out.
    QList<AgentSession> taken = boardSessions(sessions);
    QCOMPARE(taken.size(), 1);
    QCOMPARE(taken[0].cwd, QString("/work/app"));
    AgentSession active = testing::boardSession("/x", AgentStatus::ready, std::nullopt, at(9), at(1));
    QCOMPARE(active.activityDate(), at(9));
  }
};

}  // namespace zarp::native_island

QTEST_GUILESS_MAIN(zarp::native_island::ReposTest)
#include "repos_test.moc"
