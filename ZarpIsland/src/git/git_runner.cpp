/*
 * Starts git as a child process and hands back its exit code and output. runGit passes the program
 * found in PATH to runGitProgram, which builds the environment, looks up content filter drivers
 * first where a read-only run needs it, and then runs the command itself. Both runs go through
 * startAndFinish, which blocks until the child has ended or its time is up. Failures come back as
 * a GitOutput, from which gitErrorText makes one line. The located path is the one thing kept
 * between calls.
 */
#include "git/git_runner.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "git/git_read_only.h"
#include "git/git_texts.h"
#include "shared/language.h"
#include "zarp/base/child_process.h"

extern char** environ;

namespace zarp::native_island {
namespace {

// After SIGTERM, the wait before SIGKILL; after SIGKILL, the longest wait
// for pipes that something outside the group still holds.
constexpr std::chrono::milliseconds kKillGrace{2000};
constexpr std::chrono::milliseconds kDrainBound{500};

QStringList processEnvironment() {
  QStringList entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    entries << QString::fromLocal8Bit(*entry);
  return entries;
}

QString entryName(const QString& entry) { return entry.section('=', 0, 0); }

GitOutput startAndFinish(const QString& program, const QStringList& line, const QStringList& environment,
                         double timeoutSeconds, std::optional<qsizetype> outputLimit = std::nullopt) {
  // A group of its own lets the time-out also end programs that git has started, such as hooks.
  ChildSpec spec{.program = program.toStdString(), .input_from_null = true, .own_group = true, .user_umask = true};
  for (const QString& argument : line) spec.args.push_back(argument.toStdString());
  std::vector<std::string> entries;
  for (const QString& entry : environment) entries.push_back(entry.toStdString());
  spec.environment = std::move(entries);
  auto child = ChildProcess::start(spec);
  if (!child) return GitOutput{-1, {}, QString::fromStdString(child.error()), std::nullopt};
  // Zero, negative and NaN time-outs all become zero, so the deadline is already reached at the
  // start.
  const auto timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0));
  ChildDeadline deadline{.at = std::chrono::steady_clock::now() + timeout, .grace = kKillGrace, .drain = kDrainBound};
  // A negative limit would turn into a huge one in the unsigned cast, so it is raised to 0 first.
  if (outputLimit) deadline.out_limit = static_cast<std::size_t>(std::max<qsizetype>(*outputLimit, 0));
  auto finished = child->finish(deadline);
  if (!finished) return GitOutput{-1, {}, QString::fromStdString(finished.error()), std::nullopt};
  // The bytes are kept beside the text because decoding cannot be undone: ill-formed bytes become
  // U+FFFD, and filterDriverNames has to see the originals.
  QByteArray raw = QByteArray::fromStdString(finished->out);
  // Without an exit code the signal's number stands in, so a run ended by SIGTERM has code 15 and
  // is not ok().
  const int code = finished->exit_code ? *finished->exit_code : finished->signal;
  return GitOutput{code, QString::fromUtf8(raw), QString::fromUtf8(QByteArray::fromStdString(finished->err)), raw};
}

}  // namespace

std::optional<QString> locateGit(const QString& pathVariable) {
  for (const QString& folder : pathVariable.split(':')) {
    if (folder.isEmpty() || !folder.startsWith('/')) continue;
    QFileInfo candidate(folder + "/git");
    if (candidate.isFile() && candidate.isExecutable()) return candidate.filePath();
  }
  return std::nullopt;
}

const std::optional<QString>& gitPath() {
  // A static local is computed once even when several threads ask first.
  static const std::optional<QString> path = locateGit(qEnvironmentVariable("PATH"));
  return path;
}

// git takes its own options only before the command's name, so `arguments` comes last.
QStringList gitCommandLine(const QStringList& arguments, const QString& repository, bool readOnly,
                           const QStringList& filterOverrides) {
  QStringList line;
  if (readOnly) line << readOnlySwitches() << filterOverrides;
  if (!repository.isEmpty()) line << "-C" << repository;
  return line + arguments;
}

