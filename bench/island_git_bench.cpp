// The git board's refresh of one repository with 5,000 changed files, 50
// commits and 20 stashes (status, stash list and history read, parsed,
// graphed and published on the main thread) against the same three git
// commands run bare, one after another, without parsing.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "git/git_board.h"
#include "git/git_outline_state.h"
#include "git/git_parsers.h"
#include "model/settings_store.h"
#include "zarp/base/child_process.h"

namespace {

using namespace zarp::native_island;

struct Fixture {
  QTemporaryDir home;
  QString repo;

  void git(const QStringList& arguments) { runGit(arguments, repo, false, {}, 120); }
  void write(const QString& relative, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(repo + "/" + relative).path());
    QFile file(repo + "/" + relative);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  }

  Fixture() {
    qputenv("HOME", home.path().toUtf8());
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    QFile config(home.path() + "/.gitconfig");
    if (config.open(QIODevice::WriteOnly)) config.write("[user]\n\tname = Bench\n\temail = bench@example.com\n");
    config.close();
    repo = home.path() + "/repo";
    QDir().mkpath(repo);
    runGit({"init", "-q", "-b", "main"}, repo, false);
    // 50 commits on two lines of work, merged now and then.
    for (int i = 0; i < 50; ++i) {
      if (i % 10 == 5) git({"checkout", "-q", "-b", QString("topic%1").arg(i)});
      write(QString("history/%1.txt").arg(i), QByteArray::number(i));
      git({"add", "-A"});
      git({"commit", "-q", "-m", QString("Commit %1").arg(i)});
      if (i % 10 == 7) {
        git({"checkout", "-q", "main"});
        git({"merge", "-q", "--no-ff", "-m", QString("Merge %1").arg(i), QString("topic%1").arg(i - 2)});
      }
    }
    // 20 stashes.
    for (int i = 0; i < 20; ++i) {
      write("history/0.txt", "stash " + QByteArray::number(i));
      git({"stash", "push", "-q", "-m", QString("Stash %1").arg(i)});
    }
    // 5,000 changed files: 2,500 tracked and modified, 2,500 untracked.
    for (int i = 0; i < 2500; ++i) write(QString("tracked/d%1/f%2.txt").arg(i / 100).arg(i), "a");
    git({"add", "-A"});
    git({"commit", "-q", "-m", "Tracked files"});
    for (int i = 0; i < 2500; ++i) write(QString("tracked/d%1/f%2.txt").arg(i / 100).arg(i), "b");
    for (int i = 0; i < 2500; ++i) write(QString("untracked/d%1/u%2.txt").arg(i / 100).arg(i), "u");
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_BoardRefresh(benchmark::State& state) {
  Fixture& f = fixture();
  SettingsStore store(f.home.path() + "/settings.ini");
  IslandGitBoard board(store);
  board.setManualRepos({f.repo});
  for (auto _ : state) {
    board.refresh();
    // Blocks until the worker posts the result back.
    while (board.refreshing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (!board.status() || board.status()->changedPathCount() != 5000 || board.stashes().size() != 20) {
    state.SkipWithError("the board did not read the fixture");
  }
  state.counters["commits"] = static_cast<double>(board.commits().size());
}

void runBare(const QString& repo, const QStringList& arguments) {
  std::vector<std::string> args{"--no-optional-locks", "-C", repo.toStdString()};
  for (const QString& a : arguments) args.push_back(a.toStdString());
  auto child = zarp::ChildProcess::start(gitPath()->toStdString(), args);
  if (child) benchmark::DoNotOptimize(child->finish());
}

void BM_BareGitCommands(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    runBare(f.repo, gitStatusArguments());
    runBare(f.repo, gitStashListArguments());
    runBare(f.repo, {"log", "--date-order", "--decorate=full", "-n", "50", kGitLogFormat, "HEAD", "--branches",
                     "--remotes", "--tags"});
  }
}

// The outline's rows for the same 5,000 changes, built afresh on the main
// thread as after a change of the lists: grouped, sorted in a file
// manager's order and (in tree mode) made into compacted folders.
void BM_OutlineRows(benchmark::State& state) {
  const bool tree = state.range(0) != 0;
  GitStatus status;
  for (int i = 0; i < 2500; ++i) {
    status.changes.append(GitFileChange{QString("tracked/d%1/f%2.txt").arg(i / 100).arg(i), std::nullopt, "M", false});
    status.changes.append(
        GitFileChange{QString("untracked/d%1/u%2.txt").arg(i / 100).arg(i), std::nullopt, "U", false});
  }
  for (auto _ : state) {
    GitOutlineState outline;
    outline.update(status, tree, QString("/repo"));
    benchmark::DoNotOptimize(outline.rows().size());
  }
  GitOutlineState outline;
  outline.update(status, tree, QString("/repo"));
  state.counters["rows"] = static_cast<double>(outline.rows().size());
}

BENCHMARK(BM_BoardRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareGitCommands)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OutlineRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
