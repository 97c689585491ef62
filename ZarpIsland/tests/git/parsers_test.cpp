// git's status, history, decoration, stash and commit output read into the
// board's records: tables of written output for the rules, and real output
// of git in temporary repositories for the cases that matter.
#include <QTest>

#include <cstdio>

#include "git/git_parsers.h"
#include "git_fixture.h"

namespace zarp::native_island {
namespace {

using testing::GitSandbox;
using Kind = GitRef::Kind;

// Checks the git parsers in two ways. Handwritten strings, built with the separators below, pin
// down the rules and the malformed cases; temporary repositories then run git with the board's own
// arguments and pass the output through the same parsers, so a mismatch between arguments and
// parser shows as well. The expected records come from small builders, and the comparisons cover
// whole lists, so an extra or reordered entry fails too. The tests share no repository: those that
// need one make their own sandbox and build its history step by step, with later checks resting on
// earlier commits.
const QString kUs = QString(QChar(0x1f));
// Built from a QChar because a plain "\0" literal would end at its first character and give an
// empty string.
const QString kNul = QString(QChar(0));

// An expected entry for the index side of a change, which the final true marks. The origin is the
// old path and is given only for a rename.
GitFileChange staged(const QString& path, const QString& code, std::optional<QString> origin = std::nullopt) {
  return {path, origin, code, true};
}
// The worktree counterpart. Besides git's letters the code can be "U" for an untracked file and
// "!" for a conflict.
GitFileChange worktree(const QString& path, const QString& code, std::optional<QString> origin = std::nullopt) {
  return {path, origin, code, false};
}

// Runs git with the board's status arguments and parses the result. When git fails, the error text
// goes into the branch field, so the caller's comparison of the branch prints it in place of a
// bare mismatch.
GitStatus statusOf(const QString& repo) {
  GitOutput out = runGit(gitStatusArguments(), repo, true);
  if (out.ok()) return parseStatus(out.out);
  GitStatus failed;
  failed.branch = "run failed: " + out.err;
  return failed;
}

QDateTime utc(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

}  // namespace

// Qt Test runs the private slots as tests, except that a slot whose name ends in _data only
// supplies rows to its namesake.
class ParsersTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before statusHeaders, which is then called once per row. The values of a row must follow
  // the order and the types of these columns, or QFETCH in the test stops with an error.
  void statusHeaders_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("upstream");  // "-" for none
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("behind");
    QTest::addColumn<bool>("unborn");
    QTest::addColumn<bool>("detached");
    QTest::newRow("ahead and behind") << "main...origin/main [ahead 2, behind 1]"
                                      << "main"
                                      << "origin/main" << 2 << 1 << false << false;
    // A deleted upstream keeps its name and has no counts, so both stay 0.
    QTest::newRow("gone") << "main...origin/main [gone]"
                          << "main"
                          << "origin/main" << 0 << 0 << false << false;
    QTest::newRow("no upstream") << "feature"
                                 << "feature"
                                 << "-" << 0 << 0 << false << false;
    QTest::newRow("unborn") << "No commits yet on main"
                            << "main"
                            << "-" << 0 << 0 << true << false;
    // After the "No commits yet on" prefix the text isn't split at the three dots: all of it is
    // the branch, and no upstream is set.
    QTest::newRow("unborn keeps the rest whole") << "No commits yet on main...origin/main"
                                                 << "main...origin/main"
                                                 << "-" << 0 << 0 << true << false;
    QTest::newRow("old unborn") << "Initial commit on dev"
                                << "dev"
                                << "-" << 0 << 0 << true << false;
    // The branch becomes the bare word HEAD, without the bracketed remark.
    QTest::newRow("detached") << "HEAD (no branch)"
                              << "HEAD"
                              << "-" << 0 << 0 << false << true;
    // Counts that aren't numbers fall back to 0 without spoiling the branch and upstream already
    // read.
    QTest::newRow("bad numbers") << "a...b [ahead x, behind ]"
                                 << "a"
                                 << "b" << 0 << 0 << false << false;
    QTest::newRow("signed number") << "a...b [ahead +3]"
                                   << "a"
                                   << "b" << 3 << 0 << false << false;
    // Splitting at the three dots gives a, b and c; the first two are branch and upstream, and c
    // is dropped.
    QTest::newRow("third piece ignored") << "a...b...c"
                                         << "a"
                                         << "b" << 0 << 0 << false << false;
  }
  void statusHeaders() {
    QFETCH(QString, header);
    QFETCH(QString, branch);
    QFETCH(QString, upstream);
    QFETCH(int, ahead);
    QFETCH(int, behind);
    QFETCH(bool, unborn);
    QFETCH(bool, detached);
    // The header is the first record of the NUL-separated output, marked by "## ", so the parser
    // sees it as git would write it.
    GitStatus status = parseStatus("## " + header + kNul);
    QCOMPARE(status.branch, branch);
    // A missing upstream becomes "-" here, because the table holds plain strings and can't express
    // an empty optional.
    QCOMPARE(status.upstream.value_or("-"), upstream);
    QCOMPARE(status.ahead, ahead);
    QCOMPARE(status.behind, behind);
    QCOMPARE(status.unborn, unborn);
    QCOMPARE(status.detached, detached);
  }

