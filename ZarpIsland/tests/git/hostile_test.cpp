// A repository that names a program wherever git lets its configuration,
// its attributes or its refs name one, against the real git: the plain git
// command line starts each of them, the board's own runs (a refresh, the
// previews, "Open Changes", the commit message's diff, the guards) start
// none, and the actions the person starts still behave as the command line.
#include <QDir>
#include <QFile>
#include <QTest>

#include "git/git_commit.h"
#include "git/git_parsers.h"
#include "git_fixture.h"

namespace zarp::native_island {
namespace {

using testing::GitSandbox;
using testing::TestBoard;

// Every program the repository names is this script under another name: it
// leaves a file named as it was called and passes its input on.
constexpr const char* kProgram =
    "#!/bin/sh\ntouch \"$(dirname \"$0\")/../markers/$(basename \"$0\")\"\nexec cat \"$@\"\n";

struct Hostile {
  explicit Hostile(GitSandbox& sandbox) : sandbox(sandbox) {}

  GitSandbox& sandbox;
  QString repo;
  QString markers;

  QString program(const QString& name) const { return sandbox.root() + "/bin/" + name; }

  void build() {
    QDir().mkpath(sandbox.root() + "/bin");
    QDir().mkpath(sandbox.root() + "/markers");
    markers = sandbox.root() + "/markers";
    const QString script = sandbox.root() + "/bin/program";
    sandbox.write(sandbox.root(), "bin/program", kProgram);
    QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    for (const char* name :
         {"gpg", "clean", "smudge", "process", "textconv", "diffcommand", "extdiff", "pager", "fsmonitor", "uploadpack",
          "ssh", "subclean", "odd", "pre-commit", "post-index-change", "reference-transaction", "post-checkout"}) {
      QVERIFY(QFile::link(script, program(name)));
    }

    // A submodule whose own configuration names a content filter.
    const QString inner = sandbox.newRepository("inner");
    sandbox.write(inner, ".gitattributes", "*.dat filter=evil\n");
    GIT_OK(sandbox.git(inner, {"add", ".gitattributes"}));
    sandbox.commitFile(inner, "f.dat", "x\n", "inner");

    repo = sandbox.newRepository("hostile");
    sandbox.write(repo, ".gitattributes",
                  "*.dat filter=evil\n*.bin diff=evil\n*.odd filter=odd.na=me\n*.proc filter=proc\n");
    for (const char* file : {"a.txt", "f.dat", "t.bin", "w.odd", "p.proc"}) sandbox.write(repo, file, "x\n");
    sandbox.write(repo, "gone.txt", "only here\n");  // its object is removed below
    GIT_OK(sandbox.git(repo, {"add", "-A"}));
    GIT_OK(sandbox.git(repo, {"commit", "-q", "-m", "first"}));
    GIT_OK(sandbox.git(repo, {"-c", "protocol.file.allow=always", "submodule", "-q", "add", inner, "sub"}));
    GIT_OK(sandbox.git(repo, {"commit", "-q", "-m", "submodule"}));
    signHead();
    sandbox.write(repo, "a.txt", "stashed\n");
    GIT_OK(sandbox.git(repo, {"stash", "-q"}));

    // A ref whose broken name reads as an option: "log --branches" fails on it.
    sandbox.write(repo, ".git/refs/heads/--upload-pack=touch " + markers.toUtf8() + "/refname",
                  sandbox.git(repo, {"rev-parse", "HEAD"}).out.toUtf8());

    // A partial clone with one object missing: reading it fetches from the
    // promisor remote, whose upload-pack is a program of the repository's.
    const QString gone = sandbox.git(repo, {"rev-parse", "HEAD:gone.txt"}).out.trimmed();
    QVERIFY(QFile::remove(repo + "/.git/objects/" + gone.left(2) + "/" + gone.mid(2)));
    const QList<QStringList> settings{
        {"log.showSignature", "true"},
        {"gpg.program", program("gpg")},
        {"filter.evil.clean", program("clean")},
        {"filter.evil.smudge", program("smudge")},
        {"filter.odd.na=me.clean", program("odd")},
        {"filter.odd.na=me.required", "true"},
        {"filter.proc.process", program("process")},
        {"diff.evil.textconv", program("textconv")},
        {"diff.evil.command", program("diffcommand")},
        {"diff.external", program("extdiff")},
        {"core.pager", program("pager")},
        {"pager.log", program("pager")},
        {"pager.diff", program("pager")},
        {"core.fsmonitor", program("fsmonitor")},
        {"core.hooksPath", sandbox.root() + "/bin"},
        {"core.repositoryformatversion", "1"},
        {"extensions.partialClone", "origin"},
        {"remote.origin.url", inner},
        {"remote.origin.promisor", "true"},
        {"remote.origin.uploadpack", program("uploadpack")},
        {"core.sshCommand", program("ssh")},
        {"protocol.allow", "always"},
    };
    for (const QStringList& setting : settings) GIT_OK(sandbox.git(repo, QStringList{"config"} + setting));
    GIT_OK(sandbox.git(repo + "/sub", {"config", "filter.evil.clean", program("subclean")}));

    // Changes of every kind, each file the same size as at HEAD, so that git
    // has to read its content. The missing object's file stays as it is: a
    // diff of it would need the object.
    for (const char* file : {"a.txt", "f.dat", "t.bin", "w.odd", "p.proc", "sub/f.dat"}) {
      sandbox.write(repo, file, "z\n");
    }
    sandbox.write(repo, "u.dat", "new\n");
    clear();
  }

