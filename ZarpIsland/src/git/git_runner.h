// The one way the git board starts git: find the program once, run one
// command with the board's environment and a time-out, and turn a failed run
// into the one line the board shows.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarp::native_island {

// The result of a git run and of every board operation. Code 0 is success;
// -1 means no process was started; a run ended by a signal has the signal's
// number; the board's own refusals are code 1 with the message in `err`.
struct GitOutput {
  int code = -1;
  QString out;  // standard output as UTF-8, ill-formed bytes as U+FFFD
  QString err;
  std::optional<QByteArray> data;  // the raw standard output; absent when nothing ran

  bool ok() const { return code == 0; }
  // A refusal of the board itself.
  static GitOutput refusal(const QString& message) { return GitOutput{1, {}, message, QByteArray()}; }
};

using GitEnvironment = QMap<QString, QString>;

// Time-outs in seconds: repository checks and recent subjects; every other
// query and bookkeeping write; runs that rewrite the working tree or make a
// branch; commits (hooks run there).
inline constexpr double kGitQuickTimeout = 5;
inline constexpr double kGitDefaultTimeout = 15;
inline constexpr double kGitTreeTimeout = 60;
inline constexpr double kGitCommitTimeout = 120;

// The first executable file named "git" in the folders of `pathVariable`
// (colon-separated; empty and relative entries are skipped, so the current
// folder never supplies the program).
std::optional<QString> locateGit(const QString& pathVariable);

// locateGit of this process's PATH, looked up at the first call and kept,
// also when there is none.
const std::optional<QString>& gitPath();

// What follows the program name: for read-only runs the switches that keep
// a repository from naming programs they start (readOnlySwitches, then
// `filterOverrides`), "-C" and the repository when one is given, then
// `arguments`.
QStringList gitCommandLine(const QStringList& arguments, const QString& repository, bool readOnly,
                           const QStringList& filterOverrides = {});

// The run's environment from `inherited` ("NAME=value" entries): optional
// locks off and no transport for read-only runs (readOnlyEnvironment; else
// the inherited lock switch removed), no terminal prompt, no editor, no
// pager; `extra` wins over all of it.
QStringList gitEnvironment(const QStringList& inherited, bool readOnly, const GitEnvironment& extra);

// Runs git (gitPath) and waits for it: both streams are read to their ends
// while it runs; standard input is the null device. A read-only run that
// may read the working tree (readsWorkingTree) is preceded by a lookup of
// the repository's content filter drivers, each of which it then leaves
// without a command; when the lookup fails, the run does not start and the
// lookup's failure is returned. After `timeoutSeconds`
// its process group gets SIGTERM, SIGKILL 2 s later, and the run returns
// with what was written until then. The program gets the user's umask, as
// it writes the user's working tree. With `outputLimit`, standard output is
// read up to that many bytes only: once they have come, git's output pipe is
// closed and git is ended as at the time-out, and the run returns with them.
// Blocks: never on the main thread.
GitOutput runGit(const QStringList& arguments, const QString& repository, bool readOnly,
                 const GitEnvironment& environment = {}, double timeoutSeconds = 15,
                 std::optional<qsizetype> outputLimit = std::nullopt);
// The same with the program given, for callers that know it (and tests).
GitOutput runGitProgram(const std::optional<QString>& program, const QStringList& arguments, const QString& repository,
                        bool readOnly, const GitEnvironment& environment = {}, double timeoutSeconds = 15,
                        std::optional<qsizetype> outputLimit = std::nullopt);

// The one line the board shows for a failed run: the first line of standard
// error, then of standard output, that is neither empty nor a hint, without
// its "fatal: " and then "error: " prefix; else "git failed (<code>)".
QString gitErrorText(const GitOutput& output, bool english);
QString gitErrorText(const GitOutput& output);

}  // namespace zarp::native_island