  // An entry starts with two letters, index side then worktree side, followed by a space and the
  // path. One entry can therefore land in both lists, in one, or in none.
  void statusEntries() {
    struct Case {
      QString output;
      QList<GitFileChange> staged;
      QList<GitFileChange> changes;
    };
    // A rename takes two records, new path first, then old. In "RM new.txt" the R gives a staged
    // entry with old.txt as origin, while the M gives a worktree entry without one. The conflict
    // pairs UU, AA and DU become a single "!" on the worktree side. Ignored files are left out.
    // "M" is too short and "MMx" has no space in third place, so both are skipped and reading goes
    // on with "ok".
    const Case cases[] = {
        {"MM a.txt" + kNul, {staged("a.txt", "M")}, {worktree("a.txt", "M")}},
        {"R  new.txt" + kNul + "old.txt" + kNul, {staged("new.txt", "R", "old.txt")}, {}},
        {" R new.txt" + kNul + "old.txt" + kNul, {}, {worktree("new.txt", "R", "old.txt")}},
        {"RM new.txt" + kNul + "old.txt" + kNul, {staged("new.txt", "R", "old.txt")}, {worktree("new.txt", "M")}},
        {"?? dir/file" + kNul, {}, {worktree("dir/file", "U")}},
        {"UU x" + kNul + "AA y" + kNul + "DU z" + kNul,
         {},
         {worktree("x", "!"), worktree("y", "!"), worktree("z", "!")}},
        {"!! build/" + kNul, {}, {}},
        {"M" + kNul + "MMx" + kNul + "A  ok" + kNul, {staged("ok", "A")}, {}},
        // The old path of an entry that is dropped is still used up.
        {"!R a" + kNul + "A  b" + kNul + "M  c" + kNul, {staged("c", "M")}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
      GitStatus status = parseStatus(c.output);
      QCOMPARE(status.staged, c.staged);
      QCOMPARE(status.changes, c.changes);
    }
    // a.txt is in both lists yet counts as one changed path; with b that makes 2. The prefixes i:
    // and w: keep the ids of its two entries apart.
    GitStatus both = parseStatus("MM a.txt" + kNul + "A  b" + kNul);
    QCOMPARE(both.changedPathCount(), 2);
    QCOMPARE(both.staged[0].id(), QString("i:a.txt"));
    QCOMPARE(both.changes[0].id(), QString("w:a.txt"));
    QCOMPARE(parseStatus(""), GitStatus{});
  }

  // Real status output: names with spaces, a line feed and bytes that are
  // not UTF-8; a rename; unborn; detached; a conflict from a merge; ahead
  // and behind a local bare remote.
  void realStatus() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("status repo");
    // Asked before the first commit, the only moment at which this repository is unborn.
    GitStatus unborn = statusOf(repo);
    QCOMPARE(unborn.branch, QString("main"));
    QVERIFY(unborn.unborn);

    sandbox.commitFile(repo, "old name.txt", "one\n", "first");
    GIT_OK(sandbox.git(repo, {"mv", "old name.txt", "new name.txt"}));
    sandbox.write(repo, "line\nfeed.txt", "x");
    // Opened with raw bytes because 0xff isn't valid UTF-8 and a QString path couldn't carry it.
    // The file system has to accept such a name.
    FILE* file = std::fopen((repo.toUtf8() + "/raw\xff.bin").constData(), "w");
    QVERIFY(file != nullptr);
    std::fclose(file);
    GitStatus status = statusOf(repo);
    QCOMPARE(status.branch, QString("main"));
    QVERIFY(!status.unborn && !status.upstream);
    QCOMPARE(status.staged, QList<GitFileChange>({staged("new name.txt", "R", "old name.txt")}));
    QCOMPARE(status.changes.size(), 2);
    QCOMPARE(status.changes[0], worktree("line\nfeed.txt", "U"));
    // The invalid byte reaches the record as U+FFFD, the replacement character.
    QCOMPARE(status.changes[1], worktree(QString("raw") + QChar(0xFFFD) + ".bin", "U"));
    // One rename and two untracked files make 3; the old name of the rename isn't counted.
    QCOMPARE(status.changedPathCount(), 3);

    // Committing the rename empties the index, which the check for no staged entries during the
    // conflict depends on.
    GIT_OK(sandbox.git(repo, {"commit", "-qm", "rename"}));
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "--detach"}));
    GitStatus detached = statusOf(repo);
    QCOMPARE(detached.branch, QString("HEAD"));
    QVERIFY(detached.detached);
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "main"}));

    // A conflict: both sides change the same line.
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "-b", "side"}));
    sandbox.commitFile(repo, "new name.txt", "side\n", "side");
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "main"}));
    sandbox.commitFile(repo, "new name.txt", "main\n", "main");
    // The merge has to fail, since the conflict is the state under test; hence no GIT_OK here.
    QVERIFY(!sandbox.git(repo, {"merge", "-q", "side"}).ok());
    GitStatus conflicted = statusOf(repo);
    QCOMPARE(conflicted.staged, QList<GitFileChange>());
    // Only looked up, not compared as a whole list, because the two untracked files from above are
    // still among the changes.
    QVERIFY(conflicted.changes.contains(worktree("new name.txt", "!")));
    // The conflict must be gone before d.txt is committed below, as git refuses to commit with
    // unmerged paths.
    GIT_OK(sandbox.git(repo, {"merge", "--abort"}));

    // Ahead 1 and behind 2 against a bare remote next door.
    const QString remote = sandbox.root() + "/remote.git";
    GIT_OK(sandbox.git(sandbox.root(), {"clone", "-q", "--bare", repo, remote}));
    GIT_OK(sandbox.git(repo, {"remote", "add", "origin", remote}));
    GIT_OK(sandbox.git(repo, {"fetch", "-q", "origin"}));
    // Works only after the fetch, which creates origin/main in this repository.
    GIT_OK(sandbox.git(repo, {"branch", "-q", "--set-upstream-to=origin/main"}));
    const QString other = sandbox.root() + "/other";
    GIT_OK(sandbox.git(sandbox.root(), {"clone", "-q", remote, other}));
    // These two commits are pushed from the second clone and make the first one behind by 2;
    // d.txt, committed but never pushed, puts it ahead by 1.
    sandbox.commitFile(other, "b.txt", "b", "b");
    sandbox.commitFile(other, "c.txt", "c", "c");
    GIT_OK(sandbox.git(other, {"push", "-q"}));
    sandbox.commitFile(repo, "d.txt", "d", "d");
    // A fetch moves origin/main without merging. Without it the status would still compare with
    // the old position and report 0 behind.
    GIT_OK(sandbox.git(repo, {"fetch", "-q"}));
    GitStatus diverged = statusOf(repo);
    QCOMPARE(diverged.upstream, std::optional<QString>("origin/main"));
    QCOMPARE(diverged.ahead, 1);
    QCOMPARE(diverged.behind, 2);
  }

  // A record has six fields: hash, parents, decorations, author, seconds and subject. Of the four
  // records here, the one with a six-character hash and the one with five fields are dropped, and
  // the blank line is skipped, so 2 commits remain.
  void logLines() {
    const QString hash = "0123456789abcdef0123456789abcdef01234567";
    auto line = [&](const QStringList& fields) { return fields.join(kUs); };
    QList<GitCommit> commits = parseLog(
        line({hash, "p1 p2", "HEAD -> refs/heads/main, tag: refs/tags/v1", "Ann", "1700000000", "a" + kUs + "b"}) +
        "\n\n" + line({"abcdef1", "", "", "Bob", " 5", "root"}) + "\n" + line({"abcdef", "", "", "x", "1", "short"}) +
        "\n" + line({hash, "", "", "x", "1"}) + "\n");
    QCOMPARE(commits.size(), 2);
    QCOMPARE(commits[0].parents, QStringList({"p1", "p2"}));
    QCOMPARE(commits[0].refs, QList<GitRef>({{"main", Kind::head}, {"v1", Kind::tag}}));
    QVERIFY(commits[0].head);
    QCOMPARE(commits[0].date, utc(1700000000));
    QCOMPARE(commits[0].date.toString(Qt::ISODate), QString("2023-11-14T22:13:20Z"));
    // Separators after the fifth belong to the subject, so a subject that contains one comes
    // through whole.
    QCOMPARE(commits[0].subject, "a" + kUs + "b");
    QCOMPARE(commits[1].parents, QStringList());
    QCOMPARE(commits[1].date, utc(0));  // leading space: not a number
  }

  void decorations() {
    struct Case {
      QString text;
      QList<GitRef> refs;
      bool head;
    };
    // The refs/ prefixes decide the kind and are cut from the name. The remote's own HEAD and the
    // stash ref are left out. A bare HEAD, as on a detached checkout, is an entry of its own
    // beside the branch topic, and a word without a known prefix counts as a branch.
    const Case cases[] = {
        {"HEAD -> refs/heads/main, refs/remotes/origin/main, refs/remotes/origin/HEAD, tag: refs/tags/2.0",
         {{"main", Kind::head}, {"origin/main", Kind::remote}, {"2.0", Kind::tag}},
         true},
        {"HEAD, refs/heads/topic", {{"HEAD", Kind::head}, {"topic", Kind::branch}}, true},
        {"refs/stash", {}, false},
        {"", {}, false},
        {"grafted", {{"grafted", Kind::branch}}, false},
    };
    for (const Case& c : cases) {
      GitDecorations parsed = parseDecorations(c.text);
      QCOMPARE(parsed.refs, c.refs);
      QCOMPARE(parsed.head, c.head);
    }
  }

  void stashLines() {
    // Fields are ref, subject, seconds and hash. Five records go in and three come out: the one
    // with only two fields and the one with an empty ref are dropped. The third has no hash, which
    // is allowed.
    QList<GitStash> stashes =
        parseStashList("stash@{0}" + kUs + "WIP on main: 1a2b3c4 fix" + kUs + "1700000000" + kUs + "h0\n" +
                       "stash@{1}" + kUs + "On dev: try this" + kUs + "1700000000" + kUs + "h1\n" + "stash@{2}" + kUs +
                       "On dev" + kUs + "1700000000\n" + "stash@{3}" + kUs + "two fields\n" + kUs + "x" + kUs + "1\n");
    QCOMPARE(stashes.size(), 3);
    QCOMPARE(stashes[0].branch, QString("main"));
    QCOMPARE(stashes[0].message, QString("1a2b3c4 fix"));
    // The hash is part of the id because stash@{0} names a different stash after the next push.
    QCOMPARE(stashes[0].id(), QString("stash@{0}:h0"));
    QCOMPARE(stashes[1].branch, QString("dev"));
    QCOMPARE(stashes[1].message, QString("try this"));
    // Without a colon the subject can't be split, so the branch stays empty and the message is the
    // whole text.
    QCOMPARE(stashes[2].branch, QString());
    QCOMPARE(stashes[2].message, QString("On dev"));
    QCOMPARE(stashes[2].id(), QString("stash@{2}"));
    QCOMPARE(stashes[2].date, utc(1700000000));
  }

  void commitHashes() {
    // The hash is the last word inside the leading brackets, at least seven hex digits, with its
    // case kept: 1a2b3c has six and 1a2b3cz ends in a letter outside the range. A missing bracket
    // on either side gives no hash.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"[main 1a2b3c4] Fix\n 1 file changed", "1a2b3c4"},
        {"\n[main (root-commit) 1a2b3c4] Init", "1a2b3c4"},
        {"[detached HEAD 1A2B3C4] x", "1A2B3C4"},
        {"[main 1a2b3c] x", std::nullopt},
        {"[main 1a2b3cz] x", std::nullopt},
        {"main 1a2b3c4] x", std::nullopt},
        {"[main 1a2b3c4 x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [out, hash] : cases) QCOMPARE(parseCommitHash(out), hash);
  }

  // Real history, stashes and commit output read back.
  void realHistoryAndStashes() {
    GitSandbox sandbox;
    const QString repo = sandbox.newRepository("history");
    sandbox.write(repo, "a.txt", "a\n");
    GIT_OK(sandbox.git(repo, {"add", "a.txt"}));
    // Committed without -q, since the summary line that holds the hash is what gets parsed.
    GitOutput first = sandbox.git(repo, {"commit", "-m", "first"});
    GIT_OK(first);
    const QString root = sandbox.git(repo, {"rev-parse", "HEAD"}).out.trimmed();
    // Git chooses the length of the short hash, so the full one is cut to whatever length was
    // parsed.
    QCOMPARE(parseCommitHash(first.out), std::optional<QString>(root.left(parseCommitHash(first.out)->size())));
    GIT_OK(sandbox.git(repo, {"tag", "v1"}));
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "-b", "topic"}));
    const QString topic = sandbox.commitFile(repo, "t.txt", "t", "topic work");
    GIT_OK(sandbox.git(repo, {"checkout", "-q", "main"}));
    sandbox.commitFile(repo, "m.txt", "m", "main work");
    GIT_OK(sandbox.git(repo, {"merge", "-q", "--no-ff", "-m", "merge topic", "topic"}));

    // Full decoration writes the refs/ prefixes by which the parser tells branches, tags and
    // remotes apart.
    GitOutput log = runGit({"log", "-n", "50", "--decorate=full", kGitLogFormat}, repo, true);
    GIT_OK(log);
    QList<GitCommit> commits = parseLog(log.out);
    // Root, topic work, main work and the merge. The merge's first parent is on main, its second
    // the tip of topic.
    QCOMPARE(commits.size(), 4);
    QCOMPARE(commits[0].subject, QString("merge topic"));
    QCOMPARE(commits[0].parents.size(), 2);
    QCOMPARE(commits[0].parents[1], topic);
    QCOMPARE(commits[0].refs, QList<GitRef>({{"main", Kind::head}}));
    QCOMPARE(commits[0].author, QString("Test User"));
    QVERIFY(qAbs(commits[0].date.secsTo(QDateTime::currentDateTimeUtc())) < 600);
    QCOMPARE(commits.last().refs, QList<GitRef>({{"v1", Kind::tag}}));
    QList<QPair<QString, QStringList>> graphInput;
    for (const GitCommit& c : commits) graphInput.append({c.hash, c.parents});
    QList<GitGraphRow> rows = buildGraphRows(graphInput);
    QCOMPARE(rows.size(), 4);
    // The merge opens a second lane for its second parent. The root has no parents, so no edges
    // leave the bottom of the last row.
    QCOMPARE(rows[0].lanes, 2);
    QCOMPARE(rows.last().column, 0);
    QCOMPARE(rows.last().bottom, QList<GitGraphEdge>());

    sandbox.write(repo, "a.txt", "changed\n");
    GIT_OK(sandbox.git(repo, {"stash", "push", "-q"}));
    // The first stash put a.txt back, so it needs a new change before there is anything to stash
    // again.
    sandbox.write(repo, "a.txt", "again\n");
    GIT_OK(sandbox.git(repo, {"stash", "push", "-q", "-m", "named: with colon"}));
    GitOutput list = runGit(gitStashListArguments(), repo, true);
    GIT_OK(list);
    QList<GitStash> stashes = parseStashList(list.out);
    QCOMPARE(stashes.size(), 2);
    QCOMPARE(stashes[0].ref, QString("stash@{0}"));
    QCOMPARE(stashes[0].branch, QString("main"));
    // Git writes this subject as "On main: named: with colon"; only the first colon splits branch
    // from message.
    QCOMPARE(stashes[0].message, QString("named: with colon"));
    QCOMPARE(stashes[0].hash, sandbox.git(repo, {"rev-parse", "stash@{0}"}).out.trimmed());
    QCOMPARE(stashes[1].branch, QString("main"));
    // Git's default message starts with a short hash of varying length, so only its end is
    // compared.
    QVERIFY(stashes[1].message.endsWith("merge topic"));
  }
};

}  // namespace zarp::native_island

// Runs without a GUI application. The moc file has to be included below because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(zarp::native_island::ParsersTest)
#include "parsers_test.moc"