QStringList gitEnvironment(const QStringList& inherited, bool readOnly, const GitEnvironment& extra) {
  GitEnvironment set{{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_EDITOR", "true"}, {"GIT_PAGER", "cat"}};
  if (readOnly) {
    set.insert("GIT_OPTIONAL_LOCKS", "0");
    set.insert(readOnlyEnvironment());
  }
  // Inserted last, so that a name already in the set takes the caller's value.
  for (auto it = extra.begin(); it != extra.end(); ++it) set.insert(it.key(), it.value());
  QStringList entries;
  for (const QString& entry : inherited) {
    const QString name = entryName(entry);
    // A writing run has no lock switch in `set` by default, so that name is tested by itself.
    // Skipping names found in `set` keeps an inherited value from standing beside the new one.
    if (name == "GIT_OPTIONAL_LOCKS" || set.contains(name)) continue;
    entries << entry;
  }
  for (auto it = set.begin(); it != set.end(); ++it) entries << it.key() + '=' + it.value();
  return entries;
}

GitOutput runGit(const QStringList& arguments, const QString& repository, bool readOnly,
                 const GitEnvironment& environment, double timeoutSeconds, std::optional<qsizetype> outputLimit) {
  return runGitProgram(gitPath(), arguments, repository, readOnly, environment, timeoutSeconds, outputLimit);
}

GitOutput runGitProgram(const std::optional<QString>& program, const QStringList& arguments, const QString& repository,
                        bool readOnly, const GitEnvironment& environment, double timeoutSeconds,
                        std::optional<qsizetype> outputLimit) {
  if (!program) return GitOutput{-1, {}, QString::fromStdString(localized(git_texts::kGitNotFound)), std::nullopt};
  const QStringList entries = gitEnvironment(processEnvironment(), readOnly, environment);
  QStringList overrides;
  // The lookup goes to startAndFinish directly and has its own time-out: with 15 s for the run it
  // gets 5 s, and the run still gets its full 15 s after it.
  if (readOnly && readsWorkingTree(arguments)) {
    // The drivers are looked up right before the run, in the same
    // environment and folder, so the run sees the configuration the lookup
    // saw. When it cannot be told which drivers exist, nothing runs.
    const GitOutput lookup = startAndFinish(*program, gitCommandLine(filterDriverLookupArguments(), repository, true),
                                            entries, std::min(timeoutSeconds, kGitQuickTimeout));
    if (!lookup.ok() && lookup.code != 1) return lookup;  // 1: no driver configured
    const std::optional<QStringList> drivers = filterDriverNames(lookup.data.value_or(QByteArray()));
    if (!drivers) return GitOutput::refusal(QString::fromStdString(localized(git_texts::kFilterNameUnreadable)));
    overrides = filterDriverOverrides(*drivers);
  }
  return startAndFinish(*program, gitCommandLine(arguments, repository, readOnly, overrides), entries, timeoutSeconds,
                        outputLimit);
}

QString gitErrorText(const GitOutput& output, bool english) {
  const QString joined = output.err + '\n' + output.out;
  for (const QString& line : joined.split('\n', Qt::SkipEmptyParts)) {
    qsizetype begin = 0, end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    QString piece = line.mid(begin, end - begin);
    if (piece.isEmpty() || piece.startsWith("hint:")) continue;
    // Each prefix is tried once, in this order: "fatal: error: bad" ends as "bad", but "error:
    // fatal: bad" as "fatal: bad".
    if (piece.startsWith("fatal: ")) piece.remove(0, 7);
    if (piece.startsWith("error: ")) piece.remove(0, 7);
    return piece;
  }
  // Reached when both streams hold only blank lines and hints, as after a silent failure; the code
  // is then the one thing left to show.
  return QString::fromStdString(git_texts::kGitFailedBefore.pick(english)) + QString::number(output.code) +
         QString::fromStdString(git_texts::kGitFailedAfter.pick(english));
}

QString gitErrorText(const GitOutput& output) { return gitErrorText(output, islandEnglish()); }

}  // namespace zarp::native_island
