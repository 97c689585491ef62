// What the git board's tests share: a temporary HOME with a known identity
// and repositories made there with the real git program.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "git/git_runner.h"

namespace zarp::native_island::testing {

class GitSandbox {
 public:
  // Points HOME (and git's global configuration) at a fresh folder with the
  // identity "Test User <test@example.com>" and "main" as the first branch.
  GitSandbox();

  QString root() const { return home_.path(); }
  // A new repository under the sandbox, with nothing committed.
  QString newRepository(const QString& name) const;
  // git in `repository` as a write run; the result for the caller to check.
  GitOutput git(const QString& repository, const QStringList& arguments) const;
  // Writes `bytes` to `relative` under `repository`, making folders.
  void write(const QString& repository, const QString& relative, const QByteArray& bytes) const;
  // Writes, adds and commits one file; the commit's full hash.
  QString commitFile(const QString& repository, const QString& relative, const QByteArray& bytes,
                     const QString& message) const;

 private:
  QTemporaryDir home_;
};

}  // namespace zarp::native_island::testing

// A git run that must succeed, with git's own words when it did not.
#define GIT_OK(output)                                                            \
  do {                                                                            \
    const ::zarp::native_island::GitOutput gitOkResult_ = (output);               \
    QVERIFY2(gitOkResult_.ok(), qPrintable(gitOkResult_.err + gitOkResult_.out)); \
  } while (false)