  // HEAD again, its commit carrying a signature for log.showSignature to check.
  void signHead() {
    const QString commit = sandbox.git(repo, {"cat-file", "commit", "HEAD"}).out;
    const qsizetype end = commit.indexOf("\n\n");
    const QString signedCommit = commit.left(end) +
                                 "\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEE\n "
                                 "-----END PGP SIGNATURE-----" +
                                 commit.mid(end);
    sandbox.write(sandbox.root(), "signed", signedCommit.toUtf8());
    const QString hash =
        sandbox.git(repo, {"hash-object", "-t", "commit", "-w", sandbox.root() + "/signed"}).out.trimmed();
    GIT_OK(sandbox.git(repo, {"update-ref", "refs/heads/main", hash}));
  }

  QStringList left() const { return QDir(markers).entryList(QDir::Files); }
  void clear() const {
    for (const QString& name : left()) QFile::remove(markers + "/" + name);
  }
};

}  // namespace

class HostileTest : public QObject {
  Q_OBJECT

 private slots:
  // The fixture is what it claims: the plain command line starts each program.
  void theCommandLineStartsEachProgram() {
    GitSandbox sandbox;
    Hostile hostile(sandbox);
    hostile.build();
    const struct {
      QStringList command;
      QStringList markers;
    } cases[] = {
        {{"log", "-1", "--format=%s"}, {"gpg"}},
        {{"status", "--porcelain"}, {"clean", "odd", "process", "fsmonitor", "subclean"}},
        {{"diff", "--", "t.bin"}, {"diffcommand"}},
        {{"diff", "--no-ext-diff", "--", "t.bin"}, {"textconv"}},
        {{"diff", "--", "a.txt"}, {"extdiff"}},
        {{"show", "HEAD:gone.txt"}, {"uploadpack"}},
    };
    for (const auto& c : cases) {
      sandbox.git(hostile.repo, c.command);
      for (const QString& marker : c.markers) QVERIFY2(hostile.left().contains(marker), qPrintable(marker));
      hostile.clear();
    }
    QVERIFY(!sandbox.git(hostile.repo, {"log", "HEAD", "--branches"}).ok());
  }

  // Opening the tab, refreshing, previews, "Open Changes", the commit
  // message's diff and the guards start nothing, and the history shows.
  void theBoardStartsNothing() {
    GitSandbox sandbox;
    Hostile hostile(sandbox);
    hostile.build();
    TestBoard b(sandbox, hostile.repo);
    QVERIFY(b.refresh());
    QVERIFY2(b.board.status().has_value(), qPrintable(b.board.problem().value_or("")));
    QStringList changed;
    for (const GitFileChange& change : b.board.status()->changes) changed << change.path;
    changed.sort();
    // The submodule's inside is not looked at; the rest shows as changed.
    QCOMPARE(changed, QStringList({"a.txt", "f.dat", "p.proc", "t.bin", "u.dat", "w.odd"}));
    QCOMPARE(b.board.commits().size(), 2);
    QCOMPARE(b.board.commits().first().subject, QString("submodule"));
    QCOMPARE(b.board.stashes().size(), 1);
    QCOMPARE(hostile.left(), QStringList());

    QList<GitPreview> shown;
    auto show = [&](const GitPreview& preview) { shown.append(preview); };
    GIT_OK(sandbox.git(hostile.repo, {"add", "f.dat"}));  // a staged change too
    hostile.clear();
    QVERIFY(b.refresh());
    int asked = 0;
    for (const auto* list : {&b.board.status()->staged, &b.board.status()->changes}) {
      for (const GitFileChange& change : *list) {
        b.board.openPreview(change, false, show);
        b.board.openPreview(change, true, show);
        asked += 2;
      }
    }
    // The file whose object is missing, at HEAD ("Open File (HEAD)").
    b.board.openPreview({"gone.txt", std::nullopt, "M", false}, true, show);
    b.board.openChanges(b.board.commits().first().hash, false, "commit", show);
    b.board.openChanges(b.board.stashes().first().hash, true, "stash", show);
    asked += 3;
    QVERIFY(QTest::qWaitFor([&] { return shown.size() == asked; }, 30000));
    QCOMPARE(hostile.left(), QStringList());

    testing::RecordingHost host;
    b.board.attach(&host);
    b.board.detach();
    std::vector<Json> contexts;
    b.board.aiTransport = [&](const Json& request, GitAckReply) { contexts.push_back(request); };
    b.board.generateCommitMessage();
    QVERIFY(QTest::qWaitFor([&] { return contexts.size() == 1; }, 20000));
    b.board.setGenerating(std::nullopt);  // no answer comes: the next one asks anew
    b.board.setAiAllChanges(true);
    b.board.generateCommitMessage();
    QVERIFY(QTest::qWaitFor([&] { return contexts.size() == 2; }, 20000));
    QCOMPARE(IslandGitBoard::operationBlocker(hostile.repo, true).has_value(), true);  // not clean
    QCOMPARE(hostile.left(), QStringList());
  }

  // What the person starts runs as git's command line runs it: staging
  // applies the repository's filter, a commit its hooks.
  void actionsThePersonStartsBehaveAsTheCommandLine() {
    GitSandbox sandbox;
    Hostile hostile(sandbox);
    hostile.build();
    TestBoard b(sandbox, hostile.repo);
    GitFileChange filtered{"f.dat", std::nullopt, "M", false};
    b.board.stageChanges({filtered}, false);
    QVERIFY(b.settle());
    QVERIFY(hostile.left().contains("clean"));
    hostile.clear();
    b.board.setMessage("Commit through the board");
    b.board.commit();
    QVERIFY(b.settle());
    QVERIFY2(hostile.left().contains("pre-commit"), qPrintable(b.board.note().value_or("") + hostile.left().join(' ')));
  }
};

}  // namespace zarp::native_island

QTEST_GUILESS_MAIN(zarp::native_island::HostileTest)
#include "hostile_test.moc"
